#pragma once

#include <QByteArray>
#include <QThreadPool>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QIODevice;
class QWebEngineProfile;

namespace morvex {

// Local files as the browser shows them. With the engine's access from local
// pages to local files turned off (so that no page can read the user's files),
// Qt WebEngine 6.4 refuses every file: request a file: page makes, its own
// style sheets, images, scripts and links included. Local files are therefore
// loaded under an internal scheme instead, "morvex-local://HOST/path", where
// HOST is derived from the file's path: every file is its own origin, as file:
// pages are in a browser. A page's style sheets, images, scripts and frames
// load (the handler moves each request onto its file's own origin), but a
// page cannot read files: fetch() does not support the scheme, and
// XMLHttpRequest and frames' documents are cross-origin. (The engine takes
// what a custom scheme serves as same-origin for pictures and style sheets,
// so a script can read the pixels and rules of those it shows;
// LocalContentPolicy therefore loads a file only as what it is: a style
// sheet only from a .css file, a script only from a .js file, and so on.)
// Only the program's own navigations and pages of the scheme itself are
// served; a web page asking for a local file gets nothing.
//
// The window never sees the internal addresses: WebEngineBrowser turns file:
// addresses into it on the way in (ToEngine) and back on the way out
// (FromEngine).
class LocalFileScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static const QByteArray& name();

    // Registers the scheme with the engine; must come before the engine
    // starts. Returns whether the scheme is registered.
    static bool Register();
    // Serves the scheme for `profile` (once per profile).
    static void InstallOn(QWebEngineProfile* profile);

    // A local file: address (without host) in the internal scheme; any other
    // address as it is.
    static QUrl ToEngine(const QUrl& address);
    // An internal address as the file: address it stands for; any other
    // address as it is.
    static QUrl FromEngine(const QUrl& address);
    static bool IsInternal(const QUrl& address);
    // The host that the file at `path` (decoded) is served from.
    static QString HostFor(const QString& path);

    // The type a local file is served as: the shared MIME database's by the
    // file's name, else a built-in table of the types pages are made of,
    // else the database's guess from the contents.
    static QByteArray MimeTypeOf(const QString& path, QIODevice* contents);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit LocalFileScheme(QObject* parent);

    QThreadPool pool_;  // reads pages; waits for the reads under way when destroyed
};

}  // namespace morvex
