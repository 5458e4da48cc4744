#pragma once

#include <QObject>
#include <functional>

namespace morvex {

// "AppEvents": sees every event of every window of the program. A key press of
// Escape, with or without Shift, asks the program to end; the key still
// reaches its control. Not while Alt is held, and not inside a modal box, a
// popup list or a menu, where Escape only closes that, and not in a control
// that claims Escape for itself (ClaimEscape).
class EscapeFilter : public QObject {
    Q_OBJECT
public:
    EscapeFilter(std::function<void()> endProgram, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> endProgram_;
};

}  // namespace morvex
