#pragma once

#include <QObject>

class QMenu;
class QPoint;
class QUrl;

namespace morvex {

class BrowserPane;
class PagePrinter;

// The page's context menu: the engine's own (in Japanese), without the items
// that would do nothing here (saving a page, a link or an image, viewing the
// source in a new window, the engine's own new tab), with
// "既定のブラウザーでリンクを開く" and "新しいタブで開く" on a link, and
// printing and "PDF として保存…" at the end.
class PageContextMenu : public QObject {
    Q_OBJECT
public:
    PageContextMenu(BrowserPane* pane, PagePrinter* printer, QObject* parent);

    // The menu for the place last right-clicked; it deletes itself once closed.
    QMenu* create();
    void popup(const QPoint& at);
    // The pane whose menu this is from now on (the current tab's).
    void setPane(BrowserPane* pane);

signals:
    // "新しいタブで開く" on a link.
    void openInNewTab(const QUrl& link);

private:
    BrowserPane* pane_;
    PagePrinter* printer_;
};

}  // namespace morvex
