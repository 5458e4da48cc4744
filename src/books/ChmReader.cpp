/*
 * Turns a CHM file into a title, an outline with a keyword index, a list of page addresses and
 * single pages. The file is read through the shared ChmHelperPool; the raw sitemaps it returns are
 * converted to UTF-8, parsed by libxml2 and walked here. Load uses one link resolver for both the
 * contents and the index, so what it reports as outside covers the two. Load and ListPages put a
 * base address before inner paths; ReadPage goes the other way, from an address to a file and an
 * object.
 */
#include "ChmReader.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cstring>

#include "BookErrors.h"
#include "BookInput.h"
#include "BookPaths.h"
#include "BookOutline.h"
#include "ChmArchive.h"
#include "ChmText.h"
#include "ChmHelper.h"

namespace morvex {

const char* const ChmReader::kIndexCategory = "索引";
const char* const ChmReader::kScheme = "morvex-chm";

namespace {

constexpr std::uint64_t kMaxSitemapBytes = 64u << 20;

bool named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           ::strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Names are compared without case and the first match wins. A missing attribute and one without a
// value both give an empty string, which readObject takes as not found.
std::string attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (::strcasecmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
        xmlChar* value = ::xmlNodeListGetString(node->doc, a->children, 1);
        std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        ::xmlFree(value);
        return text;
    }
    return {};
}

// Links may name the file itself ("ms-its:book.chm::/page.htm"); one that names
// another file leaves the book.
std::optional<std::string> resolveLocal(BookLinkResolver& resolve, const std::string& chmName, std::string local) {
    if (const std::size_t mark = local.find("::"); mark != std::string::npos) {
        // For "ms-its:book.chm::/page.htm" the part before the mark is cut after its last colon or
        // slash to "book.chm"; if that equals chmName in any case, local becomes "/page.htm". A
        // link without "::" goes to the resolver as it is.
        std::string file = local.substr(0, mark);
        const std::size_t cut = file.find_last_of(":/\\");
        if (cut != std::string::npos) file.erase(0, cut + 1);
        if (::strcasecmp(file.c_str(), chmName.c_str()) != 0) {
            resolve.Refuse();
            return std::nullopt;
        }
        local.erase(0, mark + 2);
    }
    return resolve(local);
}

struct SitemapItem {
    std::string name;
    std::string local;
};

// Only the first object element directly under the item is read, and in it the first non-empty
// value of each key. An index item may repeat Name for its topics, so the first one, the keyword
// itself, must not be overwritten.
SitemapItem readObject(const xmlNode* item) {
    SitemapItem found;
    for (const xmlNode* child = item->children; child != nullptr; child = child->next) {
        if (named(child, "object")) {
            for (const xmlNode* param = child->children; param != nullptr; param = param->next) {
                if (!named(param, "param")) continue;
                const std::string key = attribute(param, "name");
                if (found.name.empty() && ::strcasecmp(key.c_str(), "Name") == 0) found.name = attribute(param, "value");
                if (found.local.empty() && ::strcasecmp(key.c_str(), "Local") == 0) found.local = attribute(param, "value");
            }
            break;
        }
    }
    return found;
}

// Reads a sitemap's lists: every <LI> is a node at the depth of its list; a
// <UL> inside an <LI>, or right after one, holds its children.
class SitemapWalk {
public:
    SitemapWalk(BookLinkResolver& resolve, std::string chmName) : resolve_(resolve), chmName_(std::move(chmName)) {}

    void Outline(const xmlNode* node, BookOutline& outline) {
        outline_ = &outline;
        keywords_ = nullptr;
        walk(node, 0, false);
    }
    void Keywords(const xmlNode* node, KeywordList& keywords) {
        outline_ = nullptr;
        keywords_ = &keywords;
        walk(node, 0, false);
    }

private:
    void walk(const xmlNode* node, std::size_t depth, bool inList) {
        for (const xmlNode* child = node; child != nullptr; child = child->next) {
            if (named(child, "ul") || named(child, "ol")) {
                // A list met outside any list keeps the depth, so the outermost one is level 0;
                // one met inside a list goes a level down. When item A has a nested list with item
                // B, A opens at 0 and B at 1, whether that list sits inside A or after it.
                walk(child->children, inList ? depth + 1 : depth, true);
            } else if (named(child, "li") && inList) {
                item(child, depth);
                walk(child->children, depth, true);
            } else if (child->type == XML_ELEMENT_NODE && !named(child, "object")) {
                walk(child->children, depth, inList);
            }
        }
    }
    void item(const xmlNode* li, std::size_t depth) {
        const SitemapItem found = readObject(li);
        std::optional<std::string> path;
        if (!found.local.empty()) path = resolveLocal(resolve_, chmName_, found.local);
        // An outline entry without a usable link is still opened, since it may be a heading with
        // children below it; a keyword without one is dropped, because Add needs a path.
        if (outline_ != nullptr) {
            outline_->OpenAt(depth, found.name, path, EntryKind::Section);
        } else if (path) {
            keywords_->Add(found.name, *path);
        }
    }

    BookLinkResolver& resolve_;
    std::string chmName_;
    // At most one of the two targets is set: Outline and Keywords each set their own and clear the
    // other before walking, and item chooses what to do by testing outline_.
    BookOutline* outline_ = nullptr;
    KeywordList* keywords_ = nullptr;
};

// A sitemap (.hhc or .hhk) parsed as HTML, its text turned into UTF-8.
htmlDocPtr parseSitemap(const std::string& bytes, const char* codePage) {
    PrepareXmlLibrary();
    QuietXmlErrors quiet;
    const std::string text = ChmTextToUtf8(bytes, codePage);
    // The int cast relies on kMaxSitemapBytes: 64 MiB can grow to at most 4 × 64 MiB + 4 bytes in
    // ChmTextToUtf8, well under 2 GiB. Naming UTF-8 overrides a charset the sitemap may declare,
    // which no longer holds after the conversion. The caller frees the document.
    return ::htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                            HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
}

std::string findTopFile(const ChmBookFacts& facts, const std::string& named, const char* extension) {
    // A name given by the file wins, without a check that it exists. Otherwise the first top-level
    // file with the extension is taken, if something stands before the extension: "book.hhc"
    // matches, ".hhc" alone does not.
    if (!named.empty()) return "/" + named;
    for (const std::string& name : facts.topFiles) {
        const std::size_t n = std::strlen(extension);
        if (name.size() > n && ::strcasecmp(name.c_str() + name.size() - n, extension) == 0) return "/" + name;
    }
    return {};
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ChmReader::ReadTitle(const std::string& path, const std::atomic<bool>* stop) {
    const ChmArchive::System system = ChmHelperPool::Shared().Describe(path, stop).system;
    return ChmTextToUtf8(system.title, ChmCodePage(system.locale));
}

std::unique_ptr<SiteContent> ChmReader::Load(const std::string& path, const std::string& baseUrl,
                                             const std::atomic<bool>* stop) {
    ChmHelperPool& helper = ChmHelperPool::Shared();
    const ChmBookFacts facts = helper.Describe(path, stop);
    const ChmArchive::System& system = facts.system;
    const char* codePage = ChmCodePage(system.locale);
    BookLinkResolver resolve("/");
    SitemapWalk walk(resolve, fileName(path));

    BookOutline outline;
    if (const std::string hhc = findTopFile(facts, system.contentsFile, ".hhc"); !hhc.empty()) {
        // A sitemap that is absent or cannot be parsed is passed over, and Load goes on with the
        // other one. It throws below only when both walks leave nothing.
        if (const auto bytes = helper.Read(path, hhc, kMaxSitemapBytes, stop)) {
            if (htmlDocPtr doc = parseSitemap(*bytes, codePage)) {
                walk.Outline(::xmlDocGetRootElement(doc), outline);
                ::xmlFreeDoc(doc);
            }
        }
    }
    KeywordList keywords;
    if (const std::string hhk = findTopFile(facts, system.indexFile, ".hhk"); !hhk.empty()) {
        if (const auto bytes = helper.Read(path, hhk, kMaxSitemapBytes, stop)) {
            if (htmlDocPtr doc = parseSitemap(*bytes, codePage)) {
                walk.Keywords(::xmlDocGetRootElement(doc), keywords);
                ::xmlFreeDoc(doc);
            }
        }
    }
    if (outline.builder().size() == 0 && keywords.size() == 0) throw EBookError(path, book_reason::NoContents());

    auto content = outline.Finish(keywords, kIndexCategory);
    content->caption = ChmTextToUtf8(system.title, codePage);
    content->baseUrl = baseUrl;
    std::optional<std::string> home;
    // The default topic is in the file's code page and must resolve inside the book; failing that,
    // the home page is index.htm under the base address.
    if (!system.defaultTopic.empty()) home = ResolveBookLink(ChmTextToUtf8(system.defaultTopic, codePage), "/");
    content->homeUrl = baseUrl + home.value_or("index.htm");
    // Links out of the book do not fail the load: the exception is stored beside the finished
    // content instead of being thrown.
    if (resolve.outside() > 0)
        content->outlineFailure = std::make_exception_ptr(EBookLinksOutside(path, resolve.outside()));
    return content;
}

std::vector<std::string> ChmReader::ListPages(const std::string& path, const std::string& baseUrl,
                                              const std::atomic<bool>* stop) {
    std::vector<std::string> pages;
    BookNames seen;
    for (const std::string& object : ChmHelperPool::Shared().ListPages(path, stop)) {
        // The name's own steps, kept inside the file as a link would be.
        const std::optional<std::string> inner = ResolveBookLink(object, "/");
        if (!inner || inner->empty()) continue;
        std::string address = baseUrl + *inner;
        // The set must see the address before push_back moves it away. Different object names can
        // resolve to one address; the first keeps its place.
        if (seen.insert(address).second) pages.push_back(std::move(address));
    }
    return pages;
}

std::optional<std::string> ChmReader::ObjectNameOf(const QUrl& address) {
    const std::optional<QString> inner = BookInnerPath(address);
    if (!inner) return std::nullopt;
    // The archive's own records are not pages.
    if (inner->startsWith(u'#') || inner->startsWith(u'$') || inner->contains(QLatin1String("::")))
        return std::nullopt;
    return "/" + inner->toStdString();
}

std::optional<BookPage> ChmReader::ReadPage(const QUrl& address, const BookArchives& archives,
                                            std::uint64_t limit) {
    const std::optional<std::string> file = archives.File(kScheme, address.host().toStdString());
    const std::optional<std::string> object = ObjectNameOf(address);
    if (!file || !object) return std::nullopt;
    const std::optional<std::string> bytes = ChmHelperPool::Shared().Read(*file, *object, limit);
    if (!bytes) return std::nullopt;
    QByteArray data(bytes->data(), qsizetype(bytes->size()));
    // The type is worked out from the name and the bytes, so this must come before data is moved
    // into the page.
    const QByteArray type = BookMimeTypeOf(QString::fromStdString(*object), data);
    return BookPage{std::move(data), type};
}

}  // namespace morvex
