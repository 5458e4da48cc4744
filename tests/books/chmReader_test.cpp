#include "ChmReader.h"

#include <gtest/gtest.h>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPageReader.h"
#include "ChmArchive.h"
#include "ChmText.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;
using test::Walk;

#define SKIP_WITHOUT_CHMCMD() \
    if (test::ChmcmdPath().empty()) GTEST_SKIP() << "chmcmd (fp-utils) is not installed"

TEST(ChmReader, SitemapThenIndex) {
    SKIP_WITHOUT_CHMCMD();
    TempFolder dir;
    const std::string chm = test::MakeChmBook(dir);
    EXPECT_EQ(ChmReader::ReadTitle(chm), "Tiny CHM");
    const auto content = ChmReader::Load(chm, "morvex-chm://tiny-1/");
    EXPECT_FALSE(content->hasHeaderLine);
    EXPECT_EQ(content->caption, "Tiny CHM");
    EXPECT_EQ(content->baseUrl, "morvex-chm://tiny-1/");
    EXPECT_EQ(content->homeUrl, "morvex-chm://tiny-1/index.html");
    EXPECT_EQ(Walk(*content), (Strings{"Tiny Manual=index.html", " Chapter=sub/chapter.html",
                                       "Same file=index.html", "索引", " operator==sub/chapter.html#op",
                                       " dot=index.html#dot"}));
    ASSERT_TRUE(content->outlineFailure);
    EXPECT_THROW(std::rethrow_exception(content->outlineFailure), EBookLinksOutside);
}

TEST(ChmReader, PagesPicturesAndStyleSheetsComeFromInsideTheFile) {
    SKIP_WITHOUT_CHMCMD();
    TempFolder dir;
    const std::string chm = test::MakeChmBook(dir);
    auto archives = std::make_shared<BookArchives>();
    const std::string key = BookArchives::FileHost(chm);
    archives->Add(ChmReader::kScheme, key, chm);
    const BookPageReader reader(archives);
    const QString base = QString::fromStdString("morvex-chm://" + key + "/");
    const std::optional<BookPage> page = reader.Read(QUrl(base + "index.html"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mimeType, "text/html");
    EXPECT_TRUE(page->data.contains("Tiny manual"));
    const std::optional<BookPage> picture = reader.Read(QUrl(base + "img/dot.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->mimeType, "image/png");
    EXPECT_EQ(picture->data.toStdString(), test::TinyPng());
    const std::optional<BookPage> style = reader.Read(QUrl(base + "sub/../style.css"));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->mimeType, "text/css");
    EXPECT_FALSE(reader.Read(QUrl(base + "missing.html")));
    EXPECT_FALSE(reader.Read(QUrl(base + "%23SYSTEM")));
    // A NUL or a "#" written into the path is part of the name asked for, and
    // no such file is there: the index page is not served in its place.
    EXPECT_FALSE(reader.Read(QUrl(base + "index.html%00.png")));
    EXPECT_FALSE(reader.Read(QUrl(base + "index.html%23dot")));
    EXPECT_FALSE(reader.Read(QUrl("morvex-chm://unknown-0/index.html")));
}

// chmcmd's directory of a book of many pages: several listing chunks linked
// one after another and an index chunk above them, which the checks walk as
// chmlib does.
TEST(ChmReader, ABookOfManyDirectoryChunks) {
    SKIP_WITHOUT_CHMCMD();
    TempFolder dir;
    const std::string work = dir.makeFolder("many") + "/";
    std::string files, contents = "<HTML><BODY><UL>\n";
    for (int i = 0; i < 600; ++i) {
        const std::string name = "pages/a-rather-long-page-name-to-fill-directory-chunks-" + std::to_string(i) + ".html";
        std::filesystem::create_directories(work + "pages");
        test::writeBytes(work + name, "<html><body>page " + std::to_string(i) + "</body></html>");
        files += name + "\n";
        contents += "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"p" + std::to_string(i) +
                    "\"><param name=\"Local\" value=\"" + name + "\"></OBJECT>\n";
    }
    test::writeBytes(work + "many.hhc", contents + "</UL></BODY></HTML>\n");
    test::writeBytes(work + "many.hhp", "[OPTIONS]\nCompiled file=many.chm\nContents file=many.hhc\nTitle=Many\n"
                                        "Default topic=pages/a-rather-long-page-name-to-fill-directory-chunks-0.html\n\n"
                                        "[FILES]\n" + files);
    std::string output;
    ASSERT_TRUE(test::RunTool(test::ChmcmdPath(), {"many.hhp"}, work, &output)) << output;
    const std::string chm = work + "many.chm";
    const auto content = ChmReader::Load(chm, "morvex-chm://many/");
    EXPECT_EQ(content->entries.size(), 600u);
    const ChmArchive archive(chm);
    EXPECT_EQ(archive.Read("/pages/a-rather-long-page-name-to-fill-directory-chunks-599.html", 1 << 20).value_or(""),
              "<html><body>page 599</body></html>");
}

TEST(ChmReader, AFileThatIsNotOneIsRefusedByName) {
    TempFolder dir;
    for (const std::string& bytes : {std::string(), std::string("MZ not a chm"), std::string("ITSF") + std::string(200, '\xff')}) {
        const std::string path = dir.write("bad.chm", bytes);
        try {
            ChmReader::Load(path, "morvex-chm://bad/");
            ADD_FAILURE() << "loaded " << bytes.size() << " bytes";
        } catch (const EBookError& failure) {
            EXPECT_EQ(failure.path(), path);
        }
    }
}

TEST(ChmArchive, CodePagesFollowTheLocale) {
    EXPECT_STREQ(ChmCodePage(0x0411), "CP932");
    EXPECT_STREQ(ChmCodePage(0x0804), "CP936");
    EXPECT_STREQ(ChmCodePage(0x0404), "CP950");
    EXPECT_STREQ(ChmCodePage(0x0419), "CP1251");
    EXPECT_STREQ(ChmCodePage(0x0409), "CP1252");
    // "日本" in Shift-JIS, and text that already is UTF-8.
    EXPECT_EQ(ChmTextToUtf8("\x93\xfa\x96\x7b", "CP932"), "日本");
    EXPECT_EQ(ChmTextToUtf8("日本", "CP932"), "日本");
    EXPECT_EQ(ChmTextToUtf8("Caf\xe9", "CP1252"), "Café");
}

}  // namespace
}  // namespace morvex
