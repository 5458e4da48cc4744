#pragma once

#include <QSqlDatabase>
#include <QString>
#include <string>

namespace morvex {

// One read-only SQLite connection to a book's database (a .qch, a docset's
// index) under a name of its own, so that any number of threads may each read
// a book at the same time. Queries made on it must be gone before it is.
class BookDatabase {
public:
    // Throws EBookError (`reason`) when the file is not a regular file or
    // cannot be opened.
    BookDatabase(const std::string& path, const std::string& reason);
    ~BookDatabase();
    BookDatabase(const BookDatabase&) = delete;
    BookDatabase& operator=(const BookDatabase&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    QString name_;
};

}  // namespace morvex
