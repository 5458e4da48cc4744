/*
 * Splits the text of a book's entry into the name to match, the name to show and a kind, and
 * derives site keys and ranking weights. NameOfEntry tries the known spellings in a fixed order,
 * hands what stands in brackets to ReadQualifier, and uses the link's anchor to supply or confirm
 * a qualified name. Text in no known form stays as it came. The functions share no state, and the
 * views passed between the helpers point into the caller's text.
 */
#include "KeywordNames.h"

#include <algorithm>
#include <cctype>

namespace morvex {
namespace {

// Accepts "os.path" and "_x", but not "operator+", "index-3" or a name with a dot at either end.
// The cast to unsigned char is needed because isalnum is undefined for negative values, which
// bytes above 127 can be.
bool IsIdentifierPath(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '.';
    });
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// What a qualifier says: "in module os.path", "class in ast", "str method",
// "pathlib.Path class method", "built-in function", "C function".
struct Qualifier {
    // A view into the text given to ReadQualifier, so it must not outlive that text. Empty when no
    // usable owner was found.
    std::string_view owner;  // what the name is a member of, when it says
    EntryKind kind = EntryKind::Unknown;
    bool callable = false;
};

Qualifier ReadQualifier(std::string_view q) {
    Qualifier result;
    // Gives an empty view both when the lead is missing and when nothing follows it, so a bare
    // "class in " falls through to the general case at the end.
    auto after = [&q](std::string_view lead) -> std::string_view {
        return q.starts_with(lead) ? q.substr(lead.size()) : std::string_view();
    };
    if (const auto m = after("in module "); !m.empty()) {
        result.owner = m;
    } else if (const auto c = after("class in "); !c.empty()) {
        result.owner = c;
        result.kind = EntryKind::Class;
    } else if (const auto e = after("exception in "); !e.empty()) {
        result.owner = e;
        result.kind = EntryKind::Class;
    } else if (q == "built-in function") {
        result.kind = EntryKind::Function;
        result.callable = true;
    } else if (q == "built-in class" || q == "built-in exception") {
        result.kind = EntryKind::Class;
    } else if (q == "C function" || q == "C macro") {
        result.kind = q == "C macro" ? EntryKind::Macro : EntryKind::Function;
    } else if (q == "C type") {
        result.kind = EntryKind::Type;
    } else if (q == "C var" || q == "C member" || q == "built-in variable") {
        result.kind = EntryKind::Constant;
    } else {
        // Splits at the first space: "pathlib.Path class method" gives the owner "pathlib.Path"
        // and the rest "class method", which counts as a method by its ending. A lone word such as
        // "method" has no owner and ends up as a constant.
        const std::size_t space = q.find(' ');
        const std::string_view what = space == std::string_view::npos ? q : q.substr(space + 1);
        const bool method = EndsWith(what, "method");
        const bool data = what == "attribute" || what == "property" || what == "data" || what == "member";
        if (space != std::string_view::npos && (method || data)) {
            result.owner = q.substr(0, space);
            result.kind = method ? EntryKind::Method : EntryKind::Constant;
            result.callable = method;
        } else {
            // "2to3 fixer", "pdb command", "opcode": a name of a tool's own
            // world, after the language's.
            result.kind = EntryKind::Constant;
        }
    }
    // The owner is later joined to the name with a dot, so one that is not a plain dotted path is
    // dropped; the kind found with it stays.
    if (!IsIdentifierPath(result.owner)) result.owner = {};
    return result;
}

// Sphinx makes such anchors for index terms that point into running text.
bool IsIndexAnchor(std::string_view anchor) {
    return anchor.starts_with("index-");
}

// A manual page's entry, "printf(3) — formatted output conversion" or
// "printf(3)": the length of its name with the section, 0 when it is not
// one. The description is what the page is about, not its name: its words
// would make "d" find every page that mentions "environment.d".
std::size_t ManualPageName(std::string_view text) {
    const std::size_t open = text.find('(');
    if (open == 0 || open == std::string_view::npos || text.substr(0, open).find(' ') != std::string_view::npos)
        return 0;
    // The section must start with a digit and hold only letters and digits, so "printf(3)" and
    // "printf(3p)" pass while "print()" and "f(x)" do not.
    const std::size_t close = text.find(')', open);
    if (close == std::string_view::npos || close == open + 1 || !std::isdigit(static_cast<unsigned char>(text[open + 1])))
        return 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) return 0;
    }
    const std::string_view rest = text.substr(close + 1);
    // The closing bracket must end the text or be followed by a spaced em dash, written here as
    // its UTF-8 bytes. For "printf(3)" the bracket is at 8, so the length is 9.
    return rest.empty() || rest.starts_with(" \xE2\x80\x94 ") ? close + 1 : 0;
}

}  // namespace

KeywordName NameOfEntry(std::string_view raw, std::string_view path, EntryKind given) {
    // Both names start as the raw text, and each branch below replaces only what it can improve
    // on.
    KeywordName name{std::string(raw), std::string(raw), given};
    const std::size_t hash = path.find('#');
    const std::string_view anchor = hash == std::string_view::npos ? std::string_view() : path.substr(hash + 1);
    std::string_view text = raw;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // A kind given by the book is kept. Otherwise the last known kind set wins, so the order of
    // the calls below matters.
    auto setKind = [&name, given](EntryKind kind) {
        if (given == EntryKind::Unknown && kind != EntryKind::Unknown) name.kind = kind;
    };

    // Tested first, because a description that itself ends in brackets would otherwise be split at
    // its last " (". The text shown keeps the description.
    if (const std::size_t manual = ManualPageName(text); manual > 0) {
        name.match = std::string(text.substr(0, manual));
    } else if (text.size() > 2 && text.front() == '(' && text.back() == ')') {
        // The name left out: "(pathlib.Path method)" at "#pathlib.Path.exists".
        const Qualifier q = ReadQualifier(text.substr(1, text.size() - 2));
        // Without a usable anchor there is no name to put in, so the entry keeps its raw text and
        // the qualifier's kind is not used either.
        if (IsIdentifierPath(anchor) && !IsIndexAnchor(anchor)) {
            name.match = std::string(anchor);
            name.display = name.match + (q.callable ? "()" : "");
            setKind(q.kind);
        }
    } else if (const std::size_t open = text.rfind(" ("); open != std::string_view::npos && text.back() == ')') {
        std::string_view proper = text.substr(0, open);
        // Cuts off " (" in front and ")" behind. "join() (in module os.path)" has 26 characters
        // with the split at 6, so 17 are left: "in module os.path".
        const Qualifier q = ReadQualifier(text.substr(open + 2, text.size() - open - 3));
        const bool call = EndsWith(proper, "()");
        if (call) proper.remove_suffix(2);
        // "in module os.path" gives no kind of its own, so the "()" after "join" makes it a
        // function.
        setKind(q.kind != EntryKind::Unknown ? q.kind : call ? EntryKind::Function : EntryKind::Unknown);
        name.match = std::string(proper);
        if (!q.owner.empty() && IsIdentifierPath(proper)) {
            const std::string qualified = std::string(q.owner) + "." + std::string(proper);
            // An anchor that names something else overrules the guess. With "#os.path.join" or no
            // anchor the match becomes "os.path.join"; with "#index-4" it stays "join" and the raw
            // text is shown.
            if (anchor.empty() || anchor == qualified) {
                name.match = qualified;
                name.display = qualified + (call || q.callable ? "()" : "");
            }
        }
    } else if (EndsWith(text, "()") && text.size() > 2) {
        name.match = std::string(text.substr(0, text.size() - 2));
        setKind(EntryKind::Function);
    }
    // Comes after the branches so that an index anchor replaces the kind read from the text, and
    // so that the module test below can compare with the final match.
    if (IsIndexAnchor(anchor)) setKind(EntryKind::Index);
    // Sphinx's anchor of a module's own entry: "library/os.html#module-os".
    if (anchor.starts_with("module-") && anchor.substr(7) == name.match) setKind(EntryKind::Module);
    return name;
}

std::uint8_t KindWeight(EntryKind kind) {
    switch (kind) {
        case EntryKind::Constant: return 1;
        case EntryKind::Section:
        case EntryKind::Guide: return 2;
        case EntryKind::Index: return 3;
        // Takes in Unknown too; a new kind ranks with the functions unless it gets a case above.
        default: return 0;
    }
}

std::string SearchKeyOf(std::string_view hint, std::string_view fileName) {
    std::string_view source = hint;
    if (source.empty()) {
        source = fileName;
        // Only the last extension goes, and a name whose only dot is its first character stays
        // whole, as cutting there would leave nothing.
        if (const std::size_t dot = source.rfind('.'); dot != std::string_view::npos && dot > 0)
            source = source.substr(0, dot);
    } else {
        // "cppreference-doc-en-cpp", "cppreference-doc-en-c": a set of books
        // told apart by their last part.
        std::size_t parts = 1 + std::size_t(std::count(source.begin(), source.end(), '-'));
        const std::size_t last = source.rfind('-');
        // Needs three parts or more and a last one of 1 to 4 characters. "cppreference-doc-en-cpp"
        // has four and gives "cpp"; "foo-bar" stays whole, and so does a hint that ends in a dash,
        // which would give an empty key.
        if (parts >= 3 && source.size() - last - 1 <= 4 && last + 1 < source.size())
            source = source.substr(last + 1);
    }
    std::string key;
    for (const char c : source) {
        if (c == ' ' || c == '\t' || c == ':' || c == ',') continue;
        key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    // Compared after lowering, so a file named "C++" gets the same key as the "cpp" book set.
    if (key == "c++") key = "cpp";
    return key;
}

}  // namespace morvex
