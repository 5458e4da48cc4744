#pragma once

#include <QByteArray>
#include <QUrl>
#include <memory>
#include <optional>

#include "BookArchives.h"

namespace morvex {

// A page, picture or style sheet from inside a book file.
struct BookPage {
    QByteArray data;
    QByteArray mimeType;
};

// Reads what an address of a book's own scheme points at:
// qthelp://NAMESPACE/FOLDER/PATH from a Qt help file, morvex-chm://KEY/PATH
// from a CHM file, each found through the archives that the provider filled.
// No widgets: the window's scheme handler calls it on a worker thread. Each
// call opens the file anew, so calls may run on any number of threads.
class BookPageReader {
public:
    explicit BookPageReader(std::shared_ptr<const BookArchives> archives);

    // Nothing when the address names no known book or nothing inside it.
    std::optional<BookPage> Read(const QUrl& address) const;

    // The MIME type of a file inside a book, by its name first and then by
    // its first bytes.
    static QByteArray MimeTypeOf(const QString& path, const QByteArray& data);

    // The most bytes of one page that are served.
    static constexpr qint64 kMaxPageBytes = 256 << 20;

private:
    std::optional<QByteArray> readQtHelp(const QUrl& address, QString* path) const;
    std::optional<QByteArray> readChm(const QUrl& address, QString* path) const;

    std::shared_ptr<const BookArchives> archives_;
};

}  // namespace morvex
