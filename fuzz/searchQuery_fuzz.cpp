// What is typed into the search field, against a keyword index made from
// names the input also gives, and the index's cache file of any contents.
//
// The input is split at byte 0xFF: the query first, then up to 64 entry
// names. Checked:
// - the query parser: the text is trimmed and folded as the folding says; a
//   site filter only from "site:NAME" or from "NAME:" naming a known site, its
//   prefix the folded NAME; no filter leaves the whole typed text;
// - the index: hits come best rank first, at most the limit; every hit's rank
//   is what its folded name and the folded query say (exact, prefix, a
//   substring for a word start or a substring, the bytes in order for an
//   in-order match); with room left, no entry that holds the query is missing;
// - the bold runs of a hit lie inside its name, in order, without overlap;
// - a cache block read from the input's bytes is refused, or is an index that
//   can be searched, and a block the index writes reads back the same.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "KeywordIndex.h"
#include "SearchFolding.h"
#include "SearchQuery.h"
#include "SiteBuilder.h"
#include "SiteKeywords.h"

namespace {

using namespace morvex;

class KnownSites : public SiteNames {
public:
    bool AnyStartsWith(std::string_view prefix) const override {
        for (std::string_view name : {"html.lst", "mdn-ja.lst", "cppreference-doc-en-cpp.devhelp2"})
            if (name.starts_with(prefix)) return true;
        return false;
    }
};

std::vector<std::string_view> Pieces(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    while (pieces.size() < 65) {
        const std::size_t cut = bytes.find('\xFF');
        pieces.push_back(bytes.substr(0, cut));
        if (cut == std::string_view::npos) break;
        bytes.remove_prefix(cut + 1);
    }
    return pieces;
}

bool InOrder(std::string_view name, std::string_view query) {
    std::size_t at = 0;
    for (const char c : query) {
        at = name.find(c, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

void CheckQuery(const QString& typed) {
    const SearchQuery query = ParseSearchQuery(typed, KnownSites());
    FUZZ_CHECK(query.text == query.text.trimmed());
    FUZZ_CHECK(query.folded == FoldForSearch(query.text));
    const QString whole = typed.trimmed();
    if (!query.filtered) {
        FUZZ_CHECK(query.text == whole);
        return;
    }
    if (whole.startsWith(QStringLiteral("site:"), Qt::CaseInsensitive)) return;
    const qsizetype colon = whole.indexOf(u':');
    FUZZ_CHECK(colon > 0);
    // The first of the names before the colon ("cpp,c:"), empty ones left out.
    std::string first;
    for (const QString& part : whole.left(colon).split(u',', Qt::SkipEmptyParts)) {
        first = FoldForSearch(part.trimmed());
        if (!first.empty()) break;
    }
    FUZZ_CHECK(query.sitePrefix == first);
    FUZZ_CHECK(KnownSites().AnyStartsWith(query.sitePrefix));
}

void CheckIndex(const std::vector<std::string_view>& names, const std::string& folded) {
    SiteBuilder builder;
    const NodeId category = builder.AddCategory(kNoNode, "category");
    for (std::string_view name : names) builder.AddEntry(category, name, "page.html");
    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);
    const auto keywords = SiteKeywords::Build(outline);
    FUZZ_CHECK(keywords->size() == names.size());

    KeywordIndex index;
    index.sites.push_back({"/x/site.lst", "site.lst", "Site", keywords});
    constexpr std::size_t kLimit = 20;
    const std::vector<KeywordHit> hits = index.Find(folded, KeywordScope{}, kLimit);
    FUZZ_CHECK(hits.size() <= kLimit);
    std::vector<bool> found(keywords->size(), false);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const KeywordHit& hit = hits[i];
        FUZZ_CHECK(hit.site == 0 && hit.entry < keywords->size());
        FUZZ_CHECK(!found[hit.entry]);
        found[hit.entry] = true;
        // Exact names and members' whole names are one tier, ordered by kind.
        auto tier = [](MatchRank r) {
            return r <= MatchRank::Member ? 0 : r <= MatchRank::MemberPrefix ? 1 : int(r);
        };
        if (i > 0) FUZZ_CHECK(tier(hits[i - 1].rank) <= tier(hit.rank));
        const std::string_view name = keywords->folded(hit.entry);
        switch (hit.rank) {
            case MatchRank::Exact: FUZZ_CHECK(name == folded); break;
            case MatchRank::Member:
                FUZZ_CHECK(name.size() > folded.size() && name.ends_with(folded) &&
                           (name[name.size() - folded.size() - 1] == ':' ||
                            name[name.size() - folded.size() - 1] == '.'));
                break;
            case MatchRank::Prefix: FUZZ_CHECK(name != folded && name.starts_with(folded)); break;
            case MatchRank::MemberPrefix:
            case MatchRank::WordStart:
            case MatchRank::Substring:
                FUZZ_CHECK(!name.starts_with(folded) && name.find(folded) != std::string_view::npos);
                break;
            case MatchRank::Fuzzy:
                FUZZ_CHECK(name.find(folded) == std::string_view::npos && InOrder(name, folded));
                break;
            case MatchRank::None: FUZZ_CHECK(false);
        }
        const QString shown = QString::fromUtf8(keywords->RawName(hit.entry));
        int end = 0;
        for (const auto& [start, length] : MatchedRuns(shown, folded)) {
            FUZZ_CHECK(start >= end && length > 0 && start + length <= shown.size());
            end = start + length;
        }
    }
    if (hits.size() < kLimit && !folded.empty()) {
        for (std::uint32_t e = 0; e < keywords->size(); ++e)
            if (keywords->folded(e).find(folded) != std::string_view::npos) FUZZ_CHECK(found[e]);
    }

    const auto again = SiteKeywords::FromBytes(keywords->Bytes());
    FUZZ_CHECK(again && again->Bytes() == keywords->Bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> pieces = Pieces(input);
    const QString typed = QString::fromUtf8(pieces.front());
    CheckQuery(typed);
    CheckQuery(QString::fromLatin1(pieces.front()));

    const std::vector<std::string_view> names(pieces.begin() + 1, pieces.end());
    CheckIndex(names, FoldForSearch(typed.trimmed()));

    // The cache file as it might be found on disk.
    if (const auto read = SiteKeywords::FromBytes(input)) {
        KeywordIndex index;
        index.sites.push_back({"/x/site.lst", "site.lst", "Site", read});
        const auto hits = index.Find(FoldForSearch(typed), KeywordScope{}, 10);
        for (const KeywordHit& hit : hits) FUZZ_CHECK(hit.entry < read->size());
    }
    return 0;
}
