#include "BookDatabase.h"

#include <QFile>
#include <QSqlError>
#include <atomic>
#include <cstdint>
#include <limits>

#include "BookErrors.h"
#include "BookInput.h"

namespace morvex {

BookDatabase::BookDatabase(const std::string& path, const std::string& reason) : path_(path) {
    // A FIFO would block SQLite's open; a regular file of any size is fine,
    // since SQLite reads only the pages it needs.
    CheckBookFile(path, std::numeric_limits<std::uint64_t>::max());
    static std::atomic<std::uint64_t> counter{0};
    name_ = QStringLiteral("morvex-book-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    db.setDatabaseName(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!db.open()) {
        const std::string detail = db.lastError().text().toStdString();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw EBookError(path, reason + (detail.empty() ? "" : " (" + detail + ")"));
    }
}

BookDatabase::~BookDatabase() {
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

}  // namespace morvex
