/*
 * Supplies pages inside books to the full-text index, finding the book's format by the address's
 * scheme and leaving file lookup to that scheme and page reading to BookPageReader. An address it
 * cannot serve gives an empty optional.
 */
#include "BookPageSource.h"

#include <limits>

#include "BookFormats.h"

namespace morvex {

// archives_ must be declared before reader_: it copies the pointer before the parameter is moved
// from.
BookPageSource::BookPageSource(std::shared_ptr<const BookArchives> archives)
    : archives_(archives), reader_(std::move(archives)) {}

bool BookPageSource::Handles(const QUrl& address) const {
    const BookFormatRow* format = BookFormatOfScheme(address.scheme().toStdString());
    return format != nullptr && format->scheme->fullText;
}

std::optional<PageStamp> BookPageSource::Stamp(const QUrl& address) const {
    const BookFormatRow* format = BookFormatOfScheme(address.scheme().toStdString());
    if (format == nullptr) return std::nullopt;
    const std::optional<std::string> file = format->scheme->file(address, *archives_);
    if (!file) return std::nullopt;
    // The book's file stamps each of its pages: a page changes only with it.
    return PageStamp::OfFile(file->c_str(), std::numeric_limits<std::int64_t>::max());
}

std::optional<QByteArray> BookPageSource::Read(const QUrl& address) const {
    std::optional<BookPage> page = reader_.Read(address, kMaxIndexedBytes);
    // A prefix test, so that a type with a charset after it also passes.
    if (!page || !page->mimeType.startsWith("text/html")) return std::nullopt;
    return std::move(page->data);
}

}  // namespace morvex
