// What ranked keyword search gives a user: names proper ("print" for
// "print()", names recovered from Python's anchors), the kinds books give,
// members' whole names, one row per page across copies of one set of
// documentation, search keys as scopes, and any number of sites.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KeywordMatcher.h"
#include "KeywordNames.h"
#include "KeywordSearch.h"
#include "SiteBuilder.h"
#include "SiteKeywords.h"

namespace morvex {
namespace {

struct Entry {
    std::string name;
    std::string path;
    EntryKind kind = EntryKind::Unknown;
};

// A site of one category holding the entries in order.
std::shared_ptr<const SiteKeywords> Site(const std::vector<Entry>& list, const std::string& base,
                                         const std::string& key) {
    SiteBuilder builder;
    std::vector<std::uint8_t> kinds(1, 0);
    const NodeId top = builder.AddCategory(kNoNode, "top");
    for (const Entry& e : list) {
        builder.AddEntry(top, e.name, e.path);
        kinds.push_back(std::uint8_t(e.kind));
    }
    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);
    return SiteKeywords::Build(outline, &entries, SiteFacts{base, key, &kinds});
}

void Add(KeywordIndex& index, const std::string& file, const std::string& caption,
         std::shared_ptr<const SiteKeywords> keywords) {
    index.sites.push_back(KeywordSite{"/books/" + file, file, caption, std::move(keywords)});
}

std::vector<std::string> Names(const std::vector<KeywordRow>& rows) {
    std::vector<std::string> names;
    for (const KeywordRow& row : rows) names.push_back(row.name.toStdString());
    return names;
}

TEST(KeywordNames, NameProperAndWhatItIs) {
    struct Case {
        const char* raw;
        const char* path;
        EntryKind given;
        const char* match;
        const char* display;
        EntryKind kind;
    };
    const Case cases[] = {
        {"(pathlib.Path method)", "library/pathlib.html#pathlib.Path.exists", EntryKind::Unknown,
         "pathlib.Path.exists", "pathlib.Path.exists()", EntryKind::Method},
        {"(pathlib.PurePath attribute)", "library/pathlib.html#pathlib.PurePath.name", EntryKind::Unknown,
         "pathlib.PurePath.name", "pathlib.PurePath.name", EntryKind::Constant},
        {"print()", "library/functions.html#print", EntryKind::Unknown, "print", "print()", EntryKind::Function},
        {"print", "reference/datamodel.html#index-75", EntryKind::Unknown, "print", "print", EntryKind::Index},
        {"join() (in module os.path)", "library/os.path.html#os.path.join", EntryKind::Unknown, "os.path.join",
         "os.path.join()", EntryKind::Function},
        {"split() (str method)", "library/stdtypes.html#str.split", EntryKind::Unknown, "str.split",
         "str.split()", EntryKind::Method},
        {"Path (class in pathlib)", "library/pathlib.html#pathlib.Path", EntryKind::Unknown, "pathlib.Path",
         "pathlib.Path", EntryKind::Class},
        {"abs() (built-in function)", "library/functions.html#abs", EntryKind::Unknown, "abs",
         "abs() (built-in function)", EntryKind::Function},
        {"PyList_New (C function)", "c-api/list.html#c.PyList_New", EntryKind::Unknown, "PyList_New",
         "PyList_New (C function)", EntryKind::Function},
        // the anchor does not agree with the owner: the name stays as it is
        {"sep (in module os)", "library/os.html#os.sep2", EntryKind::Unknown, "sep", "sep (in module os)",
         EntryKind::Unknown},
        // the book's own kind wins over what the name says
        {"std::vector::push_back", "en/cpp/container/vector/push_back.html", EntryKind::Function,
         "std::vector::push_back", "std::vector::push_back", EntryKind::Function},
        {"operator==(std::lognormal_distribution)", "x.html", EntryKind::Function,
         "operator==(std::lognormal_distribution)", "operator==(std::lognormal_distribution)",
         EntryKind::Function},
        {"(memoryview method)", "library/stdtypes.html#index-40", EntryKind::Unknown, "(memoryview method)",
         "(memoryview method)", EntryKind::Index},
        // a manual page: the name with its section, without the description
        {"printf(3) — formatted output conversion", "printf(3)", EntryKind::Function, "printf(3)",
         "printf(3) — formatted output conversion", EntryKind::Function},
        {"systemd-environment-d-generator(8) — Load variables specified by environment.d",
         "systemd-environment-d-generator(8)", EntryKind::Unknown, "systemd-environment-d-generator(8)",
         "systemd-environment-d-generator(8) — Load variables specified by environment.d", EntryKind::Unknown},
        {"printf.h(3head)", "printf.h(3head)", EntryKind::Module, "printf.h(3head)", "printf.h(3head)",
         EntryKind::Module},
        // a module's own entry in Sphinx's index
        {"socketserver", "library/socketserver.html#module-socketserver", EntryKind::Unknown, "socketserver",
         "socketserver", EntryKind::Module},
        {"os.path", "library/os.path.html#module-os.path", EntryKind::Unknown, "os.path", "os.path",
         EntryKind::Module},
    };
    for (const Case& c : cases) {
        const KeywordName name = NameOfEntry(c.raw, c.path, c.given);
        EXPECT_EQ(name.match, c.match) << c.raw;
        EXPECT_EQ(name.display, c.display) << c.raw;
        EXPECT_EQ(name.kind, c.kind) << c.raw;
    }
}

TEST(KeywordNames, SearchKeys) {
    struct Case {
        const char* hint;
        const char* file;
        const char* key;
    };
    const Case cases[] = {
        {"cppreference-doc-en-cpp", "cppreference-doc-en-cpp.devhelp2", "cpp"},
        {"cppreference-doc-en-c", "cppreference-doc-en-c.devhelp2", "c"},
        {"Python 3.11", "python3.11.devhelp.gz", "python3.11"},
        {"cpp", "C++.docset", "cpp"},
        {"", "html.lst", "html"},
        {"", "mdn-ja.lst", "mdn-ja"},
        {"libxslt", "libxslt.devhelp2", "libxslt"},
        {"c++", "x.devhelp2", "cpp"},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchKeyOf(c.hint, c.file), c.key) << c.hint << " " << c.file;
}

// Python's Devhelp book as it names things, in its order: the index term
// and the data model's mention come before the built-in.
KeywordIndex PythonBook() {
    KeywordIndex index;
    Add(index, "python3.11.devhelp.gz", "Python 3.11 Documentation",
        Site({{"print", "reference/datamodel.html#index-75"},
              {"print", "reference/simple_stmts.html#index-3"},
              {"pprint", "library/pprint.html", EntryKind::Section},
              {"print()", "library/functions.html#print"},
              {"len", "reference/datamodel.html#index-20"},
              {"__len__() (object method)", "reference/datamodel.html#object.__len__"},
              {"len()", "library/functions.html#len"},
              {"(pathlib.Path method)", "library/pathlib.html#pathlib.Path.exists"},
              {"exists() (in module os.path)", "library/os.path.html#os.path.exists"},
              {"(pathlib.Path method)", "library/pathlib.html#pathlib.Path.expanduser"},
              {"open() built-in function", "library/functions.html#index-4"},
              {"open() (in module os)", "library/os.html#os.open"},
              {"open()", "library/functions.html#open"}},
             "file:///usr/share/doc/python3.11/html/", "python3.11"));
    return index;
}

TEST(KeywordRelevance, PythonBuiltinsAndRecoveredNamesComeFirst) {
    const KeywordIndex index = PythonBook();
    struct Case {
        const char* query;
        const char* first;
        const char* address;
    };
    const Case cases[] = {
        {"print", "print()", "file:///usr/share/doc/python3.11/html/library/functions.html#print"},
        {"len", "len()", "file:///usr/share/doc/python3.11/html/library/functions.html#len"},
        {"pathlib.Path.exists", "pathlib.Path.exists()",
         "file:///usr/share/doc/python3.11/html/library/pathlib.html#pathlib.Path.exists"},
        {"exists", "os.path.exists()", "file:///usr/share/doc/python3.11/html/library/os.path.html#os.path.exists"},
        {"open", "open()", "file:///usr/share/doc/python3.11/html/library/functions.html#open"},
        {"pathlib.path.EXISTS", "pathlib.Path.exists()",
         "file:///usr/share/doc/python3.11/html/library/pathlib.html#pathlib.Path.exists"},
    };
    for (const Case& c : cases) {
        const std::vector<KeywordRow> rows = SearchKeywords(index, QString::fromUtf8(c.query));
        ASSERT_FALSE(rows.empty()) << c.query;
        EXPECT_EQ(rows.front().name.toStdString(), c.first) << c.query;
        EXPECT_EQ(rows.front().address, c.address) << c.query;
        EXPECT_EQ(rows.front().key, "python3.11") << c.query;
    }
    // The built-in before the mentions of the same word, and the member
    // whose whole last part is the query before names that start with it.
    EXPECT_EQ(Names(SearchKeywords(index, QStringLiteral("print"))),
              (std::vector<std::string>{"print()", "print", "print", "pprint"}));
    EXPECT_EQ(Names(SearchKeywords(index, QStringLiteral("open"))),
              (std::vector<std::string>{"open()", "os.open()", "open() built-in function"}));
}

// What stands out at the first letters: a class's own interface, not the
// members it inherits; not a module's size; not a member whose whole last
// part is a letter or two; a member's prefix by the length of its last part;
// and a manual page by its name, not the words of its description.
TEST(KeywordRelevance, WhatComesFirstAtShortPrefixes) {
    KeywordIndex index;
    std::vector<Entry> cpp = {
        {"std::string", "en/cpp/string/basic_string.html", EntryKind::Class},
        {"std::strstream", "en/cpp/io/strstream.html", EntryKind::Class},
        {"std::binomial_distribution", "en/cpp/numeric/random/binomial_distribution.html", EntryKind::Class},
        {"std::binomial_distribution::t", "en/cpp/numeric/random/binomial_distribution/params.html",
         EntryKind::Function},
        {"std::tuple", "en/cpp/utility/tuple.html", EntryKind::Class}};
    for (const char* own : {"at", "size", "find", "substr"})
        cpp.push_back({std::string("std::string::") + own, std::string("en/cpp/string/basic_string/") + own + ".html",
                       EntryKind::Function});
    cpp.push_back({"std::strstream::str", "en/cpp/io/strstream/str.html", EntryKind::Function});
    // A stream's inherited members lead to its bases' pages.
    for (const char* inherited : {"get", "peek", "read", "write", "flush", "good", "eof", "fail", "bad", "clear"})
        cpp.push_back({std::string("std::strstream::") + inherited,
                       std::string("en/cpp/io/basic_istream/") + inherited + ".html", EntryKind::Function});
    Add(index, "cppreference-doc-en-cpp.devhelp2", "C++", Site(cpp, "file:///cpp/", "cpp"));
    std::vector<Entry> python = {{"turtle", "library/turtle.html#module-turtle"},
                                 {"tuple (built-in class)", "library/stdtypes.html#tuple"},
                                 {"sorted()", "library/functions.html#sorted"},
                                 {"socketserver", "library/socketserver.html#module-socketserver"}};
    for (const char* name : {"forward", "back", "left", "right", "goto", "circle", "dot", "stamp", "speed"})
        python.push_back({std::string("turtle.") + name, std::string("library/turtle.html#turtle.") + name});
    for (const char* name : {"TCPServer", "UDPServer", "BaseServer", "ForkingMixIn", "ThreadingMixIn"})
        python.push_back({std::string("socketserver.") + name, std::string("library/socketserver.html#socketserver.") + name});
    Add(index, "python3.11.devhelp.gz", "Python", Site(python, "file:///py/", "python3.11"));
    Add(index, "man", "manual pages",
        Site({{"systemd-environment-d-generator(8) — Load variables specified by environment.d",
               "systemd-environment-d-generator(8)"},
              {"dash(1) — command interpreter", "dash(1)"}},
             "man:", "man"));
    struct Case {
        const char* typed;
        const char* first;
    };
    const Case cases[] = {
        {"std::s", "std::string"},   // 4 members of its own against 1 and 10 inherited
        {"tu", "tuple (built-in class)"},  // not the module of 9 functions
        {"so", "sorted()"},          // nor the one of 5 classes
        {"t", "tuple (built-in class)"},   // not the member named "t"
        {"d", "turtle.dot"},         // "dot" is as short as a name; not "… environment.d"
        {"da", "dash(1) — command interpreter"},
        {"turtle", "turtle"},
        {"std::binomial_distribution::t", "std::binomial_distribution::t"},
    };
    for (const Case& c : cases) {
        const auto rows = SearchKeywords(index, QString::fromUtf8(c.typed));
        ASSERT_FALSE(rows.empty()) << c.typed;
        EXPECT_EQ(rows.front().name.toStdString(), c.first) << c.typed;
    }
}

TEST(KeywordRelevance, OrderDoesNotDependOnTheSiteShownButATieGoesToIt) {
    KeywordIndex index;
    Add(index, "a.lst", "A", Site({{"sort", "a.html"}, {"std::sort", "s.html", EntryKind::Function}}, "file:///a/", "a"));
    Add(index, "b.lst", "B", Site({{"sorted", "b.html"}, {"sort", "b2.html"}}, "file:///b/", "b"));
    KeywordSearchOptions shownA, shownB;
    shownA.currentSite = 0;
    shownB.currentSite = 1;
    const auto rowsA = SearchKeywords(index, QStringLiteral("sort"), shownA);
    const auto rowsB = SearchKeywords(index, QStringLiteral("sort"), shownB);
    ASSERT_EQ(rowsA.size(), 4u);
    ASSERT_EQ(rowsB.size(), 4u);
    EXPECT_EQ(rowsA[0].sitePath, "/books/a.lst");  // the tie of the two "sort"
    EXPECT_EQ(rowsB[0].sitePath, "/books/b.lst");
    for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(rowsA[i].address, rowsB[i].address) << i;
    EXPECT_EQ(rowsA[2].name.toStdString(), "std::sort");  // a member's whole name after the names
}

// The C++ reference as a Devhelp book (a chapter and a keyword for the same
// class) and as a docset made from the same pages: one row, naming both.
KeywordIndex CppTwice() {
    KeywordIndex index;
    Add(index, "cppreference-doc-en-cpp.devhelp2", "C++ Standard Library reference",
        Site({{"std::unordered_multimap", "en/cpp/container/unordered_multimap.html", EntryKind::Section},
              {"std::unordered_multimap", "en/cpp/container/unordered_multimap.html", EntryKind::Class},
              {"std::unordered_multimap::insert", "en/cpp/container/unordered_multimap/insert.html",
               EntryKind::Function}},
             "file:///usr/share/cppreference/doc/html/", "cpp"));
    Add(index, "cppreference-doc-en-c.devhelp2", "C Standard Library reference",
        Site({{"qsort", "en/c/algorithm/qsort.html", EntryKind::Function}},
             "file:///usr/share/cppreference/doc/html/", "c"));
    Add(index, "C++.docset", "C++",
        Site({{"std::unordered_multimap", "en/cpp/container/unordered_multimap.html", EntryKind::Class},
              {"std::sort", "en/cpp/algorithm/sort.html", EntryKind::Function},
              {"std::qsort", "en/cpp/algorithm/qsort.html", EntryKind::Function}},
             "file:///home/u/.local/share/Zeal/Zeal/docsets/C++.docset/Contents/Resources/Documents/", "cpp"));
    return index;
}

TEST(KeywordRelevance, OnePagePerRowNamingItsSources) {
    const KeywordIndex index = CppTwice();
    const auto rows = SearchKeywords(index, QStringLiteral("std::unordered_multimap"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name.toStdString(), "std::unordered_multimap");
    EXPECT_EQ(rows[0].sources.size(), 3u);
    EXPECT_EQ(rows[0].captions, (QStringList{"C++ Standard Library reference", "C++"}));
    EXPECT_EQ(rows[0].sitePath, "/books/cppreference-doc-en-cpp.devhelp2");  // the first found
    EXPECT_EQ(rows[1].name.toStdString(), "std::unordered_multimap::insert");

    KeywordSearchOptions docsetShown;
    docsetShown.currentSite = 2;
    const auto shown = SearchKeywords(index, QStringLiteral("std::unordered_multimap"), docsetShown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].sitePath, "/books/C++.docset");  // the copy on screen opens
    EXPECT_EQ(shown[0].address,
              "file:///home/u/.local/share/Zeal/Zeal/docsets/C++.docset/Contents/Resources/Documents/"
              "en/cpp/container/unordered_multimap.html");
}

TEST(KeywordRelevance, KeysScopeTheSearch) {
    const KeywordIndex index = CppTwice();
    auto sitesOf = [&](const char* typed) {
        std::vector<std::string> sites;
        for (const KeywordRow& row : SearchKeywords(index, QString::fromUtf8(typed)))
            for (const KeywordSource& s : row.sources) sites.push_back(index.sites[s.site].name);
        return sites;
    };
    // "cpp:" is the key of the C++ book and the C++ docset, not every file
    // whose name starts with "cpp" (the C book's does too).
    const std::vector<std::string> cpp = sitesOf("cpp:sort");
    ASSERT_FALSE(cpp.empty());
    EXPECT_EQ(cpp.front(), "C++.docset");  // std::sort
    EXPECT_EQ(std::count(cpp.begin(), cpp.end(), "cppreference-doc-en-c.devhelp2"), 0);
    EXPECT_EQ(sitesOf("c:sort"), (std::vector<std::string>{"cppreference-doc-en-c.devhelp2"}));
    EXPECT_EQ(sitesOf("cpp,c:qsort").size(), 2u);
    EXPECT_EQ(sitesOf("site:c qsort"), (std::vector<std::string>{"cppreference-doc-en-c.devhelp2"}));
    // not a key: a prefix of file names, as before
    EXPECT_EQ(sitesOf("cppreference-doc-en-c:qsort"), (std::vector<std::string>{"cppreference-doc-en-c.devhelp2"}));
    // std::sort is a query, not a scope
    EXPECT_EQ(sitesOf("std::sort").front(), "C++.docset");
}

TEST(KeywordRelevance, TenThousandSiteListsAndTheBooksAfterThem) {
    KeywordIndex index;
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        Add(index, "list" + n + ".lst", "List " + n, Site({{"entry" + n, n + ".html"}}, "file:///l/", "list" + n));
    }
    Add(index, "python3.11.devhelp.gz", "Python", PythonBook().sites[0].keywords);
    const auto list = SearchKeywords(index, QStringLiteral("entry8999"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sitePath, "/books/list8999.lst");
    const auto book = SearchKeywords(index, QStringLiteral("pathlib.Path.exists"));
    ASSERT_FALSE(book.empty());
    EXPECT_EQ(book[0].sitePath, "/books/python3.11.devhelp.gz");
    EXPECT_EQ(SearchKeywords(index, QStringLiteral("list9500:entry")).size(), 1u);
}

}  // namespace
}  // namespace morvex

namespace morvex {
namespace {

TEST(KeywordMatching, OnlyTheNewestQuestionIsAnswered) {
    const KeywordIndex python = PythonBook();
    auto index = std::make_shared<const KeywordIndex>(python);
    KeywordMatcher matcher;
    std::uint64_t last = 0;
    for (const char* typed : {"p", "pr", "pri", "prin", "print"}) {
        SearchQuery query;
        query.folded = typed;
        last = matcher.Ask(index, query, {});
    }
    ASSERT_TRUE(matcher.WaitForAnswer(10000));
    const KeywordMatcher::Answer answer = matcher.Result();
    EXPECT_EQ(answer.ticket, last);
    ASSERT_FALSE(answer.rows.empty());
    EXPECT_EQ(answer.rows.front().name.toStdString(), "print()");
}

TEST(KeywordMatching, AStoppedSearchEndsEarly) {
    // Many names that all hold the query, the one that is the query last:
    // stopped at once, the search ends among the first names and misses it.
    SiteBuilder builder;
    const NodeId top = builder.AddCategory(kNoNode, "top");
    for (int i = 0; i < 200000; ++i) builder.AddEntry(top, "xx_name_" + std::to_string(i), "p.html");
    builder.AddEntry(top, "name", "name.html");
    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);
    KeywordIndex index;
    Add(index, "big.lst", "Big", SiteKeywords::Build(outline, &entries, {}));
    std::atomic<bool> stop{true};
    KeywordScope scope;
    scope.stop = &stop;
    auto best = [&] {
        const auto hits = index.Find("name", scope, 100);
        return hits.empty() ? std::string() : index.sites[0].keywords->RawName(hits.front().entry);
    };
    EXPECT_NE(best(), "name");
    stop = false;
    EXPECT_EQ(best(), "name");
}

}  // namespace
}  // namespace morvex
