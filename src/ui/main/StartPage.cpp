#include "StartPage.h"

#include <QLocale>
#include <algorithm>
#include <string_view>

namespace morvex {
namespace {

constexpr char kSiteLinkScheme[] = "morvex-site";

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()),
                      [&lower](char a, char b) { return lower(a) == lower(b); });
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A colour half way between two, for the texts that are said in passing.
QString Between(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2).name();
}

QString EntriesText(const std::optional<std::size_t>& entries) {
    if (!entries) return QStringLiteral("数えています…");
    return QStringLiteral("%1 項目").arg(QLocale().toString(qulonglong(*entries)));
}

QString HowTo() {
    const QString rows[][2] = {
        {QStringLiteral("クリック"), QStringLiteral("左の目次で項目をクリックすると、そのページを表示します。")},
        {QStringLiteral("Ctrl+K"),
         QStringLiteral("すべてのサイトと本の項目名と本文を検索します。「site:名前 語」でサイトを絞ります。")},
        {QStringLiteral("Alt+Home"), QStringLiteral("選んでいるサイトのトップページに移動します。")},
    };
    QString html = QStringLiteral("<h2>使い方</h2><table cellspacing='0' cellpadding='4'>");
    for (const auto& row : rows) {
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(row[0], row[1]);
    }
    return html + QStringLiteral("</table>");
}

QString Visits(const std::vector<StartPageVisit>& visits, const QString& dim) {
    if (visits.empty()) return {};
    QString html = QStringLiteral("<h2>最近見たページ</h2><table cellspacing='0' cellpadding='3'>");
    for (const StartPageVisit& visit : visits) {
        const QString address = visit.address.toDisplayString();
        const QString title = visit.title.isEmpty() ? address : visit.title;
        html += QStringLiteral("<tr><td><a href='%1'>%2</a><br><span style='color:%3'>%4</span></td></tr>")
                    .arg(Escaped(visit.address.toString(QUrl::FullyEncoded)), Escaped(title), dim,
                         Escaped(address));
    }
    return html + QStringLiteral("</table>");
}

QString Sites(const StartPageContent& content, const QString& dim) {
    if (!content.catalogRead) return QStringLiteral("<h2>サイトと本</h2><p style='color:%1'>探しています…</p>").arg(dim);
    if (content.sites.empty()) {
        return QStringLiteral(
                   "<h2>サイトと本</h2><p>サイトも本も見つかりませんでした。サイトリスト (*.lst) "
                   "や本のファイルを ~/.local/share/morvexviewer/ に置いて、"
                   "サイト選択の横の更新ボタンを押してください。</p>");
    }
    QString html = QStringLiteral("<h2>サイトと本 (%1)</h2><table cellspacing='0' cellpadding='3'>")
                       .arg(content.sites.size());
    const std::size_t listed = std::min(content.sites.size(), StartPage::kMaxSitesListed);
    for (std::size_t i = 0; i < listed; ++i) {
        const StartPageSite& site = content.sites[i];
        html += QStringLiteral(
                    "<tr><td><a href='%1'>%2</a></td><td style='color:%3'>%4</td>"
                    "<td align='right' style='color:%3'>%5</td></tr>")
                    .arg(StartPage::SiteLink(i).toString(), Escaped(site.caption), dim, Escaped(site.kind),
                         EntriesText(site.entries));
    }
    html += QStringLiteral("</table>");
    if (listed < content.sites.size()) {
        html += QStringLiteral("<p style='color:%1'>ほか %2 件はサイト選択から選べます。</p>")
                    .arg(dim)
                    .arg(content.sites.size() - listed);
    }
    return html;
}

}  // namespace

StartPage::StartPage(QObject* parent) : QObject(parent) {}

QUrl StartPage::Address() {
    return QUrl(QStringLiteral("about:start"));
}

bool StartPage::IsAddress(const QUrl& address) {
    return address.scheme() == QLatin1String("about") && address.path() == QLatin1String("start");
}

QString StartPage::Title() {
    return QStringLiteral("スタートページ");
}

QUrl StartPage::SiteLink(std::size_t index) {
    return QUrl(QStringLiteral("%1:%2").arg(QLatin1String(kSiteLinkScheme)).arg(index));
}

int StartPage::SiteOfLink(const QUrl& link) {
    if (link.scheme() != QLatin1String(kSiteLinkScheme)) return -1;
    bool ok = false;
    const int index = link.path().toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

QString StartPage::KindOf(const std::string& fileName) {
    static const struct {
        const char* ending;
        const char* kind;
    } kinds[] = {
        {".lst", "サイトリスト"},     {".devhelp2", "Devhelp"}, {".devhelp2.gz", "Devhelp"},
        {".devhelp", "Devhelp"},      {".devhelp.gz", "Devhelp"}, {".qch", "Qt ヘルプ"},
        {".docset", "Docset"},        {".chm", "CHM"},
    };
    for (const auto& kind : kinds) {
        if (EndsWithIgnoringCase(fileName, kind.ending)) return QString::fromUtf8(kind.kind);
    }
    return QStringLiteral("本");
}

QString StartPage::Html(const StartPageContent& content, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QString dim = Between(text, base);
    QString html = QStringLiteral(
                       "<html><head><title>%1</title><style>"
                       "a { color: %2; text-decoration: none; }"
                       "h1 { font-size: x-large; } h2 { font-size: large; margin-top: 18px; }"
                       "</style></head><body style='color:%3; background-color:%4'>")
                       .arg(Title(), palette.color(QPalette::Link).name(), text.name(), base.name());
    html += QStringLiteral("<h1>MorvexViewer</h1><p style='color:%1'>リファレンス文書のビューアです。"
                           "左のサイト選択でサイトや本を選び、目次から読みたい項目を開いてください。</p>")
                .arg(dim);
    html += HowTo();
    html += Visits(content.visits, dim);
    html += Sites(content, dim);
    return html + QStringLiteral("</body></html>");
}

void StartPage::setContent(StartPageContent content) {
    content_ = std::move(content);
    emit changed();
}

void StartPage::addVisit(const StartPageVisit& visit) {
    std::vector<StartPageVisit>& visits = content_.visits;
    std::erase_if(visits, [&visit](const StartPageVisit& v) { return v.address == visit.address; });
    visits.insert(visits.begin(), visit);
    if (visits.size() > kMaxVisits) visits.resize(kMaxVisits);
    emit changed();
}

}  // namespace morvex
