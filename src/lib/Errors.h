#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace morvex {

// A failure with the fixed message of its kind. The message text of the
// program is UTF-8; a piece quoted from a file (a path, a line) is kept apart as
// raw bytes so that the window can decode it by the file's own encoding.
class EMorvexError : public std::runtime_error {
public:
    EMorvexError(std::string before, std::string quoted, std::string after)
        : std::runtime_error(before + quoted + after),
          before_(std::move(before)),
          quoted_(std::move(quoted)),
          after_(std::move(after)) {}
    explicit EMorvexError(std::string message) : EMorvexError(std::move(message), {}, {}) {}

    const std::string& before() const { return before_; }
    const std::string& quoted() const { return quoted_; }
    const std::string& after() const { return after_; }

private:
    std::string before_;
    std::string quoted_;
    std::string after_;
};

// A site list file's first line cannot be read while the catalog is refreshed.
class EInOutError : public EMorvexError {
public:
    explicit EInOutError(int errorNumber);
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// "ファイル %s は開けません"
class EFOpenError : public EMorvexError {
public:
    explicit EFOpenError(const std::string& path);
};

// "ファイル %s を保存できません: %s", with the reason apart for tests and logs.
class EFileWriteError : public EMorvexError {
public:
    EFileWriteError(const std::string& path, std::string reason);
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// "リストのインデックスが範囲を超えています (%d)"
class EStringListError : public EMorvexError {
public:
    explicit EStringListError(long long index);
};

// "アイテム "%1:s" の階層 (%0:d) が不正です"
class ETreeViewError : public EMorvexError {
public:
    ETreeViewError(std::size_t level, const std::string& text);
};

// "アイテムの挿入ができません"
class EOutOfResources : public EMorvexError {
public:
    EOutOfResources();
};

}  // namespace morvex
