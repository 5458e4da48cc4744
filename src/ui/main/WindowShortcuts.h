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

    struct Shortcut {
        QList<QKeySequence> keys;
        QString description;
    };
    // Every key of the window with what it does.
    QList<Shortcut> shortcuts() const { return shortcuts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Action>
    void bind(QList<QKeySequence> keys, const QString& description, Action action);

    TMorvexMainForm& form_;
    QList<Shortcut> shortcuts_;
};

}  // namespace morvex
