#include "BookPageSource.h"

#include <QFileInfo>

#include "ChmReader.h"
#include "QtHelpReader.h"

namespace morvex {

BookPageSource::BookPageSource(std::shared_ptr<const BookArchives> archives)
    : archives_(archives), reader_(std::move(archives)) {}

bool BookPageSource::Handles(const QUrl& address) const {
    const QString scheme = address.scheme();
    return scheme == QLatin1String(QtHelpReader::kScheme) ||
           scheme == QLatin1String(ChmReader::kScheme);
}

std::optional<PageStamp> BookPageSource::Stamp(const QUrl& address) const {
    const std::string host = address.host().toStdString();
    const std::optional<std::string> file = address.scheme() == QLatin1String(ChmReader::kScheme)
                                                ? archives_->ChmFile(host)
                                                : archives_->QtHelpFile(host);
    if (!file) return std::nullopt;
    const QFileInfo info(QString::fromStdString(*file));
    if (!info.isFile()) return std::nullopt;
    return PageStamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
}

std::optional<QByteArray> BookPageSource::Read(const QUrl& address) const {
    std::optional<BookPage> page = reader_.Read(address);
    if (!page || !page->mimeType.startsWith("text/html")) return std::nullopt;
    return std::move(page->data);
}

}  // namespace morvex
