// The books Debian installs (cppreference-doc-en-html, python3.11-doc), read
// as a user's machine has them; each test skips when its book is absent.
#include <gtest/gtest.h>

#include <filesystem>

#include "BookFixtures.h"
#include "BookPageReader.h"
#include "BookProvider.h"
#include "DevhelpReader.h"
#include "QtHelpReader.h"

namespace morvex {
namespace {

const std::string kCpp = "/usr/share/devhelp/books/cppreference-doc-en-cpp/cppreference-doc-en-cpp.devhelp2";
const std::string kPython = "/usr/share/devhelp/books/python3.11/python3.11.devhelp.gz";
const std::string kCppQch = "/usr/share/cppreference/doc/qch/cppreference-doc-en-cpp.qch";

#define SKIP_WITHOUT(path) \
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed"

std::size_t KeywordCount(const SiteContent& content, const char* category) {
    const Outline& outline = content.outline;
    for (std::size_t row = 0; row < outline.childCount(kNoNode); ++row) {
        const NodeId top = outline.child(kNoNode, row);
        if (outline.text(top) == category) return outline.childCount(top);
    }
    return 0;
}

TEST(RealBooks, CppReferenceDevhelp) {
    SKIP_WITHOUT(kCpp);
    const auto content = DevhelpReader::Load(kCpp);
    EXPECT_EQ(content->caption, "C++ Standard Library reference");
    EXPECT_EQ(content->baseUrl, "file:///usr/share/cppreference/doc/html/");
    EXPECT_EQ(content->homeUrl, "file:///usr/share/cppreference/doc/html/en/cpp.html");
    EXPECT_EQ(KeywordCount(*content, DevhelpReader::kKeywordCategory), 11228u);
    EXPECT_EQ(content->entries.EntryPath("std::vector"), "en/cpp/container/vector.html");
    EXPECT_FALSE(content->outlineFailure);
}

TEST(RealBooks, PythonDevhelpInIso8859_1) {
    SKIP_WITHOUT(kPython);
    EXPECT_EQ(DevhelpReader::ReadHead(kPython).title, "Python 3.11 Documentation");
    const auto content = DevhelpReader::Load(kPython);
    EXPECT_EQ(content->baseUrl, "file:///usr/share/devhelp/books/python3.11/");
    EXPECT_EQ(content->homeUrl, content->baseUrl + "index.html");
    EXPECT_GT(KeywordCount(*content, DevhelpReader::kKeywordCategory), 10000u);
    EXPECT_EQ(content->entries.EntryPath("EHOSTDOWN (in module errno)"), "library/errno.html#errno.EHOSTDOWN");
}

TEST(RealBooks, CppReferenceQtHelp) {
    SKIP_WITHOUT(kCppQch);
    std::string ns;
    const auto content = QtHelpReader::Load(kCppQch, &ns);
    EXPECT_EQ(ns, "cppreference.com.cppreference-doc-en-cpp");
    EXPECT_EQ(content->caption, "C++ Standard Library reference");
    EXPECT_EQ(content->baseUrl, "qthelp://cppreference.com.cppreference-doc-en-cpp/cpp/");
    EXPECT_EQ(content->entries.EntryPath("std::vector"), "en/cpp/container/vector.html");

    auto archives = std::make_shared<BookArchives>();
    archives->Add(QtHelpReader::kScheme, ns, kCppQch);
    const std::optional<BookPage> page =
        BookPageReader(archives).Read(QUrl(QString::fromStdString(content->baseUrl) + "en/cpp/container/vector.html"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mimeType, "text/html");
    EXPECT_TRUE(page->data.contains("std::vector"));
}

TEST(RealBooks, DiscoveredOnceInTheDefaultPlaces) {
    SKIP_WITHOUT(kCpp);
    const BookProvider provider(BookRoots::ForProgram("/nonexistent-program-folder/"));
    const CatalogScan scan = provider.Scan();
    int cpp = 0;
    for (const CatalogItem& item : scan.items) {
        if (item.stem == "cppreference-doc-en-cpp") {
            ++cpp;
            // The Devhelp book is found before the Qt help file of the same name.
            EXPECT_EQ(item.path, kCpp);
            EXPECT_EQ(item.caption, "C++ Standard Library reference");
        }
    }
    EXPECT_EQ(cpp, 1);
}

}  // namespace
}  // namespace morvex
