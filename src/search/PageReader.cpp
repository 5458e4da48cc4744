#include "PageReader.h"

#include <QFile>
#include <sys/stat.h>

namespace morvex {

bool LocalPageReader::Handles(const QUrl& address) const {
    return address.isLocalFile();
}

std::optional<PageStamp> PageStamp::OfFile(const char* path, std::int64_t maxBytes) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) return std::nullopt;
    // Device, inode and change time in one number, as SQLite keeps it: a
    // file made anew may get the inode of the one it replaced, and its size
    // and modification time, but not its change time.
    std::uint64_t identity = 14695981039346656037ull;
    for (const std::uint64_t value : {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                                      std::uint64_t(st.st_ctim.tv_sec), std::uint64_t(st.st_ctim.tv_nsec)}) {
        identity = (identity ^ value) * 1099511628211ull;
    }
    return PageStamp{std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     std::int64_t(identity)};
}

std::optional<PageStamp> LocalPageReader::Stamp(const QUrl& address) const {
    return PageStamp::OfFile(QFile::encodeName(address.toLocalFile()).constData(), maxBytes_);
}

std::optional<QByteArray> LocalPageReader::Read(const QUrl& address) const {
    QFile file(address.toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes_) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

}  // namespace morvex
