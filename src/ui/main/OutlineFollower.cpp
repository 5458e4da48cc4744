#include "OutlineFollower.h"

#include <QStringEncoder>
#include <algorithm>

namespace morvex {

namespace {

void AddOnce(std::vector<std::string>& paths, std::string path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
}

void AddWithAndWithoutQuery(std::vector<std::string>& paths, const std::string& path) {
    AddOnce(paths, path);
    if (const std::size_t query = path.find('?'); query != std::string::npos)
        AddOnce(paths, path.substr(0, query));
}

}  // namespace

std::vector<std::string> EntryPathsFor(const QUrl& page, const QUrl& base) {
    const QString address = page.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    const QString start = base.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    if (!address.startsWith(start)) return {};
    const QString encoded = address.mid(start.size());

    std::vector<std::string> paths;
    AddWithAndWithoutQuery(paths, encoded.toStdString());
    const QString decoded = QUrl::fromPercentEncoding(encoded.toUtf8());
    AddWithAndWithoutQuery(paths, decoded.toStdString());
    QStringEncoder shiftJis("windows-31j");
    if (shiftJis.isValid()) {
        const QByteArray bytes = shiftJis.encode(decoded);
        if (!shiftJis.hasError()) AddWithAndWithoutQuery(paths, bytes.toStdString());
    }
    return paths;
}

}  // namespace morvex
