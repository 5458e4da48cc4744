#include "SearchResults.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include "HitDelegate.h"
#include "HitListModel.h"

namespace morvex {

SearchResults::SearchResults(QWidget* parent)
    : QWidget(parent), model_(new HitListModel(this)), list_(new QListView(this)), footer_(new QLabel(this)) {
    list_->setObjectName(QStringLiteral("HitList"));
    list_->setModel(model_);
    list_->setItemDelegate(new HitDelegate(list_));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(false);
    footer_->setObjectName(QStringLiteral("SearchFooter"));
    footer_->setTextFormat(Qt::PlainText);
    footer_->setIndent(4);
    footer_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    footer_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addWidget(footer_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (model_->isHit(index.row())) emit hitClicked(index.row());
    });
}

int SearchResults::currentRow() const {
    const QModelIndex current = list_->currentIndex();
    return current.isValid() && list_->selectionModel()->isSelected(current) ? current.row() : -1;
}

void SearchResults::moveChoice(int rows) {
    const int count = model_->rowCount();
    if (count == 0 || rows == 0) return;
    const int step = rows > 0 ? 1 : -1;
    int row = currentRow();
    int target = row;
    int moved = 0;
    for (int r = row < 0 ? (step > 0 ? -1 : count) : row; moved < std::abs(rows);) {
        r += step;
        if (r < 0 || r >= count) break;
        if (!model_->isHit(r)) continue;
        target = r;
        ++moved;
        if (row < 0) break;  // from none, the first move lands on the first hit
    }
    if (target < 0) return;
    const QModelIndex index = model_->index(target);
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
}

int SearchResults::rowToOpen() const {
    const int row = currentRow();
    if (row >= 0) return row;
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->isHit(r)) return r;
    }
    return -1;
}

void SearchResults::setFooterText(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

}  // namespace morvex
