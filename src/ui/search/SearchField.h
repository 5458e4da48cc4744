#pragma once

#include <QLineEdit>

namespace morvex {

// The search field above the outline: typing searches at once, Up/Down (and
// Page Up/Down) move through the hits below it, Enter opens the chosen hit.
// Escape clears what it holds, which gives the outline back; in the empty
// field it is left to the application, which ends the program with it.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent);

signals:
    // By how many hits the choice moves: -1 up, +1 down, more for a page.
    void moveRequested(int rows);
    void openRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace morvex
