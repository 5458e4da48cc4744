#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// One site or book of the catalog as the start page lists it.
struct StartPageSite {
    QString caption;
    QString kind;                        // "サイトリスト", "Devhelp", "Qt ヘルプ", …
    std::optional<std::size_t> entries;  // unknown until the keyword index has the site
};

// A page visited lately.
struct StartPageVisit {
    QString title;
    QUrl address;
    friend bool operator==(const StartPageVisit&, const StartPageVisit&) = default;
};

struct StartPageContent {
    bool catalogRead = false;  // false: the catalog is still being read
    std::vector<StartPageSite> sites;
    std::vector<StartPageVisit> visits;  // the latest first
};

// The viewer's own page for when there is nothing else to show: the sites and
// books found, the three things to know, and the pages visited lately. It is
// made here, from what the window already has, with no request to anyone; the
// browser pane shows it at Address(), in the window's colours.
class StartPage : public QObject {
    Q_OBJECT
public:
    explicit StartPage(QObject* parent);

    // "about:start": what the address box shows for it and what, typed there
    // or given to BrowserPane::Navigate, shows it.
    static QUrl Address();
    static bool IsAddress(const QUrl& address);
    static QString Title();  // "スタートページ"

    // At most this many sites are listed; the rest are counted.
    static constexpr std::size_t kMaxSitesListed = 200;
    // At most this many pages visited are kept.
    static constexpr std::size_t kMaxVisits = 10;

    // A link of the page that chooses site `index` of the catalog, and the
    // index such a link names (-1 for any other address).
    static QUrl SiteLink(std::size_t index);
    static int SiteOfLink(const QUrl& link);

    // The kind of a catalog item, by its file name.
    static QString KindOf(const std::string& fileName);

    // The page as HTML in the colours of `palette`; every text from a site or
    // a page is escaped.
    static QString Html(const StartPageContent& content, const QPalette& palette);

    const StartPageContent& content() const { return content_; }
    void setContent(StartPageContent content);
    // The page visited just now goes first; an older visit of it goes.
    void addVisit(const StartPageVisit& visit);

signals:
    void changed();

private:
    StartPageContent content_;
};

}  // namespace morvex
