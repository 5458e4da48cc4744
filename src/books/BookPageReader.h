#pragma once

#include <QByteArray>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>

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

    // The path of the file that an address names inside its book: the
    // address's path with its dot steps taken out, then decoded, so that a
    // "%23" or "%3F" is part of a name. Nothing when it would climb above the
    // top, names no file, or holds a step that decoding made odd ("%2F..").
    static std::optional<QString> InnerPath(const QUrl& address);
    // The file of a Qt help book that an address names: its virtual folder
    // (the first step) and its name in that folder.
    struct QtHelpName {
        QString folder;
        QString name;
    };
    static std::optional<QtHelpName> QtHelpFileName(const QUrl& address);
    // The object of a CHM file that an address names ("/dir/page.htm"); never
    // one of the file's own records (#SYSTEM, $WWKeywordLinks, ::DataSpace).
    static std::optional<std::string> ChmObjectName(const QUrl& address);

    // The most bytes of one page that are served.
    static constexpr qint64 kMaxPageBytes = 256 << 20;

private:
    std::optional<QByteArray> readQtHelp(const QUrl& address, QString* name) const;
    std::optional<QByteArray> readChm(const QUrl& address, QString* name) const;

    std::shared_ptr<const BookArchives> archives_;
};

}  // namespace morvex
