/*
 * Turns names and queries into one folded UTF-8 form, and maps matches in that form back to the
 * characters shown. FoldName prepares a name, with a short way for pure ASCII and a decoding way
 * for the rest; FoldForSearch folds a whole text at once. MatchedRuns needs a position for each
 * folded byte, so it folds character by character and searches the result with an already folded
 * query.
 */
#include "SearchFolding.h"

#include <QStringDecoder>
#include <algorithm>

namespace morvex {
namespace {

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Must agree with FoldText on ASCII, since FoldName uses one or the other depending on the bytes.
char FoldAscii(char c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return ' ';
    return c;
}

QString FoldText(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (QChar& c : folded) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
    }
    return folded;
}

// The name folded one character at a time, which is what the whole name
// folds to except where NFKC joins characters (a letter and a combining
// mark). For each UTF-8 byte: the character of `text` it came from and
// whether that character is upper case.
struct CharFolding {
    std::string bytes;
    std::vector<int> source;
    std::vector<std::uint8_t> upper;
};

// One character may give several bytes: the ligature "ﬁ" becomes "fi", both bytes with the same
// source. A surrogate pair is folded as one character, under the position of its first half.
CharFolding FoldByCharacter(const QString& text) {
    CharFolding out;
    out.bytes.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const char32_t cp = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                : text.at(i).unicode();
        const qsizetype width = cp > 0xFFFF ? 2 : 1;
        const QByteArray piece = FoldText(text.mid(i, width)).toUtf8();
        const bool upper = QChar::isUpper(cp) || QChar::isTitleCase(cp);
        out.bytes.append(piece.constData(), std::size_t(piece.size()));
        out.source.insert(out.source.end(), std::size_t(piece.size()), int(i));
        out.upper.insert(out.upper.end(), std::size_t(piece.size()), upper ? 1 : 0);
        i += width;
    }
    return out;
}

// In "getName" the N starts a word, after a lower-case t; in "HTTPServer" the S does not, since
// the P before it is upper case too. `at` must lie inside the name.
bool IsWordStartAt(std::string_view folded, const std::vector<std::uint8_t>& upper,
                   std::size_t at) {
    if (at == 0) return true;
    const char before = folded[at - 1];
    if (IsWordSeparator(before)) return true;
    return upper[at] && !upper[at - 1] && before >= 'a' && before <= 'z';
}

std::size_t Utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

QString DecodeSiteText(std::string_view bytes) {
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) return text;
    QStringDecoder cp932("windows-31j", QStringDecoder::Flag::Stateless);
    // Without a cp932 codec, the UTF-8 decoding is returned, errors and all.
    return cp932.isValid() ? QString(cp932.decode(view)) : text;
}

std::string FoldForSearch(const QString& text) {
    return FoldText(text).toStdString();
}

void FoldName(std::string_view raw, FoldedName& out) {
    out.bytes.clear();
    out.upper.clear();
    if (IsAscii(raw)) {
        out.bytes.resize(raw.size());
        out.upper.resize(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            out.bytes[i] = FoldAscii(raw[i]);
            out.upper[i] = raw[i] >= 'A' && raw[i] <= 'Z';
        }
        // Fails only for control characters: a tab became a space and cannot be told from one.
        out.restorable = out.bytes.size() == raw.size() &&
                         std::equal(raw.begin(), raw.end(), out.bytes.begin(), [](char r, char f) {
                             return r == f || (f >= 'a' && f <= 'z' && r == f - 'a' + 'A');
                         });
        return;
    }
    const QString text = DecodeSiteText(raw);
    out.bytes = FoldForSearch(text);
    CharFolding chars = FoldByCharacter(text);
    // The flags fit only when both foldings give the same bytes. An "e" with a separate combining
    // acute is two bytes in the whole folding but three by character, so no byte is then flagged.
    if (chars.bytes == out.bytes) {
        out.upper = std::move(chars.upper);
    } else {
        out.upper.assign(out.bytes.size(), 0);
    }
    std::string restored = out.bytes;
    for (std::size_t i = 0; i < restored.size(); ++i) {
        // Only ASCII letters are raised, so "Étude" stays "étude" here and is not restorable.
        if (out.upper[i] && restored[i] >= 'a' && restored[i] <= 'z') restored[i] -= 'a' - 'A';
    }
    out.restorable = restored == raw;
}

std::vector<std::pair<int, int>> MatchedRuns(const QString& name, std::string_view query) {
    std::vector<std::pair<int, int>> runs;
    if (query.empty()) return runs;
    const CharFolding f = FoldByCharacter(name);
    const std::string_view folded = f.bytes;
    std::vector<std::size_t> bytes;  // matched byte positions in `folded`
    auto takeRange = [&](std::size_t at, std::size_t length) {
        for (std::size_t i = at; i < at + length; ++i) bytes.push_back(i);
    };
    std::size_t first = folded.find(query);
    if (first != std::string_view::npos) {
        // An occurrence at a word start is preferred to an earlier one: "name" in "rename_name"
        // takes position 7, not 2. With no word start, the first occurrence stays.
        std::size_t at = first;
        for (std::size_t p = first; p != std::string_view::npos; p = folded.find(query, p + 1)) {
            if (IsWordStartAt(folded, f.upper, p)) {
                at = p;
                break;
            }
        }
        takeRange(at, query.size());
    } else {
        // Each character is taken at its earliest place after the one before: "psx" in
        // "pathlib.posix" takes 0, 10 and 12. If one is missing, nothing is marked at all.
        std::size_t from = 0;
        for (std::size_t q = 0; q < query.size();) {
            const std::size_t width = Utf8Length(static_cast<unsigned char>(query[q]));
            const std::size_t p = folded.find(query.substr(q, width), from);
            if (p == std::string_view::npos) return {};
            takeRange(p, width);
            from = p + width;
            q += width;
        }
    }
    std::vector<bool> marked(std::size_t(name.size()), false);
    for (std::size_t b : bytes) {
        // Bytes of one character mark it once, and a match on part of its folding marks the whole
        // character.
        const int c = f.source[b];
        marked[std::size_t(c)] = true;
        // The second half of a surrogate pair goes with the first.
        if (c + 1 < name.size() && name.at(c + 1).isLowSurrogate()) marked[std::size_t(c) + 1] = true;
    }
    for (int i = 0; i < int(marked.size()); ++i) {
        if (!marked[std::size_t(i)]) continue;
        // Neighbours join into one run: marks at 0, 1 and 4 give (0, 2) and (4, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == i) {
            ++runs.back().second;
        } else {
            runs.emplace_back(i, 1);
        }
    }
    return runs;
}

}  // namespace morvex
