#include "BookDatabase.h"

#include <sqlite3.h>

#include <QString>
#include <limits>

#include "BookErrors.h"
#include "BookInput.h"
#include "CommandLine.h"

namespace morvex {
namespace {

// The longest text or blob a book's value may be: a page at the engine's
// limit, and a little room.
constexpr int kMaxValueBytes = (256 << 20) + (1 << 20);
// How many steps of SQLite's machine pass between two looks at the clock.
constexpr int kStepsBetweenLooks = 1000;

}  // namespace

BookDatabase::BookDatabase(const std::string& file, const std::string& book, std::string reason,
                           const std::atomic<bool>* stop, BookQueryLimits limits)
    : file_(file), book_(book), reason_(std::move(reason)), stop_(stop), limits_(limits) {
    // A FIFO would block SQLite's open; a regular file of any size is fine,
    // since SQLite reads only the pages it needs.
    try {
        CheckBookFile(file, std::numeric_limits<std::uint64_t>::max());
    } catch (const EBookError& failure) {
        throw EBookError(book_, failure.reason());
    }
    const int code = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        Fail(detail);
    }
    sqlite3_extended_result_codes(db_, 1);
    // What the file's schema may ask for is not done: no view is expanded, no
    // trigger runs, no function with side effects is called from it, and the
    // schema cannot be written through any back door.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_progress_handler(db_, kStepsBetweenLooks, &BookDatabase::progress, this);
}

BookDatabase::~BookDatabase() {
    sqlite3_close_v2(db_);
}

int BookDatabase::progress(void* self) {
    auto* db = static_cast<BookDatabase*>(self);
    if (db->stop_ != nullptr && db->stop_->load(std::memory_order_relaxed)) return 1;
    if (std::chrono::steady_clock::now() > db->deadline_) {
        db->timedOut_ = true;
        return 1;
    }
    return 0;
}

void BookDatabase::startQuery() {
    timedOut_ = false;
    deadline_ = std::chrono::steady_clock::now() + limits_.time;
}

void BookDatabase::Fail(const std::string& detail) const {
    throw EBookError(book_, detail.empty() ? reason_ : reason_ + " (" + detail + ")");
}

std::string BookDatabase::TableType(std::string_view table) {
    // The schema says what a name is; only a plain table (not a view, not a
    // virtual table, nothing a trigger hangs on) is read.
    BookQuery query(*this,
                    "SELECT type, sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE "
                    "OR (type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)");
    query.Bind(1, table);
    std::string found;
    while (query.Next()) {
        std::string type = query.Text(0);
        std::string sql = query.Text(1).substr(0, 32);
        for (char& c : sql) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (type == "table" && sql.rfind("CREATE VIRTUAL", 0) == 0) type = "virtual table";
        if (found.empty() || type != "table") found = type;
    }
    return found;
}

bool BookDatabase::HasTable(std::string_view table) {
    const std::string type = TableType(table);
    if (type.empty()) return false;
    if (type != "table") Fail(book_reason::NotAPlainTable(std::string(table), type));
    return true;
}

void BookDatabase::RequireTables(std::initializer_list<std::string_view> tables) {
    for (const std::string_view table : tables) {
        if (!HasTable(table)) Fail(book_reason::MissingTable(std::string(table)));
    }
}

BookQuery::BookQuery(BookDatabase& db, std::string_view sql) : db_(db) {
    db_.startQuery();
    const int code = sqlite3_prepare_v2(db.handle(), sql.data(), int(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK) {
        const std::string detail = sqlite3_errmsg(db.handle());
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        db_.Fail(detail);
    }
}

BookQuery::~BookQuery() {
    sqlite3_finalize(statement_);
}

BookQuery& BookQuery::Bind(int at, std::string_view text) {
    sqlite3_bind_text(statement_, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

bool BookQuery::Next() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_DONE) return false;
    if (code == SQLITE_ROW) {
        if (++rows_ > db_.limits_.rows) db_.Fail(book_reason::TooManyRows(db_.limits_.rows));
        return true;
    }
    if ((code & 0xFF) == SQLITE_INTERRUPT) {
        if (db_.timedOut_) db_.Fail(book_reason::QueryTooLong(std::uint64_t(db_.limits_.time.count())));
        throw EBookError(db_.book(), book_reason::Stopped());
    }
    db_.Fail(sqlite3_errmsg(db_.handle()));
}

bool BookQuery::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view BookQuery::Bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || size <= 0) return {};
    return std::string_view(static_cast<const char*>(data), std::size_t(size));
}

std::string BookQuery::Text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || size <= 0) return {};
    const std::string_view text(data, std::size_t(size));
    if (IsValidUtf8(text)) return std::string(text);
    const QByteArray fixed = QString::fromUtf8(data, size).toUtf8();
    return std::string(fixed.constData(), std::size_t(fixed.size()));
}

}  // namespace morvex
