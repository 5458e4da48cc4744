// Every compressed input is inflated in bounded steps and stops at its limit
// with a clear error naming the book, whatever sizes it claims: the pages of
// a Qt help file (whose 4-byte length is the book's word only), gzip books
// (the Devhelp bomb has its own test with the bad books) and the blocks of a
// CHM file's compressed section.
#include <gtest/gtest.h>
#include <zlib.h>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPageReader.h"
#include "BookProvider.h"
#include "ChmReader.h"
#include "QtHelpReader.h"

namespace morvex {
namespace {

using test::TempFolder;

TEST(CompressedInputs, QtHelpPagesStopAtTheLimitWhateverTheyClaim) {
    constexpr std::uint64_t kLimit = 1 << 20;
    const std::string page = "<html><title>fine</title></html>";
    const std::string huge(4 << 20, 'x');
    const std::string stream = test::Deflate(huge);
    struct Case {
        const char* name;
        std::string stored;
        const char* reason;  // nullptr: read
    };
    const Case cases[] = {
        {"fine.html", test::Stored(quint32(page.size()), test::Deflate(page)), nullptr},
        // Claims 1,000 bytes, inflates to 4 MiB: stops at the limit.
        {"liar.html", test::Stored(1000, stream), "大きすぎます"},
        // Claims the truth, which is above the limit: refused before inflating.
        {"honest.html", test::Stored(quint32(huge.size()), stream), "大きすぎます"},
        {"cut.html", test::Stored(quint32(page.size()), test::Deflate(page).substr(0, 10)), "途中で切れています"},
        {"garbage.html", test::Stored(10, "this is no zlib stream"), "壊れています"},
        {"short.html", std::string("\0\0", 2), "途中で切れています"},
    };
    TempFolder dir;
    std::vector<std::pair<std::string, std::string>> pages;
    for (const Case& c : cases) pages.emplace_back(c.name, c.stored);
    const std::string file = test::MakeQtHelpFile(dir, pages);
    auto shared = std::make_shared<BookArchives>();
    shared->Add(QtHelpReader::kScheme, "org.example.hostile", file);
    const BookArchives& archives = *shared;
    for (const Case& c : cases) {
        const QUrl address(QStringLiteral("qthelp://org.example.hostile/doc/") + QString::fromUtf8(c.name));
        try {
            const std::optional<BookPage> read = QtHelpReader::ReadPage(address, archives, kLimit);
            EXPECT_EQ(c.reason, nullptr) << c.name << " was read";
            ASSERT_TRUE(read) << c.name;
            EXPECT_TRUE(read->data.toStdString() == page) << c.name;
        } catch (const EBookError& failure) {
            ASSERT_NE(c.reason, nullptr) << c.name << ": " << failure.what();
            EXPECT_EQ(failure.path(), file);
            EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << c.name << ": " << failure.reason();
        }
    }
    // The page reader says why, for the engine's page and the indexer's log.
    const BookPageReader reader(shared);
    std::string failure;
    EXPECT_FALSE(reader.Read(QUrl("qthelp://org.example.hostile/doc/liar.html"), kLimit, &failure));
    EXPECT_NE(failure.find("hostile.qch"), std::string::npos) << failure;
}

// The reset table of the CHM file's compressed section: found by its fixed
// fields (version 2, entries of 8 bytes at offset 0x28).
std::size_t ResetTableAt(const std::string& bytes) {
    const std::string marker("\x08\0\0\0\x28\0\0\0", 8);
    for (std::size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        if (at >= 8 && bytes.compare(at - 8, 4, std::string("\x02\0\0\0", 4)) == 0) return at - 8;
    }
    return std::string::npos;
}

TEST(CompressedInputs, AChmFileWhoseBlocksLieIsRefusedBeforeAnyIsRead) {
    if (test::ChmcmdPath().empty()) GTEST_SKIP() << "chmcmd (fp-utils) is not installed";
    struct Case {
        const char* name;
        std::size_t field;  // from the start of the reset table
        std::uint64_t value;
    };
    const Case cases[] = {
        {"huge-blocks", 32, 1ull << 32},      // a block of 4 GiB
        {"no-blocks", 32, 0},
        {"more-than-blocks", 16, 1ull << 40},  // more bytes than its blocks hold
        {"past-the-table", 4, 1u << 28},       // more blocks than the table has entries
    };
    TempFolder dir;
    const std::string good = test::MakeChmBook(dir, "good");
    const std::string original = test::readBytes(good);
    const std::size_t table = ResetTableAt(original);
    ASSERT_NE(table, std::string::npos);
    const std::string user = dir.makeFolder("user") + "/";
    std::filesystem::copy_file(good, user + "good.chm");
    for (const Case& c : cases) {
        std::string bytes = original;
        const std::size_t width = c.field < 16 ? 4 : 8;
        for (std::size_t i = 0; i < width; ++i) bytes[table + c.field + i] = char((c.value >> (8 * i)) & 0xFF);
        test::writeBytes(user + c.name + ".chm", bytes);
    }
    BookRoots roots;
    roots.userFolders = {user};
    const CatalogScan scan = BookProvider(roots).Scan();
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.items[0].name, "good.chm");
    ASSERT_EQ(scan.problems.size(), std::size(cases));
    for (const CatalogProblem& problem : scan.problems)
        EXPECT_NE(problem.reason.find("区切り"), std::string::npos) << problem.path << ": " << problem.reason;
}

}  // namespace
}  // namespace morvex
