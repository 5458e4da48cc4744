#include "BookPageSource.h"

#include <QFileInfo>

#include "BookFormats.h"

namespace morvex {

BookPageSource::BookPageSource(std::shared_ptr<const BookArchives> archives)
    : archives_(archives), reader_(std::move(archives)) {}

bool BookPageSource::Handles(const QUrl& address) const {
    return BookPageReader::IsBookScheme(address.scheme());
}

std::optional<PageStamp> BookPageSource::Stamp(const QUrl& address) const {
    const BookFormatRow* format = BookFormatOfScheme(address.scheme().toStdString());
    if (format == nullptr) return std::nullopt;
    const std::optional<std::string> file = format->scheme->file(address, *archives_);
    if (!file) return std::nullopt;
    const QFileInfo info(QString::fromStdString(*file));
    if (!info.isFile()) return std::nullopt;
    return PageStamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
}

std::optional<QByteArray> BookPageSource::Read(const QUrl& address) const {
    std::optional<BookPage> page = reader_.Read(address, kMaxIndexedBytes);
    if (!page || !page->mimeType.startsWith("text/html")) return std::nullopt;
    return std::move(page->data);
}

}  // namespace morvex
