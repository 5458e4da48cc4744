#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace morvex {

// How much one query on a book's database may cost before it is cut short:
// far above what any real book needs, far below a hang.
struct BookQueryLimits {
    std::chrono::milliseconds time{20000};
    std::uint64_t rows = 5000000;
};

// One connection to a book's SQLite database (a .qch file, a docset's index),
// opened the way an untrusted file must be: read-only, without views,
// triggers or functions the schema asks for, each query bounded in time and
// rows (a progress handler interrupts it) and cut short at once when the
// stop flag is set. Every failure is an EBookError that names the book and
// starts with `reason` ("Qt ヘルプファイル (.qch) ではありません", …).
// One connection per thread; queries made on it must be gone before it is.
// The search indexers may open the books' databases through it too.
class BookDatabase {
public:
    BookDatabase(const std::string& file, const std::string& book, std::string reason,
                 const std::atomic<bool>* stop = nullptr, BookQueryLimits limits = {});
    ~BookDatabase();
    BookDatabase(const BookDatabase&) = delete;
    BookDatabase& operator=(const BookDatabase&) = delete;

    // What the schema says `table` is: "" when nothing, "table" for a plain
    // table with no trigger on it, else what it is instead ("view",
    // "trigger", "virtual table").
    std::string TableType(std::string_view table);
    // Whether `table` is there as a plain table. Throws EBookError when the
    // name is taken by anything else (a view, a virtual table) or the table
    // has a trigger: where a book should have a table, nothing else is read.
    bool HasTable(std::string_view table);
    // Each of `tables` must be there as a plain table; throws otherwise.
    void RequireTables(std::initializer_list<std::string_view> tables);

    // Throws EBookError with this database's reason and `detail`.
    [[noreturn]] void Fail(const std::string& detail) const;

    const std::string& file() const { return file_; }
    const std::string& book() const { return book_; }
    sqlite3* handle() const { return db_; }

private:
    friend class BookQuery;
    static int progress(void* self);
    void startQuery();

    std::string file_;
    std::string book_;
    std::string reason_;
    const std::atomic<bool>* stop_;
    BookQueryLimits limits_;
    sqlite3* db_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
};

// A prepared statement on a BookDatabase: bind by position (from 1), step,
// read columns (from 0). Its time runs from when it is made.
class BookQuery {
public:
    BookQuery(BookDatabase& db, std::string_view sql);
    ~BookQuery();
    BookQuery(const BookQuery&) = delete;
    BookQuery& operator=(const BookQuery&) = delete;

    BookQuery& Bind(int at, std::string_view text);
    // True while there is a row. Throws EBookError when the query fails, is
    // interrupted (time, stop) or passes its rows.
    bool Next();

    bool IsNull(int column) const;
    // The column's text, UTF-8 (bytes that are not are replaced, as a reader
    // of the book's texts expects).
    std::string Text(int column) const;
    // The column's bytes as stored; valid until the next step.
    std::string_view Bytes(int column) const;

private:
    BookDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
    std::uint64_t rows_ = 0;
};

}  // namespace morvex
