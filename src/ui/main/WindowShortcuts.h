#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

namespace morvex {

class TMorvexMainForm;

// The main window's shortcut keys, wherever the focus is in the window (the
// page included), and the mouse's back and forward buttons over any part of
// it. README.md lists them for users; keep the two in step.
class WindowShortcuts : public QObject {
    Q_OBJECT
public:
    explicit WindowShortcuts(TMorvexMainForm& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Action>
    void bind(const QList<QKeySequence>& keys, Action action, bool repeats = false);

    TMorvexMainForm& form_;
};

}  // namespace morvex
