#include "BookPageReader.h"

#include "BookErrors.h"
#include "BookFormats.h"

namespace morvex {

BookPageReader::BookPageReader(std::shared_ptr<const BookArchives> archives) : archives_(std::move(archives)) {}

std::optional<BookPage> BookPageReader::Read(const QUrl& address, std::uint64_t limit, std::string* failure) const {
    const BookFormatRow* format = BookFormatOfScheme(address.scheme().toStdString());
    if (format == nullptr) return std::nullopt;
    try {
        return format->scheme->read(address, *archives_, limit);
    } catch (const EMorvexError& error) {
        // A file that has gone, changed or been damaged since it was listed.
        if (failure != nullptr) *failure = error.what();
        return std::nullopt;
    }
}

bool BookPageReader::IsBookScheme(const QString& scheme) {
    return BookFormatOfScheme(scheme.toStdString()) != nullptr;
}

}  // namespace morvex
