#include "PageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace morvex {
namespace {

constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | HTML_PARSE_COMPACT;

// What the walk needs to know of an element, found once per element from
// its name: a table looked up by halves instead of a string compared with
// each of some sixty names, which was a tenth of a first index's parsing.
enum ElementFlag : unsigned {
    kInline = 1,         // its text runs on with the text around it
    kHeading = 2,        // h1-h6
    kSkipped = 4,        // never read: scripts, navigation, controls
    kTitle = 8,
    kContent = 16,       // main, article: inside it, header and footer are content
    kHeaderFooter = 32,  // chrome outside the content
    kHead = 64,          // read for its title
    kNeverChrome = 128,  // the page as a whole may be marked as having a navigation bar
};

struct Element {
    const char* name;
    unsigned flags;
};

// Sorted by name (strcmp order).
constexpr Element kElements[] = {
    {"a", kInline},         {"abbr", kInline},     {"article", kContent | kNeverChrome},
    {"aside", kSkipped},    {"b", kInline},        {"bdi", kInline},
    {"bdo", kInline},       {"big", kInline},      {"body", kNeverChrome},
    {"button", kSkipped},   {"canvas", kSkipped},  {"cite", kInline},
    {"code", kInline},      {"data", kInline},     {"datalist", kSkipped},
    {"del", kInline},       {"dfn", kInline},      {"em", kInline},
    {"embed", kSkipped},    {"font", kInline},     {"footer", kHeaderFooter},
    {"h1", kHeading},       {"h2", kHeading},      {"h3", kHeading},
    {"h4", kHeading},       {"h5", kHeading},      {"h6", kHeading},
    {"head", kHead},        {"header", kHeaderFooter}, {"html", kNeverChrome},
    {"i", kInline},         {"iframe", kSkipped},  {"ins", kInline},
    {"kbd", kInline},       {"label", kInline},    {"main", kContent | kNeverChrome},
    {"mark", kInline},      {"nav", kSkipped},     {"noscript", kSkipped},
    {"object", kSkipped},   {"q", kInline},        {"rp", kInline},
    {"rt", kInline},        {"ruby", kInline},     {"s", kInline},
    {"samp", kInline},      {"script", kSkipped},  {"select", kSkipped},
    {"small", kInline},     {"span", kInline},     {"strike", kInline},
    {"strong", kInline},    {"style", kSkipped},   {"sub", kInline},
    {"sup", kInline},       {"svg", kSkipped},     {"template", kSkipped},
    {"time", kInline},      {"title", kTitle},     {"tt", kInline},
    {"u", kInline},         {"var", kInline},      {"wbr", kInline},
};

constexpr bool Sorted() {
    for (std::size_t i = 1; i < std::size(kElements); ++i) {
        if (std::string_view(kElements[i - 1].name) >= std::string_view(kElements[i].name)) return false;
    }
    return true;
}
static_assert(Sorted(), "kElements is looked up by halves");

unsigned FlagsOf(const xmlNode* node) {
    if (!node->name) return 0;
    const char* name = reinterpret_cast<const char*>(node->name);
    const Element* found = std::lower_bound(std::begin(kElements), std::end(kElements), name,
                                            [](const Element& e, const char* n) { return std::strcmp(e.name, n) < 0; });
    return found != std::end(kElements) && std::strcmp(found->name, name) == 0 ? found->flags : 0;
}

// The attributes the walk looks at, read in one pass over the element's
// attributes without copying them (an HTML attribute's value is one text
// node).
struct Attributes {
    std::string role, style, classes, id;

    explicit Attributes(const xmlNode* node) {
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            const char* name = reinterpret_cast<const char*>(attribute->name);
            std::string* value = nullptr;
            if (std::strcmp(name, "role") == 0) value = &role;
            else if (std::strcmp(name, "style") == 0) value = &style;
            else if (std::strcmp(name, "class") == 0) value = &classes;
            else if (std::strcmp(name, "id") == 0) value = &id;
            if (!value) continue;
            const xmlNode* text = attribute->children;
            if (text && !text->next && text->type == XML_TEXT_NODE && text->content) {
                *value = reinterpret_cast<const char*>(text->content);
            } else if (xmlChar* whole = xmlNodeListGetString(node->doc, attribute->children, 1)) {
                *value = reinterpret_cast<const char*>(whole);
                xmlFree(whole);
            }
        }
    }
};

// Class and id words that name the chrome around a page's content.
bool NamesChrome(const std::string& words) {
    static const char* const chrome[] = {
        "nav",     "navbar",  "navigation", "navbox", "sidebar", "breadcrumb", "breadcrumbs",
        "footer",  "printfooter", "catlinks", "menu", "menubar", "toc", "banner", "toolbar",
        "skiplink"};
    std::string word;
    for (std::size_t i = 0; i <= words.size(); ++i) {
        const char c = i < words.size() ? words[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            word += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            continue;
        }
        for (const char* name : chrome) {
            if (word == name) return true;
        }
        word.clear();
    }
    return false;
}

class Walker {
public:
    std::string title, headings, body;

    // Every node below `root` in document order, without recursion: a page
    // nested thousands deep must not run out of stack.
    void walk(xmlNode* root) {
        xmlNode* node = root;
        while (node) {
            const bool descend = enter(node);
            if (descend && node->children) {
                node = node->children;
                continue;
            }
            if (descend) leave(node);
            while (node != root && !node->next) {
                node = node->parent;
                leave(node);
            }
            if (node == root) return;
            node = node->next;
        }
    }

private:
    // Returns whether the node's children are to be read.
    bool enter(xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            append(target(), reinterpret_cast<const char*>(node->content));
            return false;
        }
        if (node->type != XML_ELEMENT_NODE) return false;
        const unsigned flags = FlagsOf(node);
        if (skipped(node, flags)) return false;
        if (flags & kContent) ++content_;
        if (flags & kTitle) ++inTitle_;
        if (flags & kHeading) ++inHeading_;
        if (!(flags & kInline)) space(target());
        return true;
    }

    // For an element whose children were read.
    void leave(xmlNode* node) {
        const unsigned flags = FlagsOf(node);
        if (flags & kContent) --content_;
        if (flags & kTitle) {
            --inTitle_;
            titleDone_ = !title.empty();
        }
        if (flags & kHeading) {
            --inHeading_;
            if (!headings.empty() && headings.back() != '\n') {
                if (headings.back() == ' ') headings.pop_back();
                headings += '\n';
            }
        }
        if (!(flags & kInline)) space(target());
    }

    bool skipped(const xmlNode* node, unsigned flags) const {
        if (flags & kSkipped) return true;
        if (flags & kHead) return false;  // its title is wanted
        if (content_ == 0 && (flags & kHeaderFooter)) return true;
        if (!node->properties) return false;
        Attributes attributes(node);
        const std::string& role = attributes.role;
        if (role == "navigation" || role == "banner" || role == "contentinfo" || role == "search" ||
            role == "menu" || role == "menubar" || role == "toolbar")
            return true;
        std::string& style = attributes.style;
        style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
        if (style.find("display:none") != std::string::npos) return true;
        // The page as a whole may be marked as having a navigation bar; only
        // the parts inside it are chrome.
        if (flags & kNeverChrome) return false;
        return NamesChrome(attributes.classes) || NamesChrome(attributes.id);
    }

    std::string& target() {
        if (inTitle_ > 0) return titleDone_ ? scratch_ : title;
        if (inHeading_ > 0) return headings;
        return body;
    }

    static void space(std::string& out) {
        if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    }

    static void append(std::string& out, const char* text) {
        if (!text) return;
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                space(out);
            } else {
                out += c;
            }
        }
    }

    int content_ = 0;
    int inTitle_ = 0;
    int inHeading_ = 0;
    bool titleDone_ = false;
    std::string scratch_;  // a second title's text, which is not kept
};

bool IsUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);  // decoding happens only when it is taken
    return !utf8.hasError();
}

QString Finish(const std::string& utf8) {
    return QString::fromUtf8(utf8).normalized(QString::NormalizationForm_KC).simplified();
}

QString FinishLines(const std::string& utf8) {
    QStringList lines = QString::fromUtf8(utf8).normalized(QString::NormalizationForm_KC).split(u'\n');
    for (QString& line : lines) line = line.simplified();
    lines.removeAll(QString());
    return lines.join(u'\n');
}

void Quiet(void*, const char*, ...) {}

}  // namespace

PageText ExtractPageText(const QByteArray& html) {
    PageText text;
    if (html.isEmpty()) return text;
    // Whatever is wrong with a page is no news to the user; libxml2 keeps
    // its error handler per thread.
    xmlSetGenericErrorFunc(nullptr, Quiet);
    htmlDocPtr doc = htmlReadMemory(html.constData(), int(html.size()), nullptr, nullptr, kParseOptions);
    // No declared encoding and not UTF-8: what pages in Japanese were saved
    // as before UTF-8.
    if (doc && !doc->encoding && !IsUtf8(html)) {
        xmlFreeDoc(doc);
        doc = htmlReadMemory(html.constData(), int(html.size()), nullptr, "CP932", kParseOptions);
    }
    if (!doc) return text;
    Walker walker;
    for (xmlNode* node = doc->children; node; node = node->next) walker.walk(node);
    xmlFreeDoc(doc);
    text.title = Finish(walker.title);
    text.headings = FinishLines(walker.headings);
    text.body = Finish(walker.body);
    if (text.title.isEmpty()) text.title = text.headings.section(u'\n', 0, 0);
    return text;
}

}  // namespace morvex
