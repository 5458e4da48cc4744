#pragma once

#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BookArchives.h"
#include "BookPage.h"

namespace morvex {

// Reads what an address of a book's own scheme points at (qthelp://NAMESPACE/
// FOLDER/PATH from a Qt help file, morvex-chm://KEY/PATH from a CHM file, and
// whatever scheme a later format brings), through the row of the table of
// formats that owns the scheme and the archives that the provider filled.
// No widgets: the engine's scheme handler calls it on a worker thread, the
// full-text index on its own. Each call opens the file anew, so calls may run
// on any number of threads.
class BookPageReader {
public:
    explicit BookPageReader(std::shared_ptr<const BookArchives> archives);

    // The page; nothing when the address names no known book or nothing inside
    // it, or when the book cannot give it, and then `failure` (when given)
    // says why, naming the book ("ファイル … は開けません: …").
    std::optional<BookPage> Read(const QUrl& address, std::uint64_t limit = kMaxBookPageBytes,
                                 std::string* failure = nullptr) const;

    // Whether a scheme is one of the books' own.
    static bool IsBookScheme(const QString& scheme);

private:
    std::shared_ptr<const BookArchives> archives_;
};

}  // namespace morvex
