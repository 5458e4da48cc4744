// The table of formats: each file name finds its row, in the places where
// that format is looked for, and each address scheme the row that serves it.
#include "BookFormats.h"

#include <gtest/gtest.h>

#include <set>

namespace morvex {
namespace {

TEST(BookFormats, TellsBooksByTheirNames) {
    struct Case {
        const char* name;
        bool book;
        const char* format;
        const char* stem;
    };
    const Case cases[] = {
        {"cppreference-doc-en-cpp.devhelp2", true, "Devhelp", "cppreference-doc-en-cpp"},
        {"python3.11.devhelp.gz", true, "Devhelp", "python3.11"},
        {"old.DEVHELP", true, "Devhelp", "old"},
        {"x.devhelp2.gz", true, "Devhelp", "x"},
        {"qtcore.qch", true, "Qt help", "qtcore"},
        {"Foo.docset", true, "docset", "Foo"},
        {"Help.CHM", true, "CHM", "Help"},
        {"html.lst", true, "site list", "html"},
        {".qch", false, "Devhelp", ""},
        {"notes.txt", false, "Devhelp", ""},
    };
    for (const Case& c : cases) {
        const std::optional<BookFileName> found = ClassifyBookFile(c.name);
        ASSERT_EQ(found.has_value(), c.book) << c.name;
        if (!found) continue;
        EXPECT_STREQ(found->format->name, c.format) << c.name;
        EXPECT_EQ(found->stem, c.stem) << c.name;
    }
}

TEST(BookFormats, EachPlaceFindsOnlyItsFormats) {
    struct Case {
        const char* name;
        unsigned place;
        const char* format;  // nullptr: not looked for there
    };
    const Case cases[] = {
        {"html.lst", kProgramFolder, "site list"},
        {"html.lst", kUserFolder, "site list"},
        {"x.qch", kProgramFolder, nullptr},
        {"x.qch", kHelpTree, "Qt help"},
        {"x.devhelp2", kHelpTree, nullptr},
        {"x.devhelp2", kShelf, "Devhelp"},
        {"x.docset", kShelf, nullptr},
        {"x.docset", kDocsetFolder, "docset"},
        {"x.chm", kUserFolder, "CHM"},
        {"x.chm", kDocsetFolder, nullptr},
        // The longest suffix wins whatever the order of the rows.
        {"x.devhelp2.gz", kUserFolder, "Devhelp"},
    };
    for (const Case& c : cases) {
        const std::optional<BookFileName> found = ClassifyBookFile(c.name, c.place);
        ASSERT_EQ(found.has_value(), c.format != nullptr) << c.name << " in " << c.place;
        if (found) {
            EXPECT_STREQ(found->format->name, c.format) << c.name;
        }
    }
}

TEST(BookFormats, SchemesAndItemsFindTheirRows) {
    std::set<std::string> schemes;
    for (const BookFormatRow& row : BookFormatTable()) {
        // Every row can be found and read; one of its own places or suffixes.
        EXPECT_TRUE(row.describe != nullptr && row.load != nullptr) << row.name;
        EXPECT_TRUE(!row.suffixes.empty() || (row.discover != nullptr && row.owns != nullptr)) << row.name;
        if (row.scheme == nullptr) continue;
        EXPECT_TRUE(row.scheme->read != nullptr && row.scheme->file != nullptr) << row.name;
        EXPECT_TRUE(schemes.insert(row.scheme->name).second) << row.scheme->name;
        EXPECT_EQ(BookFormatOfScheme(row.scheme->name), &row);
    }
    EXPECT_EQ(schemes, (std::set<std::string>{"man", "morvex-chm", "qthelp"}));
    EXPECT_EQ(BookFormatOfScheme("man")->scheme->form, BookScheme::Form::Path);
    EXPECT_STREQ(BookFormatOfScheme("QtHelp")->name, "Qt help");
    EXPECT_EQ(BookFormatOfScheme("file"), nullptr);
    EXPECT_EQ(BookFormatOfScheme("qthel"), nullptr);

    EXPECT_STREQ(BookFormatOf(CatalogItem{"a.lst", "/p/a.lst", "/p/", "A", ""})->name, "site list");
    EXPECT_STREQ(BookFormatOf(CatalogItem{"Foo.docset", "/z/Foo.docset", "/z/", "Foo", "Foo"})->name, "docset");
    EXPECT_EQ(BookFormatOf(CatalogItem{"notes.txt", "/p/notes.txt", "/p/", "", ""}), nullptr);
    EXPECT_STREQ(BookFormatOf(CatalogItem{"man", "man:", "/usr/share/man/", "マニュアルページ", "man"})->name,
                 "man pages");
}

}  // namespace
}  // namespace morvex
