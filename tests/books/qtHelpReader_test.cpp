#include "QtHelpReader.h"

#include <gtest/gtest.h>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPageReader.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;
using test::Walk;

#define SKIP_WITHOUT_QHELPGENERATOR()                                              \
    if (test::QhelpgeneratorPath().empty()) GTEST_SKIP() << "qhelpgenerator is not installed"

TEST(QtHelpReader, ContentsThenIndexUnderTheQtHelpScheme) {
    SKIP_WITHOUT_QHELPGENERATOR();
    TempFolder dir;
    const std::string qch = test::MakeQtHelpBook(dir);
    EXPECT_EQ(QtHelpReader::ReadNamespace(qch), "org.example.tiny");

    std::string ns;
    const auto content = QtHelpReader::Load(qch, &ns);
    EXPECT_EQ(ns, "org.example.tiny");
    EXPECT_FALSE(content->hasHeaderLine);
    EXPECT_EQ(content->caption, "Tiny Manual");
    EXPECT_EQ(content->baseUrl, "qthelp://org.example.tiny/doc/");
    EXPECT_EQ(content->homeUrl, "qthelp://org.example.tiny/doc/index.html");
    // The second "operator=" has the same target: the index holds it once.
    EXPECT_EQ(Walk(*content), (Strings{"Tiny Manual=index.html", " Chapter=sub/chapter.html", "索引",
                                       " operator==sub/chapter.html#op", " dot=index.html#dot"}));
    ASSERT_TRUE(content->outlineFailure);  // the link that climbs out
    EXPECT_THROW(std::rethrow_exception(content->outlineFailure), EBookLinksOutside);
}

TEST(QtHelpReader, PagesPicturesAndStyleSheetsComeFromInsideTheFile) {
    SKIP_WITHOUT_QHELPGENERATOR();
    TempFolder dir;
    const std::string qch = test::MakeQtHelpBook(dir);
    auto archives = std::make_shared<BookArchives>();
    archives->Add(QtHelpReader::kScheme, "org.example.tiny", qch);
    const BookPageReader reader(archives);

    struct Case {
        const char* address;
        const char* mime;
        std::string body;  // a part of it
    };
    const Case cases[] = {
        {"qthelp://org.example.tiny/doc/index.html", "text/html", "Tiny manual"},
        {"qthelp://ORG.example.tiny/doc/sub/chapter.html#op", "text/html", "operator="},
        {"qthelp://org.example.tiny/doc/img/dot.png", "image/png", "PNG"},
        {"qthelp://org.example.tiny/doc/style.css", "text/css", "rgb(1, 2, 3)"},
        {"qthelp://org.example.tiny/doc/sub/../style.css", "text/css", "color"},
    };
    for (const Case& c : cases) {
        const std::optional<BookPage> page = reader.Read(QUrl(c.address));
        ASSERT_TRUE(page) << c.address;
        EXPECT_EQ(page->mimeType.toStdString(), c.mime) << c.address;
        EXPECT_NE(page->data.toStdString().find(c.body), std::string::npos) << c.address;
    }
    for (const char* missing : {"qthelp://org.example.tiny/doc/nothing.html", "qthelp://org.other/doc/index.html",
                                "qthelp://org.example.tiny/other/index.html", "qthelp://org.example.tiny/"}) {
        EXPECT_FALSE(reader.Read(QUrl(missing))) << missing;
    }
}

TEST(QtHelpReader, EveryStoredPageIsListedForTheFullTextAndNothingThatLeavesTheFolder) {
    TempFolder dir;
    const std::string page = test::Stored(5, test::Deflate("hello"));
    const std::string file = test::MakeQtHelpFile(
        dir, {{"index.html", page}, {"./guide/unnamed page.htm", page}, {"style.css", page}, {"pic.png", page},
              {"../../escape.html", page}, {"sub/%2e%2e/%2e%2e/x.html", page}, {"INDEX.HTML", page}});
    EXPECT_EQ(QtHelpReader::ListPages(file),
              (Strings{"qthelp://org.example.hostile/doc/index.html",
                       "qthelp://org.example.hostile/doc/guide/unnamed%20page.htm",
                       "qthelp://org.example.hostile/doc/INDEX.HTML"}));
    EXPECT_THROW(QtHelpReader::ListPages(dir / "missing.qch"), EBookError);
}

TEST(QtHelpReader, AFileThatIsNotOneIsRefusedByName) {
    TempFolder dir;
    for (const std::string& bytes : {std::string(), std::string("not a database at all"),
                                     std::string("SQLite format 3") + std::string(100, '\0')}) {
        const std::string path = dir.write("bad.qch", bytes);
        try {
            QtHelpReader::Load(path);
            ADD_FAILURE() << "loaded " << bytes.size() << " bytes";
        } catch (const EBookError& failure) {
            EXPECT_EQ(failure.path(), path);
        }
        EXPECT_THROW(QtHelpReader::ReadNamespace(path), EBookError);
    }
}

}  // namespace
}  // namespace morvex
