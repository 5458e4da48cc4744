#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace morvex {

// A page, picture or style sheet from inside a book file.
struct BookPage {
    QByteArray data;
    QByteArray mimeType;
};

// The most bytes of one page that are served to the browser.
inline constexpr qint64 kMaxBookPageBytes = 256 << 20;

// The path of the file that an address of a book's own scheme names inside
// its book ("scheme://HOST/a/b.html" → "a/b.html"): the address's path
// decoded once and its dot steps taken out, through the same containment
// check as every link of a book (ResolveBookLink with the root "/"), so that
// a "%23" or "%3F" is part of a name. Nothing when it would climb above the
// top, names no file, or holds a NUL or a step that decoding made odd.
std::optional<QString> BookInnerPath(const QUrl& address);

// The MIME type of a file inside a book, by its name first and then by its
// first bytes; a page with an unknown name is taken as HTML.
QByteArray BookMimeTypeOf(const QString& path, const QByteArray& data);

}  // namespace morvex
