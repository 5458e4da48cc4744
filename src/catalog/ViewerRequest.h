#pragma once

// What a start of the program asks the window to show, as data: parsed from
// the command line by the process that was started, and handed to the window
// already running (over the session bus) or to its own new window. Nothing in
// a request is ever run or taken for an option.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"

namespace morvex {

enum class RequestKind {
    Activate,  // no argument: bring the window forward
    Entry,     // SITE [ENTRY], as at a start
    Search,    // --search QUERY: the query in the search field
    Address,   // an address to show (or a dash-plugin:/dash: lookup)
};

struct ViewerRequest {
    RequestKind kind = RequestKind::Activate;
    StartupArguments arguments;  // Entry
    std::string text;            // Search: the query; Address: the address as given
};

// The schemes that argument 1 is taken as an address for, rather than the
// name of a site: lookups from editors, manual pages, web pages and files.
bool IsRequestAddress(std::string_view argument);

// The request of a command line. "--search QUERY" (or "--search=QUERY")
// anywhere before "--" makes a search; else argument 1 of an address scheme
// makes an address; else the two arguments are a site and an entry.
ViewerRequest RequestFromCommandLine(int argc, const char* const* argv);

// ---- dash-plugin: and dash: addresses ----
//
// Editors' documentation plugins ask for a lookup with one of
//   dash-plugin://keys=K1,K2&query=Q   (also dash-plugin:keys=…, with "?")
//   dash://K1,K2:Q  or  dash://Q        (also dash:…)
// The query is percent-decoded once; "+" stays "+".

struct DashLookup {
    std::vector<std::string> keys;  // search keys of books; empty: all books
    std::string query;              // UTF-8, never empty
    bool raise = true;              // false with prevent_activation=true
};

bool IsDashAddress(std::string_view address);

// The lookup, or nullopt with the reason (Japanese, UTF-8) in `error`.
std::optional<DashLookup> ParseDashAddress(std::string_view address, std::string& error);

// The search field's text for a lookup: "K1,K2:Q", or Q without keys.
std::string DashSearchText(const DashLookup& lookup);

// Queries longer than this are refused: no one types them.
inline constexpr std::size_t kMaxLookupQuery = 1024;

}  // namespace morvex
