#include "Errors.h"

#include <cerrno>

namespace morvex {
namespace {

std::string inOutMessage(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "File not found";
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return "Invalid filename";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
        case EISDIR:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(errorNumber);
    }
}

}  // namespace

EInOutError::EInOutError(int errorNumber)
    : EMorvexError(inOutMessage(errorNumber)), errorNumber_(errorNumber) {}

EFOpenError::EFOpenError(const std::string& path)
    : EMorvexError("ファイル ", path, " は開けません") {}

EFileWriteError::EFileWriteError(const std::string& path, std::string reason)
    : EMorvexError("ファイル ", path, " を保存できません: " + reason), reason_(std::move(reason)) {}

EStringListError::EStringListError(long long index)
    : EMorvexError("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")") {}

ETreeViewError::ETreeViewError(std::size_t level, const std::string& text)
    : EMorvexError("アイテム \"", text, "\" の階層 (" + std::to_string(level) + ") が不正です") {}

EOutOfResources::EOutOfResources() : EMorvexError("アイテムの挿入ができません") {}

}  // namespace morvex
