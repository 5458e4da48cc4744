#pragma once

#include <QByteArray>
#include <QString>

namespace morvex {

// The text of an HTML page as the full-text index keeps it: the title, the
// headings and the rest of the visible text, each with white space collapsed
// and in NFKC. Scripts, styles and the page's navigation chrome (nav, header
// and footer bars, menus, sidebars, tables of contents) are left out.
struct PageText {
    QString title;
    QString headings;  // one per line
    QString body;
};

// Parses the bytes with libxml2's HTML parser, which reads the encoding that
// the page declares (<meta charset>, http-equiv); a page that declares none
// is read as UTF-8 when it is valid UTF-8, else as Shift_JIS (code page 932).
// Never throws for bad markup; an empty page gives empty text.
PageText ExtractPageText(const QByteArray& html);

}  // namespace morvex
