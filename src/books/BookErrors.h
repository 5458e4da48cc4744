#pragma once

#include <cstddef>
#include <string>

#include "Errors.h"

namespace morvex {

// A book that cannot be read: "ファイル <path> は開けません: <reason>", the
// same words the window uses for a site list that cannot be listed, so that
// both kinds of failure read alike.
class EBookError : public EMorvexError {
public:
    EBookError(const std::string& path, const std::string& reason);
    const std::string& path() const { return quoted(); }
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Links of a book that point outside its folder were left out of its outline.
// The book is shown without them; this says so once it is.
class EBookLinksOutside : public EMorvexError {
public:
    EBookLinksOutside(const std::string& path, std::size_t count);
    std::size_t count() const { return count_; }

private:
    std::size_t count_;
};

// The reasons, shared by the readers so that each fault reads the same
// whatever the format.
namespace book_reason {
std::string TooLarge(unsigned long long limitBytes);
std::string NotRegularFile();
std::string Unreadable(int errorNumber);
std::string TruncatedGzip();
std::string BadGzip(const std::string& detail);
std::string TruncatedData();
std::string BadCompressedData(const std::string& detail);
std::string BadXml(long line, const std::string& detail);
std::string NotDevhelp();
std::string NotQtHelp();
std::string NotChm();
std::string BadChmBlocks();
std::string NoDocsetIndex();
std::string DocsetIndexUnreadable();
std::string BadDocsetIndex(const std::string& detail);
std::string NoContents();
std::string LeadsOutside(const std::string& part);
std::string NotAPlainTable(const std::string& table, const std::string& type);
std::string MissingTable(const std::string& table);
std::string TooManyRows(unsigned long long rows);
std::string QueryTooLong(unsigned long long milliseconds);
std::string Stopped();
}  // namespace book_reason

}  // namespace morvex
