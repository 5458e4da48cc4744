#pragma once

// Pages for the full-text benchmark when Debian's cppreference-doc-en-html is
// not installed: as many pages of about the same size and make-up (a large
// navigation bar, headings, declarations, tables and prose of API words).

#include <filesystem>
#include <string>
#include <vector>

#include "KeywordCorpus.h"
#include "SiteGenerator.h"

namespace morvex::bench {

constexpr std::size_t kReferencePages = 4424;

inline std::string MakePage(Random& r, std::size_t index) {
    const auto& w = Words();
    auto word = [&] { return w[r.below(w.size())]; };
    const std::string name = "std::" + word() + "::" + word() + "_" + word();
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>" + name +
                       " - cppreference.com</title><style>.t-navbar{display:block}</style>"
                       "<script>var wgPageName='" + name + "';</script></head><body>"
                       "<div class=\"t-navbar\">";
    for (int i = 0; i < 120; ++i) page += "<a href=\"../x" + std::to_string(i) + ".html\">" + word() + "</a> ";
    page += "</div><div id=\"content\"><h1>" + name + "</h1><table class=\"t-dcl-begin\">";
    for (int i = 0; i < 8; ++i)
        page += "<tr><td><span class=\"kw\">template</span>&lt;class " + word() + "&gt; " + word() + " " +
                name + "(" + word() + "&amp; " + word() + ");</td><td>(" + std::to_string(i) + ")</td></tr>";
    page += "</table>";
    for (int section = 0; section < 6; ++section) {
        page += "<h3>" + word() + " " + word() + "</h3><p>";
        for (int i = 0; i < 160; ++i) page += word() + (i % 13 == 12 ? ". " : " ");
        page += "</p>";
    }
    page += "<div class=\"printfooter\">Retrieved from page " + std::to_string(index) + "</div></div></body></html>";
    return page;
}

// Writes the pages under `folder` in a few subfolders; returns their paths
// relative to it.
inline std::vector<std::string> WritePageCorpus(const std::string& folder) {
    Random random(99);
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < kReferencePages; ++i) {
        const std::string relative = "en/cpp/" + std::to_string(i % 40) + "/page" + std::to_string(i) + ".html";
        std::filesystem::create_directories(std::filesystem::path(folder + relative).parent_path());
        if (!WriteFile(folder + relative, MakePage(random, i))) std::abort();
        pages.push_back(relative);
    }
    return pages;
}

}  // namespace morvex::bench
