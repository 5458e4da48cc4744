/*
 * Wraps an SQLite connection and its prepared statements, turning failures to open, execute,
 * prepare or step into DatabaseError. A Statement prepares on an open SqliteDatabase and keeps a
 * reference to it, through which Step reports errors, so the database object must outlive it.
 * Values are bound before Step, and columns are read after Step has returned true.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

namespace morvex {
namespace {

bool Damaged(int code) {
    // The low byte is the primary code: SQLITE_CORRUPT_VTAB, 267, gives 11, which is
    // SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

SqliteDatabase::~SqliteDatabase() {
    Close();
}

void SqliteDatabase::Open(const std::string& path, bool create) {
    Close();
    // Readers open it for writing too: a reader of a write-ahead-logged file
    // must be able to make its shared-memory index.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // Copied before Close, since the text belongs to the connection. SQLite usually hands out
        // a handle even when opening fails, and that handle has to be closed too.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        Close();
        throw DatabaseError("cannot open " + path + ": " + message, Damaged(code));
    }
    sqlite3_extended_result_codes(db_, 1);
    // A writer holding the file briefly is waited for rather than failed.
    sqlite3_busy_timeout(db_, 2000);
}

void SqliteDatabase::Close() {
    // With statements still unfinalized, close_v2 puts off the real closing until the last of them
    // is finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDatabase::Execute(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        throw DatabaseError(message, Damaged(code));
    }
}

void SqliteDatabase::Fail(int code, const char* doing) const {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    throw DatabaseError(std::string(doing) + ": " + message, Damaged(code));
}

Statement::Statement(SqliteDatabase& db, std::string_view sql) : db_(db) {
    const int code = sqlite3_prepare_v2(db.handle(), sql.data(), int(sql.size()), &statement_, nullptr);
    // The destructor does not run when a constructor throws; nothing leaks, as a failed prepare
    // leaves statement_ null.
    if (code != SQLITE_OK) db.Fail(code, "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int at, std::int64_t value) {
    sqlite3_bind_int64(statement_, at, value);
    return *this;
}

Statement& Statement::Bind(int at, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, because utf8 is gone when this returns.
    sqlite3_bind_text(statement_, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int at, std::string_view bytes) {
    sqlite3_bind_text(statement_, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

bool Statement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    db_.Fail(code, "step");
}

void Statement::Reset() {
    sqlite3_reset(statement_);
    // A reset alone keeps the old values; once cleared, a parameter not bound again is NULL.
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(statement_, column);
}

QString Statement::Text(int column) const {
    // Text is fetched before its size: the fetch may convert the value, and the byte count must be
    // that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

std::string Statement::Bytes(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // SQL NULL comes as a null pointer, from which a std::string must not be built; it reads as
    // empty.
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement_, column))) : std::string();
}

}  // namespace morvex
