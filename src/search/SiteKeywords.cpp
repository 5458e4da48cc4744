/*
 * Holds a site's names in one checksummed block of memory, built from its outline and searched in
 * place, also after being loaded again. Build gathers the outline into Parts, sorts the names,
 * copies each table to the place LayoutOf gives it and writes the header last. Build and FromBlock
 * both end in attach, which checks the block and points the object's fields into it. The lookups
 * are mostly binary searches, and they rely on the orders in which Build wrote the tables.
 */
#include "SiteKeywords.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "BigAllocator.h"
#include "KeywordNames.h"
#include "SearchFolding.h"

namespace morvex {
namespace {

constexpr char kMagic[8] = {'M', 'V', 'X', 'K', 'W', 'I', 'D', 'X'};
// Has to go up with each change to the layout or to what the stored bytes mean: attach refuses
// other numbers, but would not notice, say, signature bits that moved.
constexpr std::uint32_t kVersion = 10;
// Marks a category without a parent. Narrow stops short of this value, so no real index can be
// taken for it.
constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

// Copied to and from the first 64 bytes of the block as it is, so the fields are ordered to leave
// no gaps. crc covers what follows the header, not the header itself.
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t count;
    std::uint32_t others;
    std::uint32_t foldedBytes;
    std::uint32_t rawCount;
    std::uint32_t rawBytes;
    std::uint32_t otherTextBytes;
    std::uint32_t crc;
    std::uint64_t totalBytes;
    std::uint32_t pathBytes;
    std::uint32_t baseUrlBytes;
    std::uint32_t siteTextBytes;
    std::uint32_t reserved;
};
static_assert(sizeof(Header) == 64);

// Where each part of the block starts, in bytes, each on an 8-byte boundary.
struct Layout {
    std::uint64_t start, sorted, signatures, sortedLengths, upper, rawEntry, rawStart, otherNode, otherParent,
        otherEnd, otherText, folded, raw, otherTexts, lastStart, lastSorted, kinds, standing, sortedWeights, lastSortedLengths,
        lastSortedWeights, pathStart,
        paths, siteTexts, total;
};

std::uint64_t Align(std::uint64_t n) {
    // Rounds up to a multiple of 8: 13 becomes 20, then 16 once the low three bits are cleared; 16
    // stays 16.
    return (n + 7) & ~std::uint64_t(7);
}

// Writer and reader both place the parts by this function, so the order of the take calls is the
// format. With count 3, start lies at 64 and takes 16 bytes, sorted lies at 80 and takes 12, and
// signatures begin at 96 after 4 bytes of padding.
Layout LayoutOf(const Header& h) {
    Layout l{};
    std::uint64_t at = sizeof(Header);
    auto take = [&at](std::uint64_t bytes) {
        const std::uint64_t here = at;
        at = Align(at + bytes);
        return here;
    };
    // Widened before the arithmetic, so that large counts in a damaged header cannot wrap round to
    // a small total.
    l.start = take((std::uint64_t(h.count) + 1) * 4);
    l.sorted = take(std::uint64_t(h.count) * 4);
    l.signatures = take(std::uint64_t(h.count) * 8);
    l.sortedLengths = take(h.count);
    l.upper = take((std::uint64_t(h.foldedBytes) + 63) / 64 * 8);
    l.rawEntry = take(std::uint64_t(h.rawCount) * 4);
    l.rawStart = take((std::uint64_t(h.rawCount) + 1) * 4);
    l.otherNode = take(std::uint64_t(h.others) * 4);
    l.otherParent = take(std::uint64_t(h.others) * 4);
    l.otherEnd = take(std::uint64_t(h.others) * 4);
    l.otherText = take((std::uint64_t(h.others) + 1) * 4);
    l.folded = take(h.foldedBytes);
    l.raw = take(h.rawBytes);
    l.otherTexts = take(h.otherTextBytes);
    l.lastStart = take(std::uint64_t(h.count) * 4);
    l.lastSorted = take(std::uint64_t(h.count) * 4);
    l.kinds = take(h.count);
    l.standing = take(h.count);
    l.sortedWeights = take(h.count);
    l.lastSortedLengths = take(h.count);
    l.lastSortedWeights = take(h.count);
    l.pathStart = take((std::uint64_t(h.count) + 1) * 4);
    l.paths = take(h.pathBytes);
    l.siteTexts = take(h.siteTextBytes);
    l.total = at;
    return l;
}

std::uint32_t Checksum(const char* data, std::size_t size) {
    KeywordChecksum checksum;
    checksum.Add(data, size);
    return checksum.Value();
}

std::uint32_t Narrow(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max() - 8)
        throw std::length_error("site too large for the keyword index");
    return static_cast<std::uint32_t>(n);
}

// What Build gathers before it knows the sizes of the block.
struct Parts {
    // The offset tables begin with 0 and get the new end after each item, so item i runs from
    // place i to place i + 1, and an empty table still has its closing offset.
    std::string folded, raw, otherTexts, paths;
    std::vector<std::uint32_t> lastStart, pathStart{0};
    std::vector<std::uint8_t> kinds;
    std::vector<std::uint32_t> start{0}, rawEntry, rawStart{0};
    std::vector<std::uint64_t> signatures;
    std::vector<std::uint32_t> otherNode, otherParent, otherEnd, otherText{0};
    std::vector<std::uint64_t> upper;
};

std::string_view WithoutFragment(std::string_view path) {
    const std::size_t hash = path.find('#');
    return hash == std::string_view::npos ? path : path.substr(0, hash);
}

// Where the last part of a folded name starts: after its last "::" or ".",
// 0 when there is none or nothing follows it.
std::uint32_t LastPartOf(std::string_view folded) {
    const std::size_t sep = folded.find_last_of(":.");
    // "std::vector" gives 5; ".foo" and "foo." both give 0, so the whole name then counts as its
    // last part.
    if (sep == std::string_view::npos || sep + 1 >= folded.size() || sep == 0) return 0;
    return std::uint32_t(sep + 1);
}

// Appends one entry to the tables in step: an entry's number is its place in signatures, kinds,
// lastStart and the rest, so a table skipped here would be shifted for all later entries.
void AddEntry(Parts& p, std::string_view raw, std::string_view path, EntryKind given, FoldedName& scratch) {
    const KeywordName proper = NameOfEntry(raw, path, given);
    const std::string_view name = proper.match;
    FoldName(name, scratch);
    p.lastStart.push_back(LastPartOf(scratch.bytes));
    p.kinds.push_back(std::uint8_t(proper.kind));
    p.paths += path;
    p.pathStart.push_back(Narrow(p.paths.size()));
    const std::size_t at = p.folded.size();
    p.folded += scratch.bytes;
    // The closing zero gives even an empty name one byte, so the starts strictly grow, as attach
    // and EntryAt need.
    p.folded += '\0';
    // One bit for each folded byte, the zero included, to match LayoutOf. A capital at byte 65
    // sets bit 1 of word 1.
    p.upper.resize((p.folded.size() + 63) / 64);
    for (std::size_t i = 0; i < scratch.upper.size(); ++i) {
        if (scratch.upper[i]) p.upper[(at + i) >> 6] |= std::uint64_t(1) << ((at + i) & 63);
    }
    p.start.push_back(Narrow(p.folded.size()));
    p.signatures.push_back(SiteKeywords::SignatureOf(scratch.bytes));
    // The raw name is stored only when RawName could not rebuild it from the folded bytes and the
    // upper bits. Entries are added in rising order, which its binary search needs.
    if (!scratch.restorable || name != raw) {
        p.rawEntry.push_back(Narrow(p.signatures.size() - 1));
        p.raw += raw;
        p.rawStart.push_back(Narrow(p.raw.size()));
    }
}

void AddCategories(Parts& p, const Outline& outline) {
    // The last node below each node: the pre-order walk backwards.
    std::vector<NodeId> end(outline.size());
    // Each node starts as its own last. Going backwards, a node's end is final before it reaches
    // its parent: with 1 and 3 under 0, and 4 under 3, first 3 gets 4, then 0 gets 4.
    std::iota(end.begin(), end.end(), NodeId(0));
    for (NodeId n = NodeId(outline.size()); n-- > 0;) {
        const NodeId parent = outline.parent(n);
        if (parent != kNoNode && parent < n) end[parent] = std::max(end[parent], end[n]);
    }
    for (NodeId n = 0; n < outline.size(); ++n) {
        if (outline.imageIndex(n) == 1) continue;
        NodeId up = outline.parent(n);
        while (up != kNoNode && outline.imageIndex(up) == 1) up = outline.parent(up);
        std::uint32_t parent = kNoParent;
        if (up != kNoNode) {
            // Categories are added by rising node number, so otherNode is sorted and a category
            // further up is already in it. The parent is stored as a place in this table, not as a
            // node.
            const auto it = std::lower_bound(p.otherNode.begin(), p.otherNode.end(), up);
            if (it != p.otherNode.end() && *it == up) parent = Narrow(it - p.otherNode.begin());
        }
        p.otherNode.push_back(n);
        p.otherParent.push_back(parent);
        p.otherEnd.push_back(end[n]);
        p.otherTexts += outline.text(n);
        p.otherText.push_back(Narrow(p.otherTexts.size()));
    }
}

template <typename T>
void Put(char* block, std::uint64_t at, const std::vector<T>& values) {
    // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
    if (!values.empty()) std::memcpy(block + at, values.data(), values.size() * sizeof(T));
}

void Put(char* block, std::uint64_t at, const std::string& bytes) {
    if (!bytes.empty()) std::memcpy(block + at, bytes.data(), bytes.size());
}

}  // namespace

void KeywordBlockRelease::operator()(std::uint64_t* words) const {
    big_allocation::deallocate(words, bytes);
}

// Gives null instead of throwing when memory runs out. Build turns that back into bad_alloc;
// FromBytes and FromBlock answer with null, as for a block they refuse.
KeywordBlock NewKeywordBlock(std::size_t bytes) noexcept {
    try {
        return KeywordBlock(static_cast<std::uint64_t*>(big_allocation::allocate(bytes)), KeywordBlockRelease{bytes});
    } catch (const std::bad_alloc&) {
        return KeywordBlock(nullptr, KeywordBlockRelease{0});
    }
}

// Four lanes of 64-bit multiply and shift over the words, folded at the end.
// The command line reads every cached block at each search; zlib's CRC-32
// over them took a sixth of its answer, and computed as the block is read
// (KeywordCache) this one costs next to nothing. Not against a forger: what
// reads a block checks every offset itself.
namespace {
std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}
}  // namespace

// May be called piece by piece. Words left over after the groups of four go to lane 0, so all
// pieces but the last must be multiples of 32 bytes to give the same value as one call. 48 bytes
// are six words: one group, then two into lane 0. The last piece has to be whole words too, as
// every block is.
void KeywordChecksum::Add(const char* data, std::size_t size) {
    const std::size_t words = size / 8;
    std::size_t w = 0;
    for (; w + 4 <= words; w += 4) {
        std::uint64_t word[4];
        std::memcpy(word, data + w * 8, sizeof word);
        for (int l = 0; l < 4; ++l) lanes_[l] = Mix(lanes_[l], word[l]);
    }
    for (; w < words; ++w) {
        std::uint64_t word;
        std::memcpy(&word, data + w * 8, sizeof word);
        lanes_[0] = Mix(lanes_[0], word);
    }
    size_ += size;
}

std::uint32_t KeywordChecksum::Value() const {
    std::uint64_t h = size_;
    for (const std::uint64_t lane : lanes_) h = Mix(h, lane);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return std::uint32_t(h ^ (h >> 32));
}

// Entries are the nodes with image index 1, numbered in outline order without counting the others;
// Node turns such a number back into a node. Throws when the site is too large or memory runs out,
// and never returns null.
std::shared_ptr<const SiteKeywords> SiteKeywords::Build(const Outline& outline, const EntryTable* entries,
                                                        const SiteFacts& facts) {
    Parts p;
    FoldedName scratch;
    std::size_t e = 0;
    for (NodeId n = 0; n < outline.size(); ++n) {
        if (outline.imageIndex(n) != 1) continue;
        std::string_view path;
        // Walks the table alongside the outline: e moves on only when its node comes up. The table
        // must therefore be in node order; a node it leaves out gets an empty path.
        if (entries && e < entries->size() && entries->node(e) == n) path = entries->path(e++);
        const EntryKind kind = facts.nodeKinds && n < facts.nodeKinds->size() ? EntryKind((*facts.nodeKinds)[n])
                                                                               : EntryKind::Unknown;
        AddEntry(p, outline.text(n), path, kind, scratch);
    }
    AddCategories(p, outline);
    const auto count = Narrow(p.signatures.size());

    std::vector<std::uint32_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), 0u);
    const std::string_view all = p.folded;
    auto name = [&](std::uint32_t i) { return all.substr(p.start[i], p.start[i + 1] - p.start[i] - 1); };
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = name(a).compare(name(b));
        // Equal names keep their outline order, so the same site gives the same order at each
        // build.
        return c != 0 ? c < 0 : a < b;
    });

    // How much each entry stands out: its kind's weight, then how many
    // members of its own the index lists under it ("std::string::at" …
    // under "std::string"), in powers of two: a class that much is written
    // about comes before a function of the same length. A member of its own
    // is documented on the owner's page or below its folder
    // ("en/cpp/string/basic_string/at.html" under ".../basic_string.html");
    // one that leads elsewhere is inherited (cppreference lists every
    // stream's 60-odd members of basic_ios and basic_istream under each
    // stream), and would make any class with a deep family look important.
    const std::string_view allPaths = p.paths;
    auto pathOf = [&](std::uint32_t i) {
        return WithoutFragment(allPaths.substr(p.pathStart[i], p.pathStart[i + 1] - p.pathStart[i]));
    };
    auto ownMembers = [&](const std::string& prefix, std::string_view ownerPage) {
        const auto first = std::partition_point(sorted.begin(), sorted.end(),
                                                [&](std::uint32_t i) { return name(i) < prefix; });
        std::string_view folder = ownerPage;
        // Drops the extension, but only when the dot is in the last part of the path: "v1.2/list"
        // stays whole.
        if (const std::size_t dot = folder.rfind('.'); dot != std::string_view::npos && folder.find('/', dot) == std::string_view::npos)
            folder = folder.substr(0, dot);
        std::size_t members = 0;
        for (auto it = first; it != sorted.end() && name(*it).substr(0, prefix.size()) == prefix; ++it) {
            const std::string_view page = pathOf(*it);
            // With "string.html" as the owner's page, "string/at.html" counts and
            // "string_view.html" does not, because '/' must follow the folder. The size test keeps
            // that subscript inside the page. Without an owner's page, every name under the prefix
            // counts.
            members += ownerPage.empty() || page == ownerPage ||
                       (page.size() > folder.size() && page.starts_with(folder) && page[folder.size()] == '/');
        }
        return members;
    };
    std::vector<std::uint8_t> standing(count);
    std::string scratchName;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view page = pathOf(i);
        scratchName.assign(name(i));
        const std::size_t length = scratchName.size();
        scratchName += "::";
        std::size_t members = ownMembers(scratchName, page);
        scratchName.resize(length);
        scratchName += '.';
        members += ownMembers(scratchName, page);
        std::uint32_t bits = 0;
        // Counts binary digits: 1 member gives 1, 2 or 3 give 2, 60 give 6. More than 15 would not
        // fit the low half of the byte.
        while (members > 0 && bits < 15) {
            ++bits;
            members >>= 1;
        }
        // A module, namespace or header holds whatever its authors put in
        // it: how many says nothing of how much it is used, and a big module
        // would come before the built-in a user means ("so" is "sorted", not
        // "socketserver"). A class's members are its interface.
        if (EntryKind(p.kinds[i]) == EntryKind::Module) bits = 0;
        // The digits are stored turned round, so within one kind the smaller byte has more
        // members: 60 members give 15 - 6 = 9, none give 15. KindWeight must fit in four bits, or
        // attach rejects the block.
        standing[i] = std::uint8_t(KindWeight(EntryKind(p.kinds[i])) << 4 | (15 - bits));
    }
    std::vector<std::uint8_t> sortedLengths(count), sortedWeights(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        // The signature's top byte is the length, capped at 255. Lengths and weights are copied in
        // sorted order, so a walk over a range can read them side by side without a jump to each
        // entry.
        sortedLengths[k] = std::uint8_t(p.signatures[sorted[k]] >> 56);
        sortedWeights[k] = standing[sorted[k]];
    }
    std::vector<std::uint32_t> lastSorted(count);
    std::iota(lastSorted.begin(), lastSorted.end(), 0u);
    std::sort(lastSorted.begin(), lastSorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Ordered by the last part alone, so "std::string::at" and "std::vector::at" come together
        // for LastRange.
        const int c = name(a).substr(p.lastStart[a]).compare(name(b).substr(p.lastStart[b]));
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::uint8_t> lastSortedLengths(count), lastSortedWeights(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t e = lastSorted[k];
        lastSortedLengths[k] = std::uint8_t(std::min<std::size_t>(name(e).size() - p.lastStart[e], 255));
        lastSortedWeights[k] = standing[lastSorted[k]];
    }
    const std::string siteTexts = facts.baseUrl + facts.key;

    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.count = count;
    h.others = Narrow(p.otherNode.size());
    h.foldedBytes = Narrow(p.folded.size());
    h.rawCount = Narrow(p.rawEntry.size());
    h.rawBytes = Narrow(p.raw.size());
    h.otherTextBytes = Narrow(p.otherTexts.size());
    h.pathBytes = Narrow(p.paths.size());
    h.baseUrlBytes = Narrow(facts.baseUrl.size());
    h.siteTextBytes = Narrow(siteTexts.size());
    const Layout l = LayoutOf(h);
    h.totalBytes = l.total;

    std::shared_ptr<SiteKeywords> keywords(new SiteKeywords);
    keywords->block_ = NewKeywordBlock(l.total);
    if (!keywords->block_) throw std::bad_alloc();
    std::memset(keywords->block_.get(), 0, l.total);  // the padding is checksummed too
    keywords->blockBytes_ = l.total;
    char* block = reinterpret_cast<char*>(keywords->block_.get());
    Put(block, l.start, p.start);
    Put(block, l.sorted, sorted);
    Put(block, l.signatures, p.signatures);
    Put(block, l.sortedLengths, sortedLengths);
    Put(block, l.upper, p.upper);
    Put(block, l.rawEntry, p.rawEntry);
    Put(block, l.rawStart, p.rawStart);
    Put(block, l.otherNode, p.otherNode);
    Put(block, l.otherParent, p.otherParent);
    Put(block, l.otherEnd, p.otherEnd);
    Put(block, l.otherText, p.otherText);
    Put(block, l.folded, p.folded);
    Put(block, l.raw, p.raw);
    Put(block, l.otherTexts, p.otherTexts);
    Put(block, l.lastStart, p.lastStart);
    Put(block, l.lastSorted, lastSorted);
    Put(block, l.kinds, p.kinds);
    Put(block, l.standing, standing);
    Put(block, l.sortedWeights, sortedWeights);
    Put(block, l.lastSortedLengths, lastSortedLengths);
    Put(block, l.lastSortedWeights, lastSortedWeights);
    Put(block, l.pathStart, p.pathStart);
    Put(block, l.paths, p.paths);
    Put(block, l.siteTexts, siteTexts);
    // Taken once all the parts are in place; the header carries this value, so it is copied in
    // afterwards.
    h.crc = Checksum(block + sizeof(Header), l.total - sizeof(Header));
    std::memcpy(block, &h, sizeof h);
    // attach also sets the fields that the lookups read, so a built index needs it as much as a
    // loaded one.
    if (!keywords->attach()) throw std::logic_error("keyword index built inconsistent");
    return keywords;
}

std::shared_ptr<const SiteKeywords> SiteKeywords::FromBytes(std::string_view bytes) {
    if (bytes.size() % 8 != 0) return nullptr;
    if (bytes.empty()) return nullptr;
    KeywordBlock block = NewKeywordBlock(bytes.size());
    if (!block) return nullptr;
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return FromBlock(std::move(block), bytes.size());
}

// Takes the block over even on failure: a refused block is freed. A caller that already has the
// checksum of the bytes after the header can pass it, which spares a second pass over them.
std::shared_ptr<const SiteKeywords> SiteKeywords::FromBlock(KeywordBlock block, std::size_t bytes,
                                                            const std::uint32_t* checksum) {
    if (!block || bytes < sizeof(Header) || bytes % 8 != 0) return nullptr;
    std::shared_ptr<SiteKeywords> keywords(new SiteKeywords);
    keywords->block_ = std::move(block);
    keywords->blockBytes_ = bytes;
    if (!keywords->attach(checksum)) return nullptr;
    return keywords;
}

std::string_view SiteKeywords::Bytes() const {
    return {reinterpret_cast<const char*>(block_.get()), blockBytes_};
}

bool SiteKeywords::attach(const std::uint32_t* checksum) {
    const char* block = reinterpret_cast<const char*>(block_.get());
    Header h;
    std::memcpy(&h, block, sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion) return false;
    const Layout l = LayoutOf(h);
    // The stored total and the one worked out from the sizes must both equal the real size before
    // any part is reached through its offset.
    if (h.totalBytes != blockBytes_ || l.total != blockBytes_) return false;
    if ((checksum ? *checksum : Checksum(block + sizeof(Header), blockBytes_ - sizeof(Header))) != h.crc)
        return false;

    auto u32 = [block](std::uint64_t at) { return reinterpret_cast<const std::uint32_t*>(block + at); };
    // The fields are set before the checks below, which read through them. After a failure the
    // object is half set, so both callers drop it.
    count_ = h.count;
    others_ = h.others;
    foldedBytes_ = h.foldedBytes;
    rawCount_ = h.rawCount;
    start_ = u32(l.start);
    sorted_ = u32(l.sorted);
    signatures_ = reinterpret_cast<const std::uint64_t*>(block + l.signatures);
    sortedLengths_ = reinterpret_cast<const std::uint8_t*>(block + l.sortedLengths);
    upper_ = reinterpret_cast<const std::uint64_t*>(block + l.upper);
    rawEntry_ = u32(l.rawEntry);
    rawStart_ = u32(l.rawStart);
    otherNode_ = u32(l.otherNode);
    otherParent_ = u32(l.otherParent);
    otherEnd_ = u32(l.otherEnd);
    otherText_ = u32(l.otherText);
    folded_ = block + l.folded;
    raw_ = block + l.raw;
    otherTexts_ = block + l.otherTexts;
    lastStart_ = u32(l.lastStart);
    lastSorted_ = u32(l.lastSorted);
    kinds_ = reinterpret_cast<const std::uint8_t*>(block + l.kinds);
    standing_ = reinterpret_cast<const std::uint8_t*>(block + l.standing);
    sortedWeights_ = reinterpret_cast<const std::uint8_t*>(block + l.sortedWeights);
    lastSortedLengths_ = reinterpret_cast<const std::uint8_t*>(block + l.lastSortedLengths);
    lastSortedWeights_ = reinterpret_cast<const std::uint8_t*>(block + l.lastSortedWeights);
    pathStart_ = u32(l.pathStart);
    paths_ = block + l.paths;
    siteTexts_ = block + l.siteTexts;
    baseUrlBytes_ = h.baseUrlBytes;
    siteTextBytes_ = h.siteTextBytes;
    if (baseUrlBytes_ > siteTextBytes_) return false;

    // A block that passed the checksum was written by Build, but nothing read
    // from disk is trusted further than it is checked: every offset must stay
    // inside the block.
    if (start_[0] != 0 || start_[count_] != foldedBytes_) return false;
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (start_[i + 1] <= start_[i] || folded_[start_[i + 1] - 1] != '\0') return false;
        if (ShortLength(i) != std::min<std::uint32_t>(start_[i + 1] - start_[i] - 1, 255)) return false;
    }
    // count_ numbers, each in range and none seen twice, make sorted_ and lastSorted_ full
    // permutations: neither order misses an entry.
    std::vector<bool> seen(count_, false), seenLast(count_, false);
    for (std::uint32_t k = 0; k < count_; ++k) {
        if (sorted_[k] >= count_ || seen[sorted_[k]] || sortedLengths_[k] != ShortLength(sorted_[k]))
            return false;
        // The difference includes the closing zero, so an empty name with lastStart 0 passes. A
        // kind numbered above Index is refused, so adding one there without moving this bound
        // would make Build throw.
        if (kinds_[k] > std::uint8_t(EntryKind::Index) || lastStart_[k] >= start_[k + 1] - start_[k]) return false;
        if (lastSorted_[k] >= count_ || seenLast[lastSorted_[k]]) return false;
        if ((standing_[k] >> 4) != KindWeight(EntryKind(kinds_[k]))) return false;
        if (sorted_[k] < count_ && sortedWeights_[k] != standing_[sorted_[k]]) return false;
        if (lastSorted_[k] < count_ && (lastSortedLengths_[k] != LastShortLength(lastSorted_[k]) ||
                                        lastSortedWeights_[k] != standing_[lastSorted_[k]]))
            return false;
        seen[sorted_[k]] = true;
        seenLast[lastSorted_[k]] = true;
    }
    if (pathStart_[0] != 0 || pathStart_[count_] != h.pathBytes) return false;
    for (std::uint32_t k = 0; k < count_; ++k) {
        if (pathStart_[k + 1] < pathStart_[k]) return false;
    }
    if (rawStart_[0] != 0 || rawStart_[rawCount_] != h.rawBytes) return false;
    for (std::uint32_t k = 0; k < rawCount_; ++k) {
        if (rawEntry_[k] >= count_ || (k > 0 && rawEntry_[k] <= rawEntry_[k - 1])) return false;
        if (rawStart_[k + 1] < rawStart_[k]) return false;
    }
    if (otherText_[0] != 0 || otherText_[others_] != h.otherTextBytes) return false;
    for (std::uint32_t k = 0; k < others_; ++k) {
        if (k > 0 && otherNode_[k] <= otherNode_[k - 1]) return false;
        // A parent comes earlier in the table, so each climb in CategoryPath goes to a smaller
        // index and has to end.
        if (otherParent_[k] != kNoParent && otherParent_[k] >= k) return false;
        if (otherEnd_[k] < otherNode_[k] || otherText_[k + 1] < otherText_[k]) return false;
    }
    return true;
}

std::uint32_t SiteKeywords::EntryAt(std::uint32_t at) const {
    // Finds the entry whose bytes, closing zero included, hold this offset: with starts 0, 4, 9
    // and offset 5, the first start past it is 9, so the entry is 1. From foldedBytes_ on, the
    // result is count_, which is no entry.
    return std::uint32_t(std::upper_bound(start_, start_ + count_ + 1, at) - start_ - 1);
}

// A half-open range of places in sorted_, not of entry numbers. For "map", "set", "string" and the
// prefix "s" it is 1 to 3. No match gives two equal numbers, an empty prefix the whole list.
std::pair<std::uint32_t, std::uint32_t> SiteKeywords::PrefixRange(std::string_view prefix) const {
    const std::uint32_t* first = std::partition_point(
        sorted_, sorted_ + count_, [&](std::uint32_t i) { return folded(i) < prefix; });
    const std::uint32_t* last = std::partition_point(first, sorted_ + count_, [&](std::uint32_t i) {
        return folded(i).substr(0, prefix.size()) == prefix;
    });
    return {std::uint32_t(first - sorted_), std::uint32_t(last - sorted_)};
}

// Places in lastSorted_, not in sorted_. The whole last part must match: "at" finds
// "std::string::at" but not "std::atomic".
std::pair<std::uint32_t, std::uint32_t> SiteKeywords::LastRange(std::string_view last) const {
    auto lastOf = [this](std::uint32_t i) { return folded(i).substr(lastStart_[i]); };
    const std::uint32_t* first = std::partition_point(
        lastSorted_, lastSorted_ + count_, [&](std::uint32_t i) { return lastOf(i) < last; });
    const std::uint32_t* end = std::partition_point(
        first, lastSorted_ + count_, [&](std::uint32_t i) { return lastOf(i) == last; });
    return {std::uint32_t(first - lastSorted_), std::uint32_t(end - lastSorted_)};
}

// Like LastRange, but the last part need only begin with prefix, so "at" finds "std::atomic" as
// well.
std::pair<std::uint32_t, std::uint32_t> SiteKeywords::LastPrefixRange(std::string_view prefix) const {
    auto lastOf = [this](std::uint32_t i) { return folded(i).substr(lastStart_[i]); };
    const std::uint32_t* first = std::partition_point(
        lastSorted_, lastSorted_ + count_, [&](std::uint32_t i) { return lastOf(i) < prefix; });
    const std::uint32_t* end = std::partition_point(
        first, lastSorted_ + count_, [&](std::uint32_t i) { return lastOf(i).substr(0, prefix.size()) == prefix; });
    return {std::uint32_t(first - lastSorted_), std::uint32_t(end - lastSorted_)};
}

// Equal names lie side by side in sorted_. Entry i counts itself, so the result is at least 1.
std::uint32_t SiteKeywords::SameNameCount(std::uint32_t i) const {
    const std::string_view name = folded(i);
    const std::uint32_t* first = std::partition_point(
        sorted_, sorted_ + count_, [&](std::uint32_t e) { return folded(e) < name; });
    const std::uint32_t* last = std::partition_point(
        first, sorted_ + count_, [&](std::uint32_t e) { return folded(e) == name; });
    return std::uint32_t(last - first);
}

std::string SiteKeywords::RawName(std::uint32_t i) const {
    const std::uint32_t* kept = std::lower_bound(rawEntry_, rawEntry_ + rawCount_, i);
    if (kept != rawEntry_ + rawCount_ && *kept == i) {
        const std::size_t k = std::size_t(kept - rawEntry_);
        return std::string(raw_ + rawStart_[k], rawStart_[k + 1] - rawStart_[k]);
    }
    std::string name(folded(i));
    // Puts the capitals back. The bits are counted from the start of the whole folded text, hence
    // start_[i] + b.
    for (std::size_t b = 0; b < name.size(); ++b) {
        if (UpperAt(start_[i] + std::uint32_t(b)) && name[b] >= 'a' && name[b] <= 'z')
            name[b] = char(name[b] - 'a' + 'A');
    }
    return name;
}

NodeId SiteKeywords::Node(std::uint32_t i) const {
    // With k categories before it, entry i is node i + k; otherNode_[k] - k
    // never falls, so k is the first place where it passes i.
    std::uint32_t low = 0, high = others_;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        // With categories at nodes 0 and 3, otherNode_[k] - k is 0 and 2. Entry 1 passes only the
        // first and is node 2; entry 2 passes both and is node 4.
        if (otherNode_[mid] - mid <= i) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return i + low;
}

std::vector<std::string_view> SiteKeywords::CategoryPath(std::uint32_t i) const {
    const NodeId node = Node(i);
    const std::uint32_t* after = std::lower_bound(otherNode_, otherNode_ + others_, node);
    // The nearest category before the node need not hold it: if the one at node 3 ends at node 4,
    // an entry at node 5 climbs on to its parent. With no category before the node, the path stays
    // empty.
    std::uint32_t c = after == otherNode_ ? kNoParent : std::uint32_t(after - otherNode_ - 1);
    while (c != kNoParent && otherEnd_[c] < node) c = otherParent_[c];
    // The views point into the block, so they must not outlive this object.
    std::vector<std::string_view> path;
    for (; c != kNoParent; c = otherParent_[c]) {
        path.emplace_back(otherTexts_ + otherText_[c], otherText_[c + 1] - otherText_[c]);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Bits 0 to 55 can only rule a name out: where several bytes share a bit, another of them may have
// set it. Bits 56 to 63 hold the length as a number and must stay out of such a bit test.
std::uint64_t SiteKeywords::SignatureOf(std::string_view folded) {
    // Which bytes occur, and which occur twice or more: a name can only hold
    // the query's characters in order if it holds each of them as often.
    std::uint8_t count[256] = {};
    for (const char c : folded) {
        std::uint8_t& n = count[static_cast<unsigned char>(c)];
        // Counting stops at 3, the highest count a single byte is tested for, so a long name
        // cannot wrap the byte.
        n = std::uint8_t(n < 3 ? n + 1 : 3);
    }
    // Counts are looked up by the byte's value: a char subscript would be
    // negative for bytes past 0x7F.
    auto n = [&count](unsigned char c) { return int(count[c]); };
    std::uint64_t bits = 0;
    auto set = [&bits](int bit, bool on) { bits |= std::uint64_t(on) << bit; };
    // Repeats have 16 bits for 26 letters, so 'a' and 'q' share bit 26. Sharing lets some names
    // through needlessly but never loses a match.
    for (int c = 'a'; c <= 'z'; ++c) {
        set(c - 'a', count[c] >= 1);
        set(26 + (c - 'a') % 16, count[c] >= 2);
    }
    // The ten digits share bit 42. Bit 48 below asks for three colons because a single "::"
    // already holds two.
    for (int c = '0'; c <= '9'; ++c) set(42, count[c] >= 1);
    set(43, n('_') >= 1);
    set(44, n('_') >= 2);
    set(45, n('.') >= 1);
    set(46, n('.') >= 2);
    set(47, n(':') >= 1);
    set(48, n(':') >= 3);
    set(49, n('-') + n('/') + n(' ') >= 1);
    for (int c = 0x21; c < 0x7F; ++c) {
        const bool other = !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '_' &&
                           c != '.' && c != ':' && c != '-' && c != '/';
        if (other) set(50, count[c] >= 1);
    }
    // The upper half of the byte values is spread over bits 51 to 55: 0xC3 is 195, a multiple of
    // 5, and sets bit 51.
    for (int c = 0x80; c < 0x100; ++c) set(51 + c % 5, count[c] >= 1);
    return bits | std::uint64_t(std::min<std::size_t>(folded.size(), 255)) << 56;
}

}  // namespace morvex
