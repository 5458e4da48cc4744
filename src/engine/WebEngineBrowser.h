#pragma once

#include <QObject>
#include <QPointer>

#include "BrowserEngine.h"

class QWebEngineView;

namespace morvex {

class BrowserPage;

// The engine behind the browser pane: a QWebEngineView "WebBrowser" with a
// BrowserPage, local files shown through LocalFileScheme and the pages inside
// books through BookSchemeHandler. Every address it takes and reports is the
// file: address of a local file, never the internal one.
class WebEngineBrowser : public QObject, public BrowserEngine {
    Q_OBJECT
public:
    WebEngineBrowser(const EngineSetup& setup, QWidget* parent, BrowserEngineEvents& events);
    ~WebEngineBrowser() override;

    QWidget* view() const override;
    void load(const QUrl& address) override;
    void reload() override;
    void stop() override;
    bool isLoading() const override;
    QUrl url() const override;
    QString title() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void setZoomFactor(double factor) override;
    void setLocalRoot(const QString& folder) override;
    void find(const QString& text, bool backward, bool caseSensitive) override;
    void print(QPrinter* printer) override;
    void saveAsPdf(const QString& path) override;
    QMenu* createContextMenu() override;
    QUrl contextMenuLink() const override;

protected:
    // Notes the user's keys and mouse buttons in the view, which tell a link
    // the user followed from one a page followed by itself.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectEvents();

    BrowserEngineEvents& events_;
    QPointer<QWebEngineView> view_;
    BrowserPage* page_;
};

}  // namespace morvex
