/*
 * Joins two separately delivered lists, keyword hits and page hits, into the one flat list the
 * view shows. Each setter replaces its own list and calls rebuild(), which puts keyword hits first
 * and adds a heading and the page hits only if there are any.
 */
#include "HitListModel.h"

namespace morvex {

HitListModel::HitListModel(QObject* parent) : QAbstractListModel(parent) {}

void HitListModel::setKeywordHits(std::vector<HitRow> rows) {
    keywords_ = std::move(rows);
    rebuild();
}

void HitListModel::setPageHits(std::vector<HitRow> rows) {
    pages_ = std::move(rows);
    rebuild();
}

void HitListModel::clear() {
    keywords_.clear();
    pages_.clear();
    rebuild();
}

void HitListModel::rebuild() {
    // A hundred rows or so: reset whole, which also drops the choice.
    beginResetModel();
    // Copied, not moved: keywords_ and pages_ are needed again when only the other list changes.
    // Three keyword and two page hits give six rows, with the heading at row 3.
    rows_ = keywords_;
    if (!pages_.empty()) {
        HitRow group;
        group.kind = HitRow::Kind::Group;
        group.text = QStringLiteral("本文");
        rows_.push_back(std::move(group));
        rows_.insert(rows_.end(), pages_.begin(), pages_.end());
    }
    endResetModel();
}

bool HitListModel::isHit(int row) const {
    // The bounds are tested first, so the row -1 of an invalid index gives false.
    return row >= 0 && row < int(rows_.size()) && rows_[std::size_t(row)].kind != HitRow::Kind::Group;
}

int HitListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const HitRow& row = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return row.text;
        case Qt::ToolTipRole:
            if (row.kind == HitRow::Kind::Group) return {};
            return row.detail.isEmpty() ? row.text : row.text + u'\n' + row.detail;
        default:
            return {};
    }
}

Qt::ItemFlags HitListModel::flags(const QModelIndex& index) const {
    // Without flags the heading can be neither selected nor made current by the user.
    if (!isHit(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace morvex
