// Books that cannot be read: each is named in a problem of the scan or in
// the error of its loading, and never costs the other books their place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookProvider.h"

namespace morvex {
namespace {

using test::TempFolder;

std::string BigBook(const std::string& extra = "") {
    std::string xml = "<?xml version=\"1.0\"?>\n<book title=\"Big\" name=\"big\" link=\"index.html\"><chapters>";
    for (int i = 0; i < 3000; ++i) xml += "<sub name=\"Page " + std::to_string(i) + "\" link=\"p" + std::to_string(i) + ".html\"/>";
    return xml + extra + "</chapters></book>\n";
}

enum class Fails { AtDiscovery, WhenChosen, ShownWithWarning };

struct BadBook {
    const char* name;  // in the user's folder
    std::function<void(const std::string& path)> make;
    Fails fails;
    const char* reason;  // a part of the message
};

TEST(BadBooks, EachIsNamedAndTheOthersStay) {
    const BadBook cases[] = {
        {"cut.devhelp2.gz",
         [](const std::string& p) {
             test::WriteGzip(p, BigBook());
             test::WriteGzip(p, BigBook(), test::readBytes(p).size() / 2);
         },
         Fails::WhenChosen, "gzip のデータが途中で切れています"},
        {"headless.devhelp.gz", [](const std::string& p) { test::writeBytes(p, "\x1f\x8b\x08\x00"); },
         Fails::AtDiscovery, ""},
        {"broken.devhelp2", [](const std::string& p) { test::writeBytes(p, BigBook("<sub name=\"x\" link=\"y\"></chapters>")); },
         Fails::WhenChosen, "XML の形式が正しくありません"},
        {"rootless.devhelp2", [](const std::string& p) { test::writeBytes(p, "<<book title='x'>"); },
         Fails::AtDiscovery, "XML の形式が正しくありません"},
        {"page.devhelp2", [](const std::string& p) { test::writeBytes(p, "<html><body/></html>"); },
         Fails::AtDiscovery, "Devhelp の本ではありません"},
        {"huge.devhelp2",
         [](const std::string& p) {
             test::writeBytes(p, "<book title='huge'>");
             ASSERT_EQ(::truncate(p.c_str(), 2LL << 30), 0);  // 2 GiB, sparse
         },
         Fails::AtDiscovery, "大きすぎます"},
        {"pipe.devhelp2", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         Fails::AtDiscovery, "通常のファイルではありません"},
        {"fake.qch", [](const std::string& p) { test::writeBytes(p, "no SQLite here"); }, Fails::AtDiscovery,
         "Qt ヘルプファイル (.qch) ではありません"},
        {"fake.chm", [](const std::string& p) { test::writeBytes(p, "MZ\x90\x00 an executable"); }, Fails::AtDiscovery,
         "CHM ファイルではありません"},
        {"Empty.docset", [](const std::string& p) { std::filesystem::create_directories(p + "/Contents/Resources"); },
         Fails::AtDiscovery, "docSet.dsidx がありません"},
        {"escape.devhelp2",
         [](const std::string& p) {
             test::writeBytes(p, "<book title='E' link='index.html'><chapters><sub name='up' link='../../../etc/passwd'/>"
                                 "<sub name='ok' link='ok.html'/></chapters></book>");
         },
         Fails::ShownWithWarning, "本のフォルダーの外を指している"},
    };
    TempFolder dir;
    const std::string user = dir.makeFolder("user") + "/";
    test::writeBytes(user + "good.devhelp2", "<book title='Good' link='i.html'><chapters><sub name='a' link='a.html'/></chapters></book>");
    for (const BadBook& c : cases) c.make(user + c.name);

    BookRoots roots;
    roots.userFolders = {user};
    const BookProvider provider(roots);
    const CatalogScan scan = provider.Scan();

    bool goodListed = false;
    for (const CatalogItem& item : scan.items) goodListed |= item.name == "good.devhelp2";
    EXPECT_TRUE(goodListed);

    for (const BadBook& c : cases) {
        const std::string path = user + c.name;
        const CatalogProblem* problem = nullptr;
        for (const CatalogProblem& p : scan.problems) {
            if (p.path == path) problem = &p;
        }
        const CatalogItem* item = nullptr;
        for (const CatalogItem& i : scan.items) {
            if (i.path == path) item = &i;
        }
        if (c.fails == Fails::AtDiscovery) {
            ASSERT_NE(problem, nullptr) << c.name;
            EXPECT_EQ(item, nullptr) << c.name;
            EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << c.name << ": " << problem->reason;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(problem, nullptr) << c.name;
        if (c.fails == Fails::WhenChosen) {
            try {
                provider.Load(*item);
                ADD_FAILURE() << c.name << " loaded";
            } catch (const EBookError& failure) {
                EXPECT_EQ(failure.path(), path);
                const std::string message = failure.what();
                EXPECT_NE(message.find("ファイル " + path + " は開けません"), std::string::npos) << message;
                EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
            }
        } else {
            const auto content = provider.Load(*item);
            EXPECT_GT(content->entries.size(), 0u);
            ASSERT_TRUE(content->outlineFailure) << c.name;
            try {
                std::rethrow_exception(content->outlineFailure);
            } catch (const EMorvexError& failure) {
                const std::string message = failure.what();
                EXPECT_NE(message.find(path), std::string::npos) << message;
                EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            }
        }
    }
}

TEST(BadBooks, AGzipBombStopsAtTheLimit) {
    TempFolder dir;
    const std::string path = dir / "bomb.devhelp2.gz";
    // 300 MiB of runs of spaces between elements compress to a few hundred KB.
    gzFile file = ::gzopen(path.c_str(), "wb9");
    const std::string head = "<book title='bomb'>";
    ::gzwrite(file, head.data(), unsigned(head.size()));
    const std::string run = std::string((1u << 20) - 4, ' ') + "<a/>";
    for (int i = 0; i < 300; ++i) ::gzwrite(file, run.data(), unsigned(run.size()));
    ::gzclose(file);
    BookRoots roots;
    roots.userFolders = {dir.path()};
    const BookProvider provider(roots);
    const CatalogScan scan = provider.Scan();
    ASSERT_EQ(scan.items.size(), 1u);
    try {
        provider.Load(scan.items[0]);
        ADD_FAILURE() << "read past the limit";
    } catch (const EBookError& failure) {
        EXPECT_NE(failure.reason().find("大きすぎます"), std::string::npos) << failure.reason();
    }
}

}  // namespace
}  // namespace morvex
