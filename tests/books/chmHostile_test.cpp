// CHM files that lie about their own structure. chmlib takes every offset and
// length of a file at its word; each of these made it read or write outside
// its buffers, divide by zero or loop for ever, in the viewer's own process
// and at every start, since the catalog reads each CHM file's title. Each is
// now refused by name, and every other book stays listed.
#include <gtest/gtest.h>

#include <functional>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookProvider.h"
#include "ChmArchive.h"
#include "ChmFixtures.h"
#include "ChmReader.h"

namespace morvex {
namespace {

using test::ChmFixture;
using test::TempFolder;

// Enough data that the LZX section spans two blocks and its first block, as
// a lying reset table has it, is longer than chmlib's buffer for it.
ChmFixture LzxBook() { return test::BuildChmBook("Hostile", true, 48 * 1024); }

struct Hostile {
    const char* name;
    std::function<void(ChmFixture&)> spoil;
    const char* reason;  // a part of the message
};

const std::vector<Hostile>& HostileCases() {
    static const std::vector<Hostile> cases = {
        // The file of the report: the table puts block 1 far after its real
        // start, so block 0 overran the 38 KiB buffer it is read into.
        {"reset-table-mismatch.chm",
         [](ChmFixture& f) { f.Put(f.ResetEntryAt(1), f.Get(f.resetTableAt + 24, 8) - 16, 8); }, "ブロック 0 の範囲"},
        {"blocks-backwards.chm", [](ChmFixture& f) { f.Put(f.ResetEntryAt(1), 0xffffffffffull, 8); }, "ブロック 0 の範囲"},
        {"block-length-huge.chm", [](ChmFixture& f) { f.Put(f.resetTableAt + 32, 1ull << 40, 8); }, "ブロックの大きさ"},
        {"block-length-zero.chm", [](ChmFixture& f) { f.Put(f.resetTableAt + 32, 0, 8); }, "ブロックの大きさ"},
        {"block-count-huge.chm", [](ChmFixture& f) { f.Put(f.resetTableAt + 4, 0xffffffffu, 4); }, "ブロックの数"},
        {"table-offset-outside.chm", [](ChmFixture& f) { f.Put(f.resetTableAt + 12, 0xffffff00u, 4); }, "ブロックの数"},
        {"compressed-past-file.chm", [](ChmFixture& f) { f.Put(f.resetTableAt + 24, 1ull << 33, 8); },
         "圧縮された長さ"},
        {"uncompressed-huge.chm", [](ChmFixture& f) { f.Put(f.resetTableAt + 16, 1ull << 50, 8); }, "展開した長さ"},
        {"window-odd.chm", [](ChmFixture& f) { f.Put(f.controlAt + 0x10, 3, 4); }, "窓の大きさ"},
        {"reset-interval-zero.chm", [](ChmFixture& f) { f.Put(f.controlAt + 0x14, 0, 4); }, "リセットの間隔"},
        {"directory-outside.chm", [](ChmFixture& f) { f.Put(0x48, 1ull << 40, 8); }, "目録"},
        {"chunk-size-zero.chm", [](ChmFixture& f) { f.Put(f.directoryAt + 0x10, 0, 4); }, "チャンクの大きさ"},
        {"free-space-huge.chm", [](ChmFixture& f) { f.Put(f.chunkAt + 4, 0xfffff000u, 4); }, "チャンクの空き"},
        {"chunk-loop.chm", [](ChmFixture& f) { f.Put(f.chunkAt + 0x10, 0, 4); }, "チャンクの輪"},
        {"root-outside.chm", [](ChmFixture& f) { f.Put(f.directoryAt + 0x1c, 7, 4); }, "最初のチャンク"},
        {"truncated.chm", [](ChmFixture& f) { f.bytes.resize(f.bytes.size() * 2 / 3); }, "区画の外"},
    };
    return cases;
}

TEST(ChmHostile, TheFixturesAreSoundBooks) {
    // The same file unspoiled: chmlib decompresses its LZX blocks.
    TempFolder dir;
    for (bool compressed : {true, false}) {
        const std::string path = dir.write(compressed ? "lzx.chm" : "plain.chm",
                                           test::BuildChmBook("Sound", compressed, 48 * 1024).bytes);
        EXPECT_EQ(ChmReader::ReadTitle(path), "Sound");
        const auto content = ChmReader::Load(path, "morvex-chm://sound/");
        EXPECT_EQ(test::Walk(*content), (test::Strings{"Start=index.html", " Chapter=sub/chapter.html", "索引",
                                                        " keyword=sub/chapter.html#k"}));
        const ChmArchive archive(path);
        EXPECT_EQ(archive.Read("/index.html", 1 << 20).value_or(""), "<html><body><p>Start page of Sound</p></body></html>\n");
        EXPECT_EQ(archive.Read("/noise.bin", 1 << 20).value_or("").size(), 48u * 1024);
    }
}

TEST(ChmHostile, EachLieIsRefusedByName) {
    TempFolder dir;
    for (const Hostile& c : HostileCases()) {
        ChmFixture fixture = LzxBook();
        c.spoil(fixture);
        const std::string path = dir.write(c.name, fixture.bytes);
        try {
            const ChmArchive archive(path);
            ADD_FAILURE() << c.name << " was opened";
        } catch (const EBookError& failure) {
            EXPECT_EQ(failure.path(), path);
            EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << c.name << ": " << failure.reason();
        }
    }
}

TEST(ChmHostile, ObjectsOutsideTheirSectionsAndBadNames) {
    const std::pair<test::ChmFixtureObject, const char*> cases[] = {
        {{"/big.html", "x", false, 1ull << 40}, "/big.html がその区画の外"},
        {{"/big.html", "x", true, 1ull << 40}, "/big.html がその区画の外"},
        {{"", "x", false}, "名前"},
        {{std::string("/a\0b", 4), "x", false}, "名前"},
        {{std::string(600, 'n'), "x", false}, "名前"},
    };
    TempFolder dir;
    for (const auto& [object, reason] : cases) {
        const std::string path =
            dir.write("bad.chm", test::BuildChm({{"/#SYSTEM", test::ChmSystem("T"), true}, object}).bytes);
        try {
            const ChmArchive archive(path);
            ADD_FAILURE() << object.name << " was opened";
        } catch (const EBookError& failure) {
            EXPECT_NE(failure.reason().find(reason), std::string::npos) << object.name << ": " << failure.reason();
        }
    }
}

// The catalog lists every sound book and names each hostile one; before the
// checks, the first of them ended the process with "double free or
// corruption" as the catalog read its title.
TEST(ChmHostile, TheCatalogNamesEachAndListsTheRest) {
    TempFolder dir;
    const std::string user = dir.makeFolder("user") + "/";
    test::writeBytes(user + "good.devhelp2",
                     "<book title='Good' link='i.html'><chapters><sub name='a' link='a.html'/></chapters></book>");
    test::writeBytes(user + "sound.chm", test::BuildChmBook("Sound").bytes);
    for (const Hostile& c : HostileCases()) {
        ChmFixture fixture = LzxBook();
        c.spoil(fixture);
        test::writeBytes(user + c.name, fixture.bytes);
    }
    BookRoots roots;
    roots.userFolders = {user};
    const BookProvider provider(roots);
    const CatalogScan scan = provider.Scan();

    std::vector<std::string> listed;
    for (const CatalogItem& item : scan.items) listed.push_back(item.name);
    EXPECT_EQ(listed, (std::vector<std::string>{"good.devhelp2", "sound.chm"}));
    for (const Hostile& c : HostileCases()) {
        const auto problem = std::find_if(scan.problems.begin(), scan.problems.end(),
                                          [&](const CatalogProblem& p) { return p.path == user + c.name; });
        ASSERT_NE(problem, scan.problems.end()) << c.name;
        EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << c.name << ": " << problem->reason;
    }
    // The sound one is read whole.
    const auto sound = std::find_if(scan.items.begin(), scan.items.end(),
                                    [](const CatalogItem& i) { return i.name == "sound.chm"; });
    EXPECT_EQ(provider.Load(*sound)->entries.size(), 3u);
}

}  // namespace
}  // namespace morvex
