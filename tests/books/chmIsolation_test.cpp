// chmlib runs in helper processes. These tests take away the checks (a helper
// built without them, as chmlib alone would read) so that a hostile book
// really crashes chmlib, and show that the crash ends only the helper: the
// book is named, the other books are listed and read, and the next request
// gets a new helper. They also show how a helper is confined and that one
// that hangs, or is missing, costs only its book.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPageReader.h"
#include "BookProvider.h"
#include "ChmFixtures.h"
#include "ChmHelper.h"
#include "ChmReader.h"

namespace morvex {
namespace {

using test::ChmFixture;
using test::TempFolder;

// chmlib divides by the reset table's block length at the first compressed
// read: SIGFPE, every time.
std::string ZeroBlockBook() {
    ChmFixture f = test::BuildChmBook("Zero", true, 48 * 1024);
    f.Put(f.resetTableAt + 32, 0, 8);
    return f.bytes;
}

// The file of the report: block 0 longer than chmlib's buffer for it.
std::string OverrunBook() {
    ChmFixture f = test::BuildChmBook("Overrun", true, 48 * 1024);
    f.Put(f.ResetEntryAt(1), f.Get(f.resetTableAt + 24, 8) - 16, 8);
    return f.bytes;
}

ChmHelperPool::Options Unchecked() { return {MORVEX_CHM_UNCHECKED_READER, 2, std::chrono::seconds(20)}; }

TEST(ChmIsolation, ACrashOfChmlibEndsOnlyItsHelper) {
    TempFolder dir;
    const std::string sound = dir.write("sound.chm", test::BuildChmBook("Sound").bytes);
    const std::string zero = dir.write("zero.chm", ZeroBlockBook());
    ChmHelperPool pool(Unchecked());
    EXPECT_EQ(pool.Describe(sound).system.title, "Sound");
    try {
        pool.Describe(zero);
        ADD_FAILURE() << "chmlib read a block length of 0";
    } catch (const EBookError& failure) {
        EXPECT_EQ(failure.path(), zero);
        EXPECT_NE(failure.reason().find("補助プロセスが異常終了しました (シグナル 8"), std::string::npos)
            << failure.reason();
    }
    // A new helper for the next request; the crashed book stays refused
    // without another crash until its file changes.
    EXPECT_EQ(pool.Read(sound, "/index.html", 1 << 20).value_or(""),
              "<html><body><p>Start page of Sound</p></body></html>\n");
    EXPECT_THROW(pool.Describe(zero), EBookError);
    test::writeBytes(zero, test::BuildChmBook("Mended").bytes);
    EXPECT_EQ(pool.Describe(zero).system.title, "Mended");
}

// The catalog with the unchecked helper: each hostile book is named (crashed
// or refused by chmlib itself), every sound one is listed and its pages are
// served.
TEST(ChmIsolation, TheCatalogOutlivesChmlib) {
    ::setenv("MORVEX_CHM_READER", MORVEX_CHM_UNCHECKED_READER, 1);
    TempFolder dir;
    const std::string user = dir.makeFolder("user") + "/";
    test::writeBytes(user + "good.devhelp2",
                     "<book title='Good' link='i.html'><chapters><sub name='a' link='a.html'/></chapters></book>");
    test::writeBytes(user + "a-sound.chm", test::BuildChmBook("Sound A").bytes);
    test::writeBytes(user + "overrun.chm", OverrunBook());
    test::writeBytes(user + "zero.chm", ZeroBlockBook());
    test::writeBytes(user + "z-sound.chm", test::BuildChmBook("Sound Z").bytes);
    BookRoots roots;
    roots.userFolders = {user};
    const BookProvider provider(roots);
    const CatalogScan scan = provider.Scan();
    std::vector<std::string> listed;
    for (const CatalogItem& item : scan.items) listed.push_back(item.name);
    for (const char* name : {"good.devhelp2", "a-sound.chm", "z-sound.chm"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    const auto named = [&](const std::string& name) {
        return std::any_of(scan.problems.begin(), scan.problems.end(),
                           [&](const CatalogProblem& p) { return p.path == user + name; });
    };
    EXPECT_TRUE(named("zero.chm"));
    // Past the end of its buffer chmlib reads on, and glibc ends the helper
    // when it frees it; should the heap survive, the title is garbage at most.
    EXPECT_TRUE(named("overrun.chm") || std::find(listed.begin(), listed.end(), "overrun.chm") != listed.end());

    const auto item = std::find_if(scan.items.begin(), scan.items.end(),
                                   [](const CatalogItem& i) { return i.name == "z-sound.chm"; });
    ASSERT_NE(item, scan.items.end());
    EXPECT_EQ(provider.Load(*item)->entries.size(), 3u);
    const BookPageReader reader(provider.archives());
    const std::string key = BookArchives::FileHost(user + "z-sound.chm");
    const std::optional<BookPage> page = reader.Read(QUrl(QString::fromStdString("morvex-chm://" + key + "/index.html")));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->data.contains("Start page of Sound Z"));
}

TEST(ChmIsolation, TheHelperIsConfined) {
    ChmHelperPool pool({MORVEX_CHM_READER_PATH});
    const std::string facts = pool.Probe();
    EXPECT_NE(facts.find("socket: refused"), std::string::npos) << facts;
    EXPECT_NE(facts.find("seccomp: on"), std::string::npos) << facts;
    EXPECT_NE(facts.find("address space: "), std::string::npos) << facts;
}

TEST(ChmIsolation, AHelperThatHangsOrIsMissingCostsOnlyItsBook) {
    TempFolder dir;
    const std::string book = dir.write("book.chm", test::BuildChmBook("Book").bytes);
    const std::string hanging = dir.write("hanging.sh", "#!/bin/sh\nexec sleep 30\n");
    ::chmod(hanging.c_str(), 0755);
    const std::pair<ChmHelperPool::Options, const char*> cases[] = {
        {{hanging, 1, std::chrono::milliseconds(300)}, "時間の上限 (0 秒)"},
        {{dir.path() + "missing-helper", 1, std::chrono::seconds(20)}, "を起動できません"},
    };
    for (const auto& [options, reason] : cases) {
        ChmHelperPool pool(options);
        const auto started = std::chrono::steady_clock::now();
        try {
            pool.Describe(book);
            ADD_FAILURE() << options.program;
        } catch (const EBookError& failure) {
            EXPECT_EQ(failure.path(), book);
            EXPECT_NE(failure.reason().find(reason), std::string::npos) << failure.reason();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    // A stop ends the wait as well.
    ChmHelperPool pool({hanging, 1, std::chrono::seconds(20)});
    std::atomic<bool> stop{true};
    try {
        pool.Describe(book, &stop);
        ADD_FAILURE() << "not stopped";
    } catch (const EBookError& failure) {
        EXPECT_EQ(failure.reason(), book_reason::Stopped());
    }
}

}  // namespace
}  // namespace morvex
