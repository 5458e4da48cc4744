#include "DocsetReader.h"

#include <gtest/gtest.h>


#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPaths.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;
using test::Walk;
using test::MakeDatabase;

enum class Schema { SearchIndex, CoreData };

std::string MakeDocset(const TempFolder& dir, const std::string& name, Schema schema) {
    const std::string root = dir.path() + name + ".docset/";
    std::filesystem::create_directories(root + "Contents/Resources/Documents");
    test::writeBytes(root + "Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>)" + name + R"(</string>
  <key>CFBundleName</key><string>)" + name + R"( Reference</string>
  <key>DocSetPlatformFamily</key><string>x</string>
  <key>isDashDocset</key><true/>
  <key>dashIndexFilePath</key><string>start/index.html</string>
</dict></plist>)");
    const std::string index = root + "Contents/Resources/docSet.dsidx";
    if (schema == Schema::SearchIndex) {
        MakeDatabase(index, {
            "CREATE TABLE searchIndex(id INTEGER PRIMARY KEY, name TEXT, type TEXT, path TEXT)",
            "INSERT INTO searchIndex(name, type, path) VALUES ('push', 'Method', 'vec.html#push')",
            "INSERT INTO searchIndex(name, type, path) VALUES ('Vec', 'Struct', 'vec.html')",
            "INSERT INTO searchIndex(name, type, path) VALUES ('new', 'Method', "
            "'<dash_entry_name=new><dash_entry_originalName=Vec::new>vec.html#new')",
            "INSERT INTO searchIndex(name, type, path) VALUES ('operator=', 'Method', 'ops.html#assign')",
            "INSERT INTO searchIndex(name, type, path) VALUES ('online', 'Guide', 'https://example.org/')",
            "INSERT INTO searchIndex(name, type, path) VALUES ('escape', 'Guide', '../../../etc/passwd')",
        });
    } else {
        MakeDatabase(index, {
            "CREATE TABLE ZTOKEN (Z_PK INTEGER PRIMARY KEY, ZTOKENNAME VARCHAR, ZTOKENTYPE INTEGER, "
            "ZMETAINFORMATION INTEGER)",
            "CREATE TABLE ZTOKENTYPE (Z_PK INTEGER PRIMARY KEY, ZTYPENAME VARCHAR)",
            "CREATE TABLE ZTOKENMETAINFORMATION (Z_PK INTEGER PRIMARY KEY, ZFILE INTEGER, ZANCHOR VARCHAR)",
            "CREATE TABLE ZFILEPATH (Z_PK INTEGER PRIMARY KEY, ZPATH VARCHAR)",
            "INSERT INTO ZTOKENTYPE VALUES (1, 'func'), (2, 'cl')",
            "INSERT INTO ZFILEPATH VALUES (1, 'ref/a.html'), (2, 'ref/b.html')",
            "INSERT INTO ZTOKENMETAINFORMATION VALUES (1, 1, 'f'), (2, 2, NULL), (3, 2, '')",
            "INSERT INTO ZTOKEN VALUES (1, 'zeta', 1, 1), (2, 'Alpha', 2, 2), (3, 'beta', 1, 3)",
        });
    }
    return root;
}

TEST(DocsetReader, SearchIndexEntriesGroupedByType) {
    TempFolder dir;
    const std::string docset = MakeDocset(dir, "Rust", Schema::SearchIndex);
    const DocsetHead head = DocsetReader::ReadHead(docset);
    EXPECT_EQ(head.caption, "Rust Reference");
    const auto content = DocsetReader::Load(docset);
    EXPECT_FALSE(content->hasHeaderLine);
    EXPECT_EQ(content->caption, "Rust Reference");
    EXPECT_EQ(content->baseUrl, FileFolderUrl(docset + "Contents/Resources/Documents/"));
    EXPECT_EQ(content->homeUrl, content->baseUrl + "start/index.html");
    EXPECT_EQ(Walk(*content), (Strings{"Method", " new=vec.html#new", " operator==ops.html#assign",
                                       " push=vec.html#push", "Struct", " Vec=vec.html"}));
    ASSERT_TRUE(content->outlineFailure);
    try {
        std::rethrow_exception(content->outlineFailure);
    } catch (const EBookLinksOutside& failure) {
        EXPECT_EQ(failure.count(), 2u);
    }
}

TEST(DocsetReader, CoreDataTokensGroupedByType) {
    TempFolder dir;
    const std::string docset = MakeDocset(dir, "Old", Schema::CoreData);
    const auto content = DocsetReader::Load(docset);
    EXPECT_EQ(Walk(*content),
              (Strings{"cl", " Alpha=ref/b.html", "func", " beta=ref/b.html", " zeta=ref/a.html#f"}));
    EXPECT_FALSE(content->outlineFailure);
}

TEST(DocsetReader, DashEntryTagsAreNotPartOfThePath) {
    EXPECT_EQ(DocsetReader::StripDashEntryTags("<dash_entry_name=a><dash_entry_menuDescription=b>x/y.html#z"),
              "x/y.html#z");
    EXPECT_EQ(DocsetReader::StripDashEntryTags("plain.html"), "plain.html");
    EXPECT_EQ(DocsetReader::StripDashEntryTags("<dash_entry_broken"), "<dash_entry_broken");

    std::string many;
    for (int i = 0; i < 100000; ++i) many += "<dash_entry_name=" + std::to_string(i) + ">";
    EXPECT_EQ(DocsetReader::StripDashEntryTags(many + "deep.html#x"), "deep.html#x");
}

TEST(DocsetReader, EntryLinksJoinThePathAndTheAnchor) {
    struct Case {
        const char* path;
        const char* anchor;
        const char* link;
    };
    const Case cases[] = {
        {"ref/a.html", "", "ref/a.html"},
        {"ref/a.html", "f", "ref/a.html#f"},
        {"<dash_entry_name=new><dash_entry_originalName=Vec::new>vec.html#new", "", "vec.html#new"},
        {"<dash_entry_menuDescription=x>ref/c.html", "section-2", "ref/c.html#section-2"},
        {"<dash_entry_name=a>", "", ""},
        {"<dash_entry_a><dash_entry_b>>x.html", "", ">x.html"},
        {"x.html<dash_entry_c>", "", "x.html<dash_entry_c>"},
        {"<dash_entry_broken", "a", "<dash_entry_broken#a"},
    };
    for (const Case& c : cases) EXPECT_EQ(DocsetReader::EntryLink(c.path, c.anchor), c.link) << c.path;
}

TEST(DocsetReader, WithoutItsIndexOrWithABrokenOneItNamesTheDocset) {
    TempFolder dir;
    const std::string bare = dir.path() + "Bare.docset/";
    std::filesystem::create_directories(bare + "Contents/Resources/Documents");
    EXPECT_THROW(DocsetReader::ReadHead(bare), EBookError);

    const std::string broken = MakeDocset(dir, "Broken", Schema::SearchIndex);
    test::writeBytes(broken + "Contents/Resources/docSet.dsidx", "this is not SQLite");
    try {
        DocsetReader::Load(broken);
        ADD_FAILURE() << "a broken index was read";
    } catch (const EBookError& failure) {
        EXPECT_EQ(failure.path(), broken);
    }
}

}  // namespace
}  // namespace morvex
