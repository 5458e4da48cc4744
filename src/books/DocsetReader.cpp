#include "DocsetReader.h"

#include <libxml/parser.h>
#include <sys/stat.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstring>

#include "BookDatabase.h"
#include "BookErrors.h"
#include "BookInput.h"
#include "BookPaths.h"
#include "BookOutline.h"

namespace morvex {
namespace {

constexpr std::uint64_t kMaxPlistBytes = 4u << 20;

bool named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string textOf(const xmlNode* node) {
    xmlChar* text = ::xmlNodeGetContent(node);
    std::string value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    ::xmlFree(text);
    return value;
}

const xmlNode* nextElement(const xmlNode* node) {
    while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

// The string values of the top dictionary of an XML property list. A binary
// one, or none at all, gives nothing: the caller falls back on the name.
void readPlist(const std::string& path, DocsetHead& head) {
    std::string bytes;
    try {
        bytes = ReadBookFile(path, kMaxPlistBytes);
    } catch (const EBookError&) {
        return;
    }
    PrepareXmlLibrary();
    QuietXmlErrors quiet;
    xmlDoc* doc = ::xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return;
    const xmlNode* root = ::xmlDocGetRootElement(doc);
    const xmlNode* dict = named(root, "plist") ? nextElement(root->children) : nullptr;
    if (named(dict, "dict")) {
        for (const xmlNode* key = nextElement(dict->children); key != nullptr;) {
            const xmlNode* value = nextElement(key->next);
            if (named(key, "key") && named(value, "string")) {
                const std::string name = textOf(key);
                if (name == "CFBundleName") head.caption = textOf(value);
                else if (name == "dashIndexFilePath") head.indexPage = textOf(value);
                else if (name == "DocSetPlatformFamily") head.platformFamily = textOf(value);
            }
            key = value != nullptr ? nextElement(value->next) : nullptr;
        }
    }
    ::xmlFreeDoc(doc);
}

}  // namespace

std::string DocsetReader::StripDashEntryTags(std::string path) {
    // Found first and taken out at once: a path of many tags costs no more
    // than its length.
    std::size_t start = 0;
    while (path.compare(start, 12, "<dash_entry_") == 0) {
        const std::size_t end = path.find('>', start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    path.erase(0, start);
    return path;
}

std::string DocsetReader::EntryLink(std::string path, std::string_view anchor) {
    std::string link = StripDashEntryTags(std::move(path));
    if (!anchor.empty()) {
        link += '#';
        link += anchor;
    }
    return link;
}

DocsetHead DocsetReader::ReadHead(const std::string& folder) {
    const std::string root = NormalFolder(folder);
    DocsetHead head;
    head.documents = root + "Contents/Resources/Documents/";
    head.index = root + "Contents/Resources/docSet.dsidx";
    try {
        CheckBookFile(head.index, std::numeric_limits<std::uint64_t>::max());
    } catch (const EBookError&) {
        throw EBookError(folder, book_reason::NoDocsetIndex());
    }
    // The pages are the files under Documents/; a link there that leads out
    // of the docset would make another folder's files its pages.
    struct stat info {};
    if (::lstat(head.documents.c_str(), &info) == 0 && !RealPathIsInside(head.documents, root))
        throw EBookError(folder, book_reason::LeadsOutside("Contents/Resources/Documents"));
    readPlist(root + "Contents/Info.plist", head);
    return head;
}

namespace {

// The index's rows as (name, type, path, anchor), sorted by type and name:
// from the searchIndex table, or from the Core Data tables when there is no
// such table (Zeal makes a view named searchIndex over them, which is not
// read: a view is the book's query, not its data).
std::unique_ptr<BookQuery> entriesOf(BookDatabase& index) {
    const std::string searchIndex = index.TableType("searchIndex");
    if (searchIndex == "table") {
        return std::make_unique<BookQuery>(
            index,
            "SELECT name, type, path, '' FROM searchIndex "
            "ORDER BY type COLLATE NOCASE, type, name COLLATE NOCASE, rowid");
    }
    if (!searchIndex.empty() && index.TableType("ZTOKEN").empty())
        index.Fail(book_reason::NotAPlainTable("searchIndex", searchIndex));
    index.RequireTables({"ZTOKEN", "ZTOKENMETAINFORMATION", "ZFILEPATH", "ZTOKENTYPE"});
    return std::make_unique<BookQuery>(
        index,
        "SELECT ztokenname, ztypename, zpath, zanchor FROM ztoken "
        "JOIN ztokenmetainformation ON ztoken.zmetainformation = ztokenmetainformation.z_pk "
        "JOIN zfilepath ON ztokenmetainformation.zfile = zfilepath.z_pk "
        "JOIN ztokentype ON ztoken.ztokentype = ztokentype.z_pk "
        "ORDER BY ztypename COLLATE NOCASE, ztypename, ztokenname COLLATE NOCASE, ztoken.z_pk");
}

}  // namespace

std::unique_ptr<SiteContent> DocsetReader::Load(const std::string& folder, const std::atomic<bool>* stop,
                                                 BookFolderCache* folders) {
    const DocsetHead head = ReadHead(folder);
    BookDatabase index(head.index, folder, book_reason::DocsetIndexUnreadable(), stop);
    const std::unique_ptr<BookQuery> query = entriesOf(index);

    BookLinkResolver resolve(head.documents, true, folders);
    BookOutline outline;
    std::string type;
    bool first = true;
    while (query->Next()) {
        const std::string rowType = query->Text(1);
        const std::optional<std::string> path = resolve(EntryLink(query->Text(2), query->Text(3)));
        if (!path) continue;
        if (first || rowType != type) {
            while (outline.openCount() > 0) outline.Close();
            outline.Open(rowType.empty() ? "その他" : rowType, std::nullopt);
            type = rowType;
            first = false;
        }
        outline.Open(query->Text(0), path, EntryKindOf(rowType));
        outline.Close();
    }

    auto content = outline.Finish({}, {});
    const std::string baseUrl = FileFolderUrl(head.documents);
    content->caption = head.caption;
    content->searchKeyHint = head.platformFamily;
    content->baseUrl = baseUrl;
    std::optional<std::string> home = resolve.Uncounted(head.indexPage.empty() ? "index.html" : head.indexPage);
    content->homeUrl = baseUrl + home.value_or("index.html");
    if (resolve.outside() > 0)
        content->outlineFailure = std::make_exception_ptr(EBookLinksOutside(folder, resolve.outside()));
    return content;
}

}  // namespace morvex
