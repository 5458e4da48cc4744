#pragma once

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

class QWebEngineProfile;

namespace morvex {

class BookPageReader;

// Serves the pages, pictures and style sheets that live inside book files
// (qthelp: for Qt help files, morvex-chm: for CHM files) to the browser
// engine. A file is read on a worker of the handler's own, never on the
// window's thread; the answer goes back through a buffer.
class BookSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    BookSchemeHandler(std::shared_ptr<const BookPageReader> reader, QObject* parent);
    ~BookSchemeHandler() override;  // waits for the reads under way

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Tells the engine about the book schemes: standard addresses with a host,
    // secure and local. Must run before the application object is made.
    static void RegisterSchemes();

    // Serves the book schemes of `profile` unless another handler does.
    void InstallOn(QWebEngineProfile* profile);

    // The handler that the program made for its books, a child of the
    // application object; nullptr when there is none (as in most tests).
    static BookSchemeHandler* OfApplication();

private:
    std::shared_ptr<const BookPageReader> reader_;
    QThreadPool pool_;
};

// What the browser pane does as its engine starts: the application's book
// handler, if any, serves `profile`.
void InstallBookSchemes(QWebEngineProfile* profile);

}  // namespace morvex
