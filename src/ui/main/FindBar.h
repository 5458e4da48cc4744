#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace morvex {

class BrowserPane;

// "FindBar", at the bottom of the browser pane while it is open: a field,
// buttons to the previous and the next match, the count ("3 / 12" or
// "見つかりません") and a toggle for letter case. Typing searches as it goes;
// Enter goes to the next match and Shift+Enter to the previous one. Escape in
// the field closes the bar and gives the focus back to the page (the field
// claims Escape, which elsewhere ends the program).
class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(QWidget* parent, BrowserPane* pane);

    QLineEdit* field() const { return field_; }
    QCheckBox* caseToggle() const { return case_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* closeButton() const { return close_; }
    QString countText() const;

    // Shows the bar with the field focused and its text selected.
    void open();
    // Hides the bar, ends the search's highlight and focuses the page.
    void close();
    // The next or previous match of the field's text; opens the bar when it is
    // closed, and only opens it when there is nothing to search for.
    void findNext();
    void findPrevious();
    // A new page is shown: the count no longer holds.
    void pageChanged();

    // The pane searched from now on (the current tab's), and what the bar
    // held for it when it was last shown: set back without a search.
    struct State {
        QString text;
        bool open = false;
        bool caseSensitive = false;
    };
    State state() const;
    void setPane(BrowserPane* pane, const State& state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(bool backward);
    void showResult(int activeMatch, int numberOfMatches);

    BrowserPane* pane_;
    QLineEdit* field_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* count_;
    QCheckBox* case_;
    QToolButton* close_;
};

}  // namespace morvex
