/*
 * Streams a Devhelp XML book into an outline plus a list of keywords, without ever building the
 * whole document tree. The XML wrapper pulls bytes from the book file through a C callback and
 * hands back one node at a time, holding any failure until the next step can throw it. The root
 * element is read first, because its base decides where later links resolve. Loading then carries
 * on with the same reader from that point, and the caption, URLs and link report are filled in
 * once the outline is finished.
 */
#include "DevhelpReader.h"

#include <libxml/xmlreader.h>

#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "BookErrors.h"
#include "BookInput.h"
#include "BookPaths.h"
#include "BookOutline.h"

namespace morvex {

const char* const DevhelpReader::kKeywordCategory = "キーワード";

namespace {

// Exact, case-sensitive comparison; a null name matches nothing.
bool is(const xmlChar* name, const char* expected) {
    return name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

// libxml2's streaming reader over a BookFileInput; the first error of the
// parse or of the input is kept and thrown by next().
class DevhelpXml {
public:
    explicit DevhelpXml(const std::string& path) : input_(path, kMaxBookTextBytes) {
        PrepareXmlLibrary();
        reader_ = ::xmlReaderForIO(&DevhelpXml::read, nullptr, this, nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_COMPACT);
        // The destructor does not run when a constructor throws, but here there is no reader to
        // free and the members clean up themselves.
        if (reader_ == nullptr) throw std::bad_alloc();
        ::xmlTextReaderSetStructuredErrorHandler(reader_, &DevhelpXml::error, this);
    }
    // Runs before the members are destroyed, so the input that the callback reads from outlives
    // the reader.
    ~DevhelpXml() { ::xmlFreeTextReader(reader_); }
    // libxml2 holds `this` as the context of both callbacks, so the object must stay at its
    // address.
    DevhelpXml(const DevhelpXml&) = delete;
    DevhelpXml& operator=(const DevhelpXml&) = delete;

    // The next node; false at the end of the document.
    bool next() {
        const int result = ::xmlTextReaderRead(reader_);
        // Checked before the parser's result: a failed read also makes the parse fail, and the
        // input's own exception tells the real cause.
        if (inputFailure_) std::rethrow_exception(inputFailure_);
        if (result < 0 || !message_.empty()) {
            throw EBookError(input_.path(),
                             book_reason::BadXml(line_, message_.empty() ? "?" : message_));
        }
        return result == 1;
    }
    int type() const { return ::xmlTextReaderNodeType(reader_); }
    const xmlChar* name() const { return ::xmlTextReaderConstLocalName(reader_); }
    // True for `<sub/>` but not for `<sub></sub>`. Ask it while the reader stands on the element,
    // which attributes() restores when it is done.
    bool empty() const { return ::xmlTextReaderIsEmptyElement(reader_) == 1; }

    // Calls f(name, value) for each attribute of the current element.
    template <typename F>
    void attributes(F&& f) {
        if (::xmlTextReaderMoveToFirstAttribute(reader_) != 1) return;
        do {
            // The reader lists namespace declarations among the attributes:
            // xmlns:link="..." is no link.
            if (::xmlTextReaderIsNamespaceDecl(reader_) == 1) continue;
            // The reader owns this string and may reuse it on the next move, so the callback must
            // copy what it wants to keep.
            const xmlChar* value = ::xmlTextReaderConstValue(reader_);
            f(::xmlTextReaderConstLocalName(reader_),
              value != nullptr ? reinterpret_cast<const char*>(value) : "");
        } while (::xmlTextReaderMoveToNextAttribute(reader_) == 1);
        ::xmlTextReaderMoveToElement(reader_);
    }
    const std::string& path() const { return input_.path(); }
    // The file's size when it is not compressed, else 0.
    std::uint64_t plainSize() const { return input_.compressed() ? 0 : input_.size(); }

private:
    static int read(void* context, char* buffer, int size) {
        auto* self = static_cast<DevhelpXml*>(context);
        // An exception must not unwind through libxml2's C frames. It is parked here, -1 stops the
        // parse, and next() rethrows it.
        try {
            return static_cast<int>(self->input_.Read(buffer, static_cast<std::size_t>(size)));
        } catch (...) {
            self->inputFailure_ = std::current_exception();
            return -1;
        }
    }
    static void error(void* context, xmlErrorPtr failure) {
        auto* self = static_cast<DevhelpXml*>(context);
        // Warnings do not fail the book, and later errors are often only consequences of the
        // first.
        if (failure == nullptr || failure->level < XML_ERR_ERROR || !self->message_.empty()) return;
        self->line_ = failure->line;
        self->message_ = failure->message != nullptr ? failure->message : "?";
        while (!self->message_.empty() && (self->message_.back() == '\n' || self->message_.back() == ' '))
            self->message_.pop_back();
    }

    QuietXmlErrors quiet_;
    BookFileInput input_;
    xmlTextReaderPtr reader_ = nullptr;
    std::exception_ptr inputFailure_;
    std::string message_;
    long line_ = 0;
};

// The root element, checked, with the folder its links resolve in.
DevhelpHead readHead(DevhelpXml& xml) {
    // Steps over whatever precedes the root, such as comments or a doctype, and leaves the reader
    // on the root so that the caller can go on into its children.
    while (xml.next()) {
        if (xml.type() != XML_READER_TYPE_ELEMENT) continue;
        if (!is(xml.name(), "book")) throw EBookError(xml.path(), book_reason::NotDevhelp());
        DevhelpHead head;
        xml.attributes([&head](const xmlChar* name, const char* value) {
            if (is(name, "title")) head.title = value;
            else if (is(name, "name")) head.name = value;
            else if (is(name, "base")) head.base = value;
            else if (is(name, "link")) head.link = value;
            else if (is(name, "language")) head.language = value;
        });
        const std::string bookFolder = FolderOf(xml.path());
        std::string base = head.base;
        if (base.rfind("file://", 0) == 0) base.erase(0, 7);
        if (base.empty()) head.root = NormalFolder(bookFolder);
        else if (base[0] == '/') head.root = NormalFolder(base);
        else head.root = NormalFolder(bookFolder + base);
        return head;
    }
    throw EBookError(xml.path(), book_reason::NotDevhelp());
}

}  // namespace

DevhelpHead DevhelpReader::ReadHead(const std::string& path) {
    DevhelpXml xml(path);
    return readHead(xml);
}

std::unique_ptr<SiteContent> DevhelpReader::Load(const std::string& path, BookFolderCache* folders) {
    DevhelpXml xml(path);
    const DevhelpHead head = readHead(xml);
    // The pages are files under the root: a link must lead there on disk too.
    BookLinkResolver resolve(head.root, true, folders);
    // Open() and Close() must pair up, as the open entries give the nesting. The reservation below
    // is skipped for a compressed file, whose plain size is given as 0; a plain file of 960,000
    // bytes reserves 10,000 nodes.
    BookOutline outline;
    // About a hundred bytes of XML make a node; room for them all at once.
    if (const std::uint64_t bytes = xml.plainSize(); bytes > 0)
        outline.builder().Reserve(std::size_t(bytes / 96), std::size_t(bytes / 2));
    // The keywords wait until the end: a <sub> may still come after them, and
    // the chapters go before the category of keywords.
    KeywordList keywords;
    std::string name;
    std::string link;
    std::string kindText;
    while (xml.next()) {
        const int type = xml.type();
        if (type == XML_READER_TYPE_ELEMENT) {
            const xmlChar* element = xml.name();
            const bool sub = is(element, "sub");
            if (!sub && !is(element, "keyword") && !is(element, "function")) continue;
            // The strings are shared by all rounds of the loop; an attribute missing here would
            // otherwise keep the value of an earlier element.
            name.clear();
            link.clear();
            kindText.clear();
            xml.attributes([&](const xmlChar* attribute, const char* value) {
                if (is(attribute, "name")) name = value;
                else if (is(attribute, "link")) link = value;
                else if (is(attribute, "type")) kindText = value;
            });
            // Stays unset both for an absent link and for one the resolver refuses. A <sub> is
            // still opened then, so its children keep their place, while a keyword with nowhere to
            // lead is dropped.
            std::optional<std::string> target;
            if (!link.empty()) target = resolve(link);
            if (sub) {
                outline.Open(name, target, EntryKind::Section);
                // The reader reports no end element for `<sub/>`, so it is closed here; otherwise
                // the following siblings would become its children.
                if (xml.empty()) outline.Close();
            } else if (target) {
                keywords.Add(name, *target, EntryKindOf(kindText));
            }
        } else if (type == XML_READER_TYPE_END_ELEMENT && is(xml.name(), "sub")) {
            outline.Close();
        }
    }
    // No home link and a refused one end alike: the home URL is then the base URL itself.
    std::optional<std::string> home = head.link.empty() ? std::optional<std::string>("") : resolve(head.link);
    const std::string baseUrl = FileFolderUrl(head.root);
    auto content = outline.Finish(keywords, kKeywordCategory);
    content->caption = !head.title.empty() ? head.title : head.name;
    content->searchKeyHint = !head.name.empty() ? head.name : head.language;
    content->baseUrl = baseUrl;
    content->homeUrl = baseUrl + home.value_or("");
    if (resolve.outside() > 0)
        content->outlineFailure = std::make_exception_ptr(EBookLinksOutside(path, resolve.outside()));
    return content;
}

}  // namespace morvex
