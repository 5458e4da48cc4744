#include "PageReader.h"

#include <QFile>
#include <sys/stat.h>

namespace morvex {

bool LocalPageReader::Handles(const QUrl& address) const {
    return address.isLocalFile();
}

std::optional<PageStamp> LocalPageReader::Stamp(const QUrl& address) const {
    const QByteArray path = QFile::encodeName(address.toLocalFile());
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes_)
        return std::nullopt;
    return PageStamp{std::int64_t(st.st_size),
                     std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<QByteArray> LocalPageReader::Read(const QUrl& address) const {
    QFile file(address.toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes_) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

}  // namespace morvex
