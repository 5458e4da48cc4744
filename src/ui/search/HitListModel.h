#pragma once

#include <QAbstractListModel>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "Outline.h"

namespace morvex {

// One row of the hit list: a keyword hit, the heading of the full-text
// group, or a page found by its text.
struct HitRow {
    enum class Kind { Keyword, Group, Page };
    Kind kind = Kind::Keyword;
    QString text;  // the entry's name, the group's label or the page's title
    std::vector<std::pair<int, int>> bold;  // (start, length) runs of `text`
    QString detail;                         // shown dimmed: the site, and where in it
    QString key;                            // the site's search key, shown as a tag
    QString snippet;                        // a page's line of text
    std::vector<std::pair<int, int>> snippetBold;

    // What opening it needs.
    std::string sitePath;
    NodeId node = kNoNode;
    std::string rawName;  // the entry's name as the site file has it
    QString url;
    QString findText;
};

// The hits shown in place of the outline: keyword hits first, then, under the
// heading "本文", pages found by their text. The heading cannot be chosen.
class HitListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HitListModel(QObject* parent);

    void setKeywordHits(std::vector<HitRow> rows);
    void setPageHits(std::vector<HitRow> rows);
    void clear();

    const HitRow& hit(int row) const { return rows_[std::size_t(row)]; }
    bool isHit(int row) const;
    int keywordCount() const { return int(keywords_.size()); }
    int pageCount() const { return int(pages_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rebuild();

    std::vector<HitRow> keywords_;
    std::vector<HitRow> pages_;
    std::vector<HitRow> rows_;
};

}  // namespace morvex
