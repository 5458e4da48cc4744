#pragma once

#include <QWidget>

class QLabel;
class QListView;

namespace morvex {

class HitListModel;

// What takes the outline's place while the search field holds a query: the
// hit list and, below it, a line that says how far the index has been built
// or that nothing was found. The list never takes the focus, which stays in
// the field; a click opens a hit.
class SearchResults : public QWidget {
    Q_OBJECT
public:
    explicit SearchResults(QWidget* parent);

    HitListModel& model() const { return *model_; }
    QListView* list() const { return list_; }
    QLabel* footer() const { return footer_; }

    // The chosen hit's row, -1 for none.
    int currentRow() const;
    // Moves the choice by `rows` hits (the heading skipped), from none to the
    // first; keeps it within the list.
    void moveChoice(int rows);
    // The chosen hit, else the first one; -1 when there is none.
    int rowToOpen() const;

    void setFooterText(const QString& text);

signals:
    void hitClicked(int row);

private:
    HitListModel* model_;
    QListView* list_;
    QLabel* footer_;
};

}  // namespace morvex
