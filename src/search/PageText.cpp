#include "PageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <string>

namespace morvex {
namespace {

constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | HTML_PARSE_COMPACT;

bool NameIs(const xmlNode* node, const char* name) {
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool NameIn(const xmlNode* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (NameIs(node, name)) return true;
    }
    return false;
}

// Elements whose text runs on with the text around it; every other element
// is a block that keeps its words apart from its neighbours'.
bool IsInline(const xmlNode* node) {
    return NameIn(node, {"a", "abbr", "b", "bdi", "bdo", "big", "cite", "code", "data", "dfn", "em",
                         "font", "i", "kbd", "mark", "q", "s", "samp", "small", "span", "strike",
                         "strong", "sub", "sup", "time", "tt", "u", "var", "wbr", "ruby", "rt", "rp",
                         "label", "del", "ins"});
}

bool IsHeading(const xmlNode* node) {
    return NameIn(node, {"h1", "h2", "h3", "h4", "h5", "h6"});
}

std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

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
        if (skipped(node)) return false;
        if (NameIs(node, "main") || NameIs(node, "article")) ++content_;
        if (NameIs(node, "title")) ++inTitle_;
        if (IsHeading(node)) ++inHeading_;
        if (!IsInline(node)) space(target());
        return true;
    }

    // For an element whose children were read.
    void leave(xmlNode* node) {
        if (NameIs(node, "main") || NameIs(node, "article")) --content_;
        if (NameIs(node, "title")) {
            --inTitle_;
            titleDone_ = !title.empty();
        }
        if (IsHeading(node)) {
            --inHeading_;
            if (!headings.empty() && headings.back() != '\n') {
                if (headings.back() == ' ') headings.pop_back();
                headings += '\n';
            }
        }
        if (!IsInline(node)) space(target());
    }

    bool skipped(const xmlNode* node) const {
        if (NameIn(node, {"script", "style", "noscript", "template", "nav", "aside", "iframe",
                          "object", "embed", "svg", "canvas", "button", "select", "datalist"}))
            return true;
        if (NameIs(node, "head")) return false;  // its title is wanted
        if (content_ == 0 && (NameIs(node, "header") || NameIs(node, "footer"))) return true;
        const std::string role = Attribute(node, "role");
        if (role == "navigation" || role == "banner" || role == "contentinfo" || role == "search" ||
            role == "menu" || role == "menubar" || role == "toolbar")
            return true;
        std::string style = Attribute(node, "style");
        style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
        if (style.find("display:none") != std::string::npos) return true;
        // The page as a whole may be marked as having a navigation bar; only
        // the parts inside it are chrome.
        if (NameIn(node, {"html", "body", "main", "article"})) return false;
        return NamesChrome(Attribute(node, "class")) || NamesChrome(Attribute(node, "id"));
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
