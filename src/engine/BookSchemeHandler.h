#pragma once

#include <QStringList>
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

    // Tells the engine about the book schemes: addresses with a host
    // (qthelp://NAMESPACE/path), or of a path alone for those of
    // `pathSchemes` (man:printf(3)); secure, neither local nor with local
    // access. Must run before the first engine object exists.
    static void RegisterSchemes(const QList<QByteArray>& schemes, const QList<QByteArray>& pathSchemes = {});

    // Serves the setup's book schemes on `profile` with a handler owned by
    // the profile, unless it has one for them already or there is no reader.
    static void InstallOn(QWebEngineProfile* profile, const EngineSetup& setup);

private:
    std::function<std::optional<ServedFile>(const QUrl& address)> read_;
    QStringList schemes_;
    QThreadPool pool_;
};

// Every book scheme of `setup`, of both forms.
QStringList BookSchemeNames(const EngineSetup& setup);

}  // namespace morvex
