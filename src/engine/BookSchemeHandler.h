#pragma once

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include "BrowserEngine.h"

class QWebEngineProfile;

namespace morvex {

// Serves the pages, pictures and style sheets that live inside book files
// (qthelp: for Qt help files, morvex-chm: for CHM files) to the browser
// engine, through the reader the program hands over in EngineSetup. A file is
// read on a worker of the handler's own, never on the window's thread; the
// answer goes back through a buffer.
class BookSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    BookSchemeHandler(const EngineSetup& setup, QObject* parent);
    ~BookSchemeHandler() override;  // waits for the reads under way

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Tells the engine about the book schemes: standard addresses with a host
    // (those of `pathSchemes` a path alone), secure and local. Must run before
    // the first engine object exists.
    static void RegisterSchemes(const QList<QByteArray>& schemes, const QList<QByteArray>& pathSchemes = {});

    // Serves the setup's book schemes on `profile` with a handler owned by
    // the profile, unless it has one for them already or there is no reader.
    static void InstallOn(QWebEngineProfile* profile, const EngineSetup& setup);

private:
    std::function<std::optional<ServedFile>(const QUrl& address)> read_;
    QThreadPool pool_;
};

}  // namespace morvex
