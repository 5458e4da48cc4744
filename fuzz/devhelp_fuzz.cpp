// A Devhelp book file of any contents, read the way the catalog and the
// window read it: DevhelpReader::ReadHead for the caption, Load when the book
// is chosen.
//
// The input's first byte says how the file is stored: bit 0 set, gzipped
// (the reader tells by the content, not the name); the rest is the file.
//
// Checked against a model built from libxml2's document tree, apart from the
// reader's streaming walk:
// - a file that is not well-formed XML, or whose root element is not <book>,
//   is a clean EBookError that names the file (ReadHead, which stops at the
//   root, fails the same way or reads the head alone); nothing else is thrown;
// - otherwise the caption is the title (or the name), the base address is the
//   folder that base="..." names (else the file's folder) and the home page the
//   link under it;
// - the outline is the tree of the <sub> elements in document order, a <sub>
//   without a link (or whose link was refused) shown only when something below
//   it is, then one category "キーワード" with every <keyword> and <function>
//   in file order; the tree is in pre-order with valid parents and depths, and
//   the entry table holds exactly the entry nodes with their paths;
// - every path is clean and the address the window makes of it stays in the
//   book's folder; links refused are counted, once, in the outline failure.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookErrors.h"
#include "BookFuzzSupport.h"
#include "BookPaths.h"
#include "DevhelpReader.h"

namespace {

// --- The model, from the document tree --------------------------------------

struct Sub {
    std::string name;
    std::optional<std::string> target;
    std::vector<Sub> children;
};

struct Keyword {
    std::string name;
    std::string path;
};

struct Book {
    bool wellFormed = false;
    bool isBook = false;
    std::string title, name, base, link;
    std::vector<Sub> subs;
    std::vector<Keyword> keywords;
    std::size_t refused = 0;
};

bool Named(const xmlNode* node, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The attributes of an element, the last of a name winning.
void Attributes(const xmlNode* element, const char* first, std::string& firstValue, const char* second,
                std::string& secondValue) {
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        xmlChar* value = ::xmlNodeListGetString(element->doc, a->children, 1);
        const std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        ::xmlFree(value);
        if (Named(reinterpret_cast<const xmlNode*>(a), first)) firstValue = text;
        else if (second != nullptr && Named(reinterpret_cast<const xmlNode*>(a), second)) secondValue = text;
    }
}

class Walker {
public:
    Walker(Book& book, std::string root) : book_(book), root_(std::move(root)) {}

    void walk(const xmlNode* parent, std::vector<Sub>& into) {
        for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            if (Named(node, "sub")) {
                Sub sub;
                std::string link;
                Attributes(node, "name", sub.name, "link", link);
                sub.target = resolve(link);
                walk(node, sub.children);
                into.push_back(std::move(sub));
            } else if (Named(node, "keyword") || Named(node, "function")) {
                Keyword keyword;
                std::string link;
                Attributes(node, "name", keyword.name, "link", link);
                if (const std::optional<std::string> path = resolve(link)) {
                    keyword.path = *path;
                    book_.keywords.push_back(std::move(keyword));
                }
                walk(node, into);
            } else {
                walk(node, into);
            }
        }
    }

    // Nothing for an empty link (a folder), which is no refusal.
    std::optional<std::string> resolve(const std::string& link) {
        if (link.empty()) return std::nullopt;
        std::optional<std::string> path = morvex::ResolveBookLink(link, root_);
        if (!path) ++book_.refused;
        return path;
    }

private:
    Book& book_;
    std::string root_;
};

void KeepFirstError(void* context, xmlErrorPtr error) {
    if (error != nullptr && error->level >= XML_ERR_ERROR) *static_cast<bool*>(context) = true;
}

std::string RootOf(const std::string& base, const std::string& bookFolder) {
    std::string folder = base.starts_with("file://") ? base.substr(7) : base;
    if (folder.empty()) return morvex::NormalFolder(bookFolder);
    if (folder[0] == '/') return morvex::NormalFolder(folder);
    return morvex::NormalFolder(bookFolder + folder);
}

Book ModelBook(std::string_view bytes, const std::string& bookFolder, std::string* root) {
    Book book;
    // Parsed in one push, as the reader's parser is fed (a memory parse
    // takes a NUL after the root element for the end of the file).
    bool failed = false;
    ::xmlSetStructuredErrorFunc(&failed, KeepFirstError);
    xmlParserCtxt* parser = ::xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    FUZZ_CHECK(parser != nullptr);
    ::xmlCtxtUseOptions(parser, XML_PARSE_NONET);
    ::xmlParseChunk(parser, bytes.data(), static_cast<int>(bytes.size()), 0);
    ::xmlParseChunk(parser, nullptr, 0, 1);
    xmlDoc* doc = parser->myDoc;
    book.wellFormed = doc != nullptr && parser->wellFormed && !failed;
    ::xmlFreeParserCtxt(parser);
    ::xmlSetStructuredErrorFunc(nullptr, nullptr);
    const xmlNode* top = doc != nullptr ? ::xmlDocGetRootElement(doc) : nullptr;
    book.isBook = top != nullptr && Named(top, "book");
    if (book.wellFormed && book.isBook) {
        Attributes(top, "title", book.title, "name", book.name);
        Attributes(top, "base", book.base, "link", book.link);
        *root = RootOf(book.base, bookFolder);
        Walker walker(book, *root);
        walker.walk(top, book.subs);
        // The home page is resolved like any link and counted when refused.
        walker.resolve(book.link);
    }
    ::xmlFreeDoc(doc);
    return book;
}

// --- What the outline must show ---------------------------------------------

struct Line {
    std::size_t depth;
    std::string text;
    std::optional<std::string> path;  // an entry's
};

// A folder appears only when something below it does.
bool Shown(const Sub& sub) {
    if (sub.target) return true;
    for (const Sub& child : sub.children) {
        if (Shown(child)) return true;
    }
    return false;
}

void Lines(const std::vector<Sub>& subs, std::size_t depth, std::vector<Line>& lines) {
    for (const Sub& sub : subs) {
        if (!Shown(sub)) continue;
        lines.push_back({depth, sub.name, sub.target});
        Lines(sub.children, depth + 1, lines);
    }
}

void CheckContent(const morvex::SiteContent& content, const Book& book, const std::string& root,
                  const std::string& path) {
    FUZZ_CHECK(!content.hasHeaderLine);
    FUZZ_CHECK(content.caption == (book.title.empty() ? book.name : book.title));
    FUZZ_CHECK(content.baseUrl == morvex::FileFolderUrl(root));
    FUZZ_CHECK(content.homeUrl.starts_with(content.baseUrl));
    const std::string home = content.homeUrl.substr(content.baseUrl.size());
    FUZZ_CHECK(home == (book.link.empty() ? "" : morvex::ResolveBookLink(book.link, root).value_or("")));

    std::vector<Line> lines;
    Lines(book.subs, 0, lines);
    if (!book.keywords.empty()) {
        lines.push_back({0, morvex::DevhelpReader::kKeywordCategory, std::nullopt});
        for (const Keyword& keyword : book.keywords) lines.push_back({1, keyword.name, keyword.path});
    }

    const morvex::Outline& outline = content.outline;
    FUZZ_CHECK(outline.size() == lines.size());
    std::vector<morvex::NodeId> ancestors;  // of the node in hand, by depth
    std::size_t entry = 0;
    morvex::NodeId node = outline.first();
    for (std::size_t i = 0; i < lines.size(); ++i, node = outline.next(node)) {
        const Line& line = lines[i];
        FUZZ_CHECK(node == i);
        FUZZ_CHECK(outline.depth(node) == line.depth);
        FUZZ_CHECK(line.depth <= ancestors.size());
        ancestors.resize(line.depth);
        FUZZ_CHECK(outline.parent(node) == (line.depth == 0 ? morvex::kNoNode : ancestors.back()));
        ancestors.push_back(node);
        FUZZ_CHECK(outline.text(node) == line.text);
        FUZZ_CHECK(outline.imageIndex(node) == (line.path ? 1 : 0));
        if (!line.path) continue;
        FUZZ_CHECK(entry < content.entries.size());
        FUZZ_CHECK(content.entries.node(entry) == node);
        FUZZ_CHECK(content.entries.name(entry) == line.text);
        FUZZ_CHECK(content.entries.path(entry) == *line.path);
        FUZZ_CHECK(fuzz::IsCleanPath(*line.path));
        FUZZ_CHECK(fuzz::StaysInside(content.baseUrl, *line.path));
        ++entry;
    }
    FUZZ_CHECK(node == morvex::kNoNode);
    FUZZ_CHECK(entry == content.entries.size());

    FUZZ_CHECK(static_cast<bool>(content.outlineFailure) == (book.refused > 0));
    if (content.outlineFailure) {
        try {
            std::rethrow_exception(content.outlineFailure);
        } catch (const morvex::EBookLinksOutside& failure) {
            FUZZ_CHECK(failure.count() == book.refused);
            FUZZ_CHECK(failure.quoted() == path);
        }
    }
}

void CheckError(const morvex::EBookError& error, const std::string& path) {
    FUZZ_CHECK(error.path() == path);
    FUZZ_CHECK(std::string(error.what()).find(path) != std::string::npos);
    FUZZ_CHECK(!error.reason().empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile file("book.devhelp2");
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::WriteFile(file.path, (data[0] & 1) ? fuzz::Gzip(text) : std::string(text));

    std::string root;
    const Book book = ModelBook(text, file.folder, &root);
    std::unique_ptr<morvex::SiteContent> content;
    try {
        content = morvex::DevhelpReader::Load(file.path);
    } catch (const morvex::EBookError& error) {
        CheckError(error, file.path);
        FUZZ_CHECK(!book.wellFormed || !book.isBook);
        try {
            const morvex::DevhelpHead head = morvex::DevhelpReader::ReadHead(file.path);
            FUZZ_CHECK(book.isBook || !book.wellFormed);
            (void)head;
        } catch (const morvex::EBookError& headError) {
            CheckError(headError, file.path);
        }
        return 0;
    }
    FUZZ_CHECK(book.wellFormed && book.isBook);
    CheckContent(*content, book, root, file.path);

    const morvex::DevhelpHead head = morvex::DevhelpReader::ReadHead(file.path);
    FUZZ_CHECK(head.title == book.title && head.name == book.name);
    FUZZ_CHECK(head.base == book.base && head.link == book.link);
    FUZZ_CHECK(head.root == root);
    return 0;
}
