/*
 * Prepares what the engine needs to show books: the scheme names from the format table and a
 * function that reads a book's file by address. The function shares one BookPageReader over the
 * archives and answers with the page, an HTML page giving the reason, or nothing.
 */
#include "BookEngineSetup.h"

#include <utility>

#include "BookFormats.h"
#include "BookPageReader.h"

namespace morvex {
namespace {

ServedFile failurePage(const std::string& reason) {
    // The reason is escaped because it is put into HTML, where a "<" in it would be taken as
    // markup.
    const QString text = QString::fromUtf8(reason.data(), qsizetype(reason.size())).toHtmlEscaped();
    const QString html = QStringLiteral(
                             "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
                             "<title>ページを表示できません</title></head><body><h1>ページを表示できません</h1>"
                             "<p>%1</p></body></html>")
                             .arg(text);
    return ServedFile{html.toUtf8(), QByteArrayLiteral("text/html;charset=utf-8")};
}

}  // namespace

EngineSetup BookEngineSetup(std::shared_ptr<const BookArchives> archives) {
    EngineSetup setup;
    for (const BookFormatRow& format : BookFormatTable()) {
        if (format.scheme == nullptr) continue;
        setup.bookSchemes.push_back(QByteArray(format.scheme->name));
        // Schemes of the Path form are listed twice, here as well as among all book schemes.
        if (format.scheme->form == BookScheme::Form::Path)
            setup.bookPathSchemes.push_back(QByteArray(format.scheme->name));
    }
    auto reader = std::make_shared<const BookPageReader>(std::move(archives));
    // Captured by value, the shared pointer keeps the reader alive as long as any copy of this
    // function.
    setup.readBookFile = [reader](const QUrl& address) -> std::optional<ServedFile> {
        std::string failure;
        std::optional<BookPage> page = reader->Read(address, kMaxBookPageBytes, &failure);
        if (!page) {
            // No page and no reason gives nullopt; with a reason, the failure page is served like
            // an ordinary file.
            if (failure.empty()) return std::nullopt;
            return failurePage(failure);
        }
        return ServedFile{std::move(page->data), std::move(page->mimeType)};
    };
    return setup;
}

}  // namespace morvex
