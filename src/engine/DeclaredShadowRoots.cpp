#include "DeclaredShadowRoots.h"

#include <QByteArrayView>

namespace morvex {

namespace {

constexpr QByteArrayView kTemplate = "<template";
constexpr QByteArrayView kRenamed = "data-inert-";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsDeclaration(QByteArrayView name) {
    return name.compare("shadowroot", Qt::CaseInsensitive) == 0 ||
           name.compare("shadowrootmode", Qt::CaseInsensitive) == 0;
}

// Reads a tag's attributes from `i` (just past its name) the way an HTML
// tokenizer does, up to the tag's end; calls `found` with the offset of
// each declaring attribute's name. Returns the offset past the tag.
template <typename Found>
qsizetype ReadAttributes(QByteArrayView html, qsizetype i, Found found) {
    const qsizetype n = html.size();
    while (i < n && html[i] != '>') {
        while (i < n && (IsSpace(html[i]) || html[i] == '/')) ++i;
        const qsizetype start = i;
        // A name may begin with '=' (the tokenizer takes it as a letter).
        if (i < n && html[i] == '=') ++i;
        while (i < n && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
        if (i > start && IsDeclaration(html.sliced(start, i - start))) found(start);
        while (i < n && IsSpace(html[i])) ++i;
        if (i >= n || html[i] != '=') continue;
        ++i;
        while (i < n && IsSpace(html[i])) ++i;
        if (i < n && (html[i] == '"' || html[i] == '\'')) {
            const qsizetype close = html.indexOf(html[i], i + 1);
            i = close < 0 ? n : close + 1;
        } else {
            while (i < n && !IsSpace(html[i]) && html[i] != '>') ++i;
        }
    }
    return i;
}

}  // namespace

QByteArray WithoutDeclaredShadowRoots(const QByteArray& html) {
    const QByteArrayView view(html);
    QByteArray out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = view.indexOf('<', at)) >= 0) {
        const qsizetype i = at + kTemplate.size();
        if (i > view.size() || qstrnicmp(view.data() + at, kTemplate.data(), size_t(kTemplate.size())) != 0 ||
            (i < view.size() && !IsSpace(view[i]) && view[i] != '/' && view[i] != '>')) {
            ++at;
            continue;
        }
        at = ReadAttributes(view, i, [&](qsizetype name) {
            if (out.isNull()) out.reserve(html.size() + 64);
            out.append(view.sliced(copied, name - copied));
            out.append(kRenamed);
            copied = name;
        });
    }
    if (out.isNull()) return html;
    out.append(view.sliced(copied));
    return out;
}

}  // namespace morvex
