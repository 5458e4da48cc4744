#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace morvex {

// A failure of the database: `damaged` when the file is not a database, or
// not a sound one (it is then made anew).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& what, bool damaged) : std::runtime_error(what), damaged_(damaged) {}
    bool damaged() const { return damaged_; }

private:
    bool damaged_;
};

// One connection to an SQLite file, used from one thread at a time.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens the file, making it when `create`; throws DatabaseError.
    void Open(const std::string& path, bool create);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Runs statements without parameters; throws DatabaseError.
    void Execute(const char* sql);
    // Throws DatabaseError for the result code of a failed call.
    [[noreturn]] void Fail(int code, const char* doing) const;

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement: bind by position (from 1), step, read columns (from 0).
class Statement {
public:
    Statement(SqliteDatabase& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int at, std::int64_t value);
    Statement& Bind(int at, const QString& text);
    Statement& Bind(int at, std::string_view bytes);
    // True while there is a row; throws DatabaseError.
    bool Step();
    void Reset();

    std::int64_t Int(int column) const;
    QString Text(int column) const;
    std::string Bytes(int column) const;
    double Real(int column) const;

private:
    SqliteDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace morvex
