#include "KeywordIndex.h"

#include <algorithm>

#include "ByteSearch.h"

namespace morvex {
namespace {

// Lengths past it rank alike.
constexpr std::size_t kLongest = 127;

// A hit's place in the ranking as one number: the name whole (the name, or
// a member's last part), a prefix, a word start, a substring, the letters in
// order; then whether it is only a section, guide or index term; then, among
// whole names, the name before a member's; then the weight of its kind; then
// the length of what the query matched the start of (a member's last part
// for a member's prefix: "sor" is "std::sort" as much as "sort(1)"), then the
// whole name's; then not-the-current-site. Site and entry (catalog and
// outline order) break the remaining ties.
std::uint64_t OrderOf(MatchRank rank, std::uint32_t standing, std::size_t own, std::size_t length, bool current) {
    const std::uint64_t tier = rank <= MatchRank::Member ? 0 : rank <= MatchRank::MemberPrefix ? 1 : std::uint64_t(rank) - 2;
    const bool minor = (standing >> 4) >= 2;  // a section, guide or index term
    return tier << 61 | std::uint64_t(minor) << 60 | std::uint64_t(rank == MatchRank::Member) << 59 |
           std::uint64_t(standing & 0x7F) << 52 | std::uint64_t(std::min<std::size_t>(own, kLongest)) << 45 |
           std::uint64_t(std::min<std::size_t>(length, 0xFF)) << 37 | std::uint64_t(current ? 0 : 1) << 36 |
           // Below everything that orders: only so that the rank can be told
           // again, a member's prefix sharing its tier with a name's prefix.
           std::uint64_t(rank == MatchRank::MemberPrefix) << 35;
}

MatchRank RankOf(std::uint64_t order) {
    const auto tier = std::uint32_t(order >> 61);
    const bool member = (order >> 59) & 1;
    if (tier == 0) return member ? MatchRank::Member : MatchRank::Exact;
    if (tier == 1) return (order >> 35) & 1 ? MatchRank::MemberPrefix : MatchRank::Prefix;
    return MatchRank(tier + 2);
}

constexpr std::size_t kShortestMember = 3;

struct Ranked {
    std::uint64_t order;
    std::uint32_t site;
    std::uint32_t entry;
    bool operator<(const Ranked& o) const {
        if (order != o.order) return order < o.order;
        if (site != o.site) return site < o.site;
        return entry < o.entry;
    }
};

// A name that may hold the query's characters in order. Where the name
// starts is kept with it: looked up while the candidates are tried, it was a
// cache miss of its own before each name's (the names are spread over
// megabytes), which the prefetch of the name had to wait for.
struct Candidate {
    std::uint32_t site;
    std::uint32_t entry;
    std::uint32_t start;  // of its folded name, which ends with a NUL
};

// One site's part of a search.
struct SiteSearch {
    const SiteKeywords& k;
    std::string_view query;
    std::uint32_t site;
    bool current;
    bool asciiQuery;
    std::vector<Ranked>& keys;
    const std::atomic<bool>* stop;

    // Looked at every few thousand names: a search over millions of names
    // ends within a millisecond of being told to.
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }

    void add(MatchRank rank, std::uint32_t entry) {
        // A letter or two that is the whole last part of a member ("t" of
        // std::binomial_distribution::t, "le" of operator.le) is as likely
        // the start of a longer name as that member: it ranks with the
        // prefixes (as a prefix when the name also starts with it). A name
        // that is the query whole still comes first.
        const std::size_t length = k.folded(entry).size();
        const std::size_t own = rank == MatchRank::MemberPrefix ? length - k.LastStart(entry) : length;
        if (rank == MatchRank::Member && query.size() < kShortestMember)
            rank = k.folded(entry).starts_with(query) ? MatchRank::Prefix : MatchRank::MemberPrefix;
        keys.push_back(Ranked{OrderOf(rank, k.Standing(entry), own, length, current), site, entry});
    }

    bool isMember(std::uint32_t entry) const {
        const std::uint32_t last = k.LastStart(entry);
        return last != 0 && k.folded(entry).substr(last) == query;
    }

    MatchRank classify(std::uint32_t entry, std::uint32_t at) const {
        const std::uint32_t start = k.start(entry);
        if (at == start) return k.folded(entry).size() == query.size() ? MatchRank::Exact
                                                                       : MatchRank::Prefix;
        const std::uint32_t last = k.LastStart(entry);
        if (last != 0 && at == start + last)
            return at + query.size() + 1 == k.start(entry + 1) ? MatchRank::Member : MatchRank::MemberPrefix;
        const char before = k.Folded()[at - 1];
        if (IsWordSeparator(before)) return MatchRank::WordStart;
        if (k.UpperAt(at) && !k.UpperAt(at - 1) && before >= 'a' && before <= 'z')
            return MatchRank::WordStart;
        return MatchRank::Substring;
    }

    // The entry holding byte `at`, looking forward from `from`: hits come in
    // order and are often close together.
    std::uint32_t entryFrom(std::uint32_t from, std::uint32_t at) const {
        // start(low) <= at < start(high); start(size) is past every name.
        std::uint32_t low = from, high = from + 1;
        for (std::uint32_t step = 1; high < k.size() && k.start(high) <= at; step *= 2) {
            low = high;
            high = std::min<std::uint64_t>(std::uint64_t(low) + step * 2, k.size());
        }
        while (low + 1 < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            (k.start(mid) <= at ? low : high) = mid;
        }
        return low;
    }

    // Where a prefix ranks among prefixes, as one number in the order of
    // OrderOf: standing (which says whether it is a section), then the
    // length of the name or of the member's last part that it starts.
    static std::uint32_t PrefixClass(std::uint32_t standing, std::uint32_t own) {
        return (standing & 0x3F) << 7 | std::uint32_t(std::min<std::size_t>(own, kLongest));
    }
    static constexpr std::size_t kPrefixClasses = 1 << 13;

    // The names in `range` of the sorted names that rank no lower than
    // `worst`, and the name that is the query whole.
    void prefixes(std::pair<std::uint32_t, std::uint32_t> range, std::uint32_t worst) {
        for (std::uint32_t s = range.first; s < range.second; ++s) {
            const std::uint32_t entry = k.Sorted(s);
            const bool exact = k.folded(entry).size() == query.size();
            if (!exact && (PrefixClass(k.SortedStanding(s), k.SortedShortLength(s)) > worst || isMember(entry)))
                continue;
            add(exact ? MatchRank::Exact : MatchRank::Prefix, entry);
        }
    }

    // The names whose last part starts with the query but that do not start
    // with it themselves, as far as they rank no lower than `worst`.
    void memberPrefixes(std::pair<std::uint32_t, std::uint32_t> range, std::uint32_t worst) {
        for (std::uint32_t s = range.first; s < range.second; ++s) {
            if (PrefixClass(k.LastSortedStanding(s), k.LastSortedShortLength(s)) > worst) continue;
            const std::uint32_t entry = k.LastSorted(s);
            const std::uint32_t last = k.LastStart(entry);
            if (last == 0 || k.folded(entry).size() - last == query.size() || k.folded(entry).starts_with(query))
                continue;
            add(MatchRank::MemberPrefix, entry);
        }
    }

    // The names whose last part is the query whole.
    void members() {
        const auto range = k.LastRange(query);
        for (std::uint32_t s = range.first; s < range.second; ++s) {
            const std::uint32_t entry = k.LastSorted(s);
            if (k.LastStart(entry) != 0) add(MatchRank::Member, entry);
        }
    }

    // Counts the prefixes of both kinds by how they rank. A name may be
    // counted twice (once by its start, once by its last part).
    void countPrefixes(std::pair<std::uint32_t, std::uint32_t> range, std::pair<std::uint32_t, std::uint32_t> lastRange,
                       std::size_t* histogram) const {
        for (std::uint32_t s = range.first; s < range.second; ++s) {
            if (k.SortedShortLength(s) != query.size())
                ++histogram[PrefixClass(k.SortedStanding(s), k.SortedShortLength(s))];
        }
        // Names and members that are the query whole are always taken
        // (prefixes, members) and do not count.
        for (std::uint32_t s = lastRange.first; s < lastRange.second; ++s) {
            if (k.LastSortedShortLength(s) != query.size())
                ++histogram[PrefixClass(k.LastSortedStanding(s), k.LastSortedShortLength(s))];
        }
    }

    // Every name that holds the query, at its best place; `matched` gets
    // their entries in order.
    void substrings(std::vector<std::uint32_t>& matched) {
        const std::string_view all = k.Folded();
        std::uint32_t entry = 0;
        std::uint32_t checked = 0;
        for (std::uint32_t pos = 0; pos < all.size();) {
            if ((++checked & 0xFFF) == 0 && stopped()) return;
            const char* hit = FindBytes(all.data() + pos, all.size() - pos, query.data(), query.size());
            if (!hit) break;
            const auto at = std::uint32_t(hit - all.data());
            entry = entryFrom(entry, at);
            const std::uint32_t end = k.start(entry + 1) - 1;  // its NUL
            MatchRank best = classify(entry, at);
            for (std::uint32_t from = at + 1; best > MatchRank::Member && from < end;) {
                const char* next = FindBytes(all.data() + from, end - from, query.data(), query.size());
                if (!next) break;
                const auto p = std::uint32_t(next - all.data());
                best = std::min(best, classify(entry, p));
                from = p + 1;
            }
            add(best, entry);
            matched.push_back(entry);
            pos = end + 1;
        }
    }

    // Whether the query's characters appear in the name in order. An ASCII
    // query is matched byte by byte; any other character by its whole
    // UTF-8 sequence, so that its bytes cannot come from different ones.
    bool inOrder(const char* name) const {
        if (asciiQuery) {
            // The name ends with a NUL, which no query holds.
            std::size_t j = 0;
            for (const char* c = name; *c != '\0'; ++c) {
                j += *c == query[j];
                if (j == query.size()) return true;
            }
            return false;
        }
        return inOrder(std::string_view(name));
    }
    bool inOrder(std::string_view name) const {
        std::size_t from = 0;
        for (std::size_t q = 0; q < query.size();) {
            const auto lead = static_cast<unsigned char>(query[q]);
            const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::size_t p = name.find(query.substr(q, width), from);
            if (p == std::string_view::npos) return false;
            from = p + width;
            q += width;
        }
        return true;
    }

    // Appends the names that might hold the query's characters in order
    // (all its bytes, and long enough) but do not hold it whole, grouped by
    // their short length.
    void fuzzyCandidates(const std::vector<std::uint32_t>& matched,
                         std::vector<Candidate>* byLength) const {
        const std::uint64_t mask = SiteKeywords::SignatureOf(query) & SiteKeywords::kByteBits;
        const auto shortest = std::uint32_t(std::min<std::size_t>(query.size(), 255));
        std::size_t m = 0;
        for (std::uint32_t entry = 0; entry < k.size(); ++entry) {
            if ((entry & 0xFFFF) == 0 && stopped()) return;
            const std::uint64_t signature = k.Signature(entry);
            const auto length = std::uint32_t(signature >> 56);
            if (((signature & mask) == mask) & (length >= shortest)) {
                while (m < matched.size() && matched[m] < entry) ++m;
                if (m < matched.size() && matched[m] == entry) continue;
                byLength[length].push_back(Candidate{site, entry, k.start(entry)});
            }
        }
    }
};

bool IsAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The query's characters in order rank last, shorter names first: the
// candidates are tried by growing length until there are enough.
void FindInOrder(std::vector<SiteSearch>& searches, std::size_t needed,
                 const std::vector<std::vector<std::uint32_t>>& matched,
                 const std::vector<int>& searchOfSite) {
    std::vector<std::vector<Candidate>> byLength(256);
    for (std::size_t i = 0; i < searches.size(); ++i)
        searches[i].fuzzyCandidates(matched[i], byLength.data());
    // Candidates are spread over megabytes of names: the next ones are asked
    // for while this one is looked at.
    constexpr std::size_t kAhead = 8;
    std::vector<const char*> folded(searchOfSite.size(), nullptr);
    for (const SiteSearch& search : searches) folded[search.site] = search.k.Folded().data();
    std::size_t found = 0;
    for (const auto& group : byLength) {
        for (std::size_t c = 0; c < group.size(); ++c) {
            if ((c & 0xFFF) == 0 && !searches.empty() && searches.front().stopped()) return;
            if (c + kAhead < group.size()) {
                const Candidate& ahead = group[c + kAhead];
                __builtin_prefetch(folded[ahead.site] + ahead.start);
            }
            const Candidate& candidate = group[c];
            SiteSearch& search = searches[std::size_t(searchOfSite[candidate.site])];
            if (search.inOrder(folded[candidate.site] + candidate.start)) {
                search.add(MatchRank::Fuzzy, candidate.entry);
                ++found;
            }
        }
        if (found >= needed) return;
    }
}

}  // namespace

std::size_t KeywordIndex::EntryCount() const {
    std::size_t n = 0;
    for (const KeywordSite& site : sites) n += site.keywords ? site.keywords->size() : 0;
    return n;
}

std::size_t KeywordIndex::MemoryBytes() const {
    std::size_t n = sizeof(*this) + sites.capacity() * sizeof(KeywordSite);
    for (const KeywordSite& site : sites) {
        n += site.path.capacity() + site.name.capacity() + site.caption.capacity();
        n += site.keywords ? site.keywords->MemoryBytes() : 0;
    }
    return n;
}

std::vector<KeywordHit> KeywordIndex::Find(std::string_view folded, const KeywordScope& scope,
                                           std::size_t limit) const {
    if (folded.empty() || limit == 0) return {};
    std::vector<Ranked> keys;
    std::vector<SiteSearch> searches;
    const bool ascii = IsAsciiText(folded);
    const std::size_t count = sites.size();
    for (std::size_t s = 0; s < count; ++s) {
        if (!sites[s].keywords || (!scope.sites.empty() && (s >= scope.sites.size() || !scope.sites[s])))
            continue;
        searches.push_back(SiteSearch{*sites[s].keywords, folded, std::uint32_t(s),
                                      int(s) == scope.currentSite, ascii, keys, scope.stop});
    }

    // Names that start with the query, or whose last part does, outrank all
    // others but the names it is whole: when there are enough of them, the
    // sorted names alone answer, and only the best of them need to be looked
    // at. A name may be counted twice, so twice as many are needed.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges, lastRanges;
    std::size_t prefixed = 0;
    for (const SiteSearch& search : searches) {
        ranges.push_back(search.k.PrefixRange(folded));
        lastRanges.push_back(search.k.LastPrefixRange(folded));
        prefixed += ranges.back().second - ranges.back().first + lastRanges.back().second - lastRanges.back().first;
    }
    if (prefixed >= 2 * limit) {
        for (SiteSearch& search : searches) search.members();
        std::vector<std::size_t> histogram(SiteSearch::kPrefixClasses, 0);
        for (std::size_t i = 0; i < searches.size(); ++i)
            searches[i].countPrefixes(ranges[i], lastRanges[i], histogram.data());
        std::uint32_t worst = 0;
        for (std::size_t n = histogram[0]; n < 2 * limit && worst + 1 < histogram.size();) n += histogram[++worst];
        for (std::size_t i = 0; i < searches.size(); ++i) {
            searches[i].prefixes(ranges[i], worst);
            searches[i].memberPrefixes(lastRanges[i], worst);
        }
    } else {
        std::vector<std::vector<std::uint32_t>> matched(searches.size());
        for (std::size_t i = 0; i < searches.size(); ++i) searches[i].substrings(matched[i]);
        if (keys.size() < limit) {
            std::vector<int> searchOfSite(count, -1);
            for (std::size_t i = 0; i < searches.size(); ++i) searchOfSite[searches[i].site] = int(i);
            FindInOrder(searches, limit - keys.size(), matched, searchOfSite);
        }
    }

    if (keys.size() > limit) {
        std::nth_element(keys.begin(), keys.begin() + std::ptrdiff_t(limit), keys.end());
        keys.resize(limit);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<KeywordHit> hits;
    hits.reserve(keys.size());
    for (const Ranked& key : keys) hits.push_back(KeywordHit{key.site, key.entry, RankOf(key.order)});
    return hits;
}

}  // namespace morvex
