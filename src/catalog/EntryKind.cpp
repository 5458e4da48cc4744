#include "EntryKind.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace morvex {

EntryKind EntryKindOf(std::string_view type) {
    std::string t(type);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    struct Name {
        const char* text;
        EntryKind kind;
    };
    // Devhelp's types and the docset types of Dash's list, with their short
    // forms from Apple's docsets.
    static constexpr Name kNames[] = {
        {"function", EntryKind::Function},  {"func", EntryKind::Function},
        {"builtin", EntryKind::Function},    {"procedure", EntryKind::Function},
        {"command", EntryKind::Function},    {"operator", EntryKind::Function},
        {"method", EntryKind::Method},      {"clm", EntryKind::Method},
        {"instm", EntryKind::Method},       {"intfm", EntryKind::Method},
        {"constructor", EntryKind::Method}, {"class", EntryKind::Class},
        {"cl", EntryKind::Class},           {"struct", EntryKind::Class},
        {"interface", EntryKind::Class},    {"protocol", EntryKind::Class},
        {"trait", EntryKind::Class},        {"exception", EntryKind::Class},
        {"type", EntryKind::Type},          {"typedef", EntryKind::Type},
        {"tdef", EntryKind::Type},          {"enum", EntryKind::Type},
        {"union", EntryKind::Type},         {"macro", EntryKind::Macro},
        {"keyword", EntryKind::Keyword},    {"statement", EntryKind::Keyword},
        {"element", EntryKind::Keyword},    {"tag", EntryKind::Keyword},
        {"directive", EntryKind::Keyword},  {"module", EntryKind::Module},
        {"package", EntryKind::Module},     {"namespace", EntryKind::Module},
        {"library", EntryKind::Module},     {"header", EntryKind::Module},
        {"constant", EntryKind::Constant},  {"variable", EntryKind::Constant},
        {"attribute", EntryKind::Constant}, {"property", EntryKind::Constant},
        {"field", EntryKind::Constant},     {"value", EntryKind::Constant},
        {"member", EntryKind::Constant},    {"enumerator", EntryKind::Constant},
        {"global", EntryKind::Constant},    {"option", EntryKind::Constant},
        {"section", EntryKind::Section},    {"guide", EntryKind::Guide},
        {"sample", EntryKind::Guide},       {"category", EntryKind::Section},
        {"entry", EntryKind::Index},        {"index", EntryKind::Index},
        {"word", EntryKind::Index},
    };
    for (const Name& name : kNames) {
        if (t == name.text) return name.kind;
    }
    return EntryKind::Unknown;
}

}  // namespace morvex
