#include "BookErrors.h"

#include <cstring>

namespace morvex {

EBookError::EBookError(const std::string& path, const std::string& reason)
    : EMorvexError("ファイル ", path, " は開けません: " + reason), reason_(reason) {}

EBookLinksOutside::EBookLinksOutside(const std::string& path, std::size_t count)
    : EMorvexError("本 ", path,
                   " のリンクのうち " + std::to_string(count) +
                       " 個は本のフォルダーの外を指しているため、目次から除きました"),
      count_(count) {}

namespace book_reason {

std::string TooLarge(unsigned long long limitBytes) {
    return "大きすぎます (上限 " + std::to_string(limitBytes >> 20) + " MB)";
}
std::string NotRegularFile() { return "通常のファイルではありません"; }
std::string Unreadable(int errorNumber) {
    return "読み込めません (" + std::string(std::strerror(errorNumber)) + ")";
}
std::string TruncatedGzip() { return "gzip のデータが途中で切れています"; }
std::string BadGzip(const std::string& detail) { return "gzip のデータが壊れています (" + detail + ")"; }
std::string TruncatedData() { return "圧縮されたデータが途中で切れています"; }
std::string BadCompressedData(const std::string& detail) { return "圧縮されたデータが壊れています (" + detail + ")"; }
std::string BadXml(long line, const std::string& detail) {
    return "XML の形式が正しくありません (" + std::to_string(line) + " 行目: " + detail + ")";
}
std::string NotDevhelp() { return "Devhelp の本ではありません"; }
std::string NotQtHelp() { return "Qt ヘルプファイル (.qch) ではありません"; }
std::string NotChm() { return "CHM ファイルではありません"; }
std::string BadChmBlocks() { return "CHM ファイルの圧縮データの区切りが正しくありません"; }
std::string NoDocsetIndex() { return "docset の索引 Contents/Resources/docSet.dsidx がありません"; }
std::string DocsetIndexUnreadable() { return "docset の索引を読めません"; }
std::string BadDocsetIndex(const std::string& detail) { return DocsetIndexUnreadable() + " (" + detail + ")"; }
std::string NoContents() { return "目次も索引もありません"; }
std::string LeadsOutside(const std::string& part) { return part + " は本の外を指しています"; }
std::string NotAPlainTable(const std::string& table, const std::string& type) {
    return "表 " + table + " が通常の表ではありません (" + type + ")";
}
std::string MissingTable(const std::string& table) { return "表 " + table + " がありません"; }
std::string TooManyRows(unsigned long long rows) {
    return "問い合わせの行数が上限 (" + std::to_string(rows) + " 行) を超えました";
}
std::string QueryTooLong(unsigned long long milliseconds) {
    return "問い合わせが時間の上限 (" + std::to_string(milliseconds / 1000) + " 秒) を超えました";
}
std::string Stopped() { return "読み込みを中止しました"; }

}  // namespace book_reason
}  // namespace morvex
