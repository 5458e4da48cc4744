// The relevance set's short form on the Debian books installed here (skipped
// when they are not): the queries a new user tried first, each asserted.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "RelevanceSet.h"

namespace morvex {
namespace {

bool Installed(const char* path) {
    return std::filesystem::exists(path);
}

class RealBooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new QTemporaryDir;
        const std::string home = scratch_->path().toStdString();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        index_ = relevance::IndexCatalog(MORVEX_SOURCE_DIR "/sites/", home + "/keywords/");
    }
    static void TearDownTestSuite() {
        index_.reset();
        delete scratch_;
    }
    static QTemporaryDir* scratch_;
    static std::shared_ptr<const KeywordIndex> index_;
};

QTemporaryDir* RealBooks::scratch_ = nullptr;
std::shared_ptr<const KeywordIndex> RealBooks::index_;

TEST_F(RealBooks, PythonFirstHits) {
    if (!Installed("/usr/share/doc/python3.11/html/python3.11.devhelp.gz")) GTEST_SKIP() << "python3.11-doc is not installed";
    struct Case {
        const char* query;
        const char* page;
        const char* name;
    };
    const Case cases[] = {
        {"print", "library/functions.html#print", "print()"},
        {"len", "library/functions.html#len", "len()"},
        {"pathlib.Path.exists", "library/pathlib.html#pathlib.Path.exists", "pathlib.Path.exists()"},
        {"os.path.join", "library/os.path.html#os.path.join", "os.path.join"},
        {"python3.11:dict", "library/stdtypes.html#dict", "dict"},
    };
    for (const Case& c : cases) {
        const auto rows = SearchKeywords(*index_, QString::fromUtf8(c.query));
        ASSERT_FALSE(rows.empty()) << c.query;
        EXPECT_TRUE(relevance::IsPage(rows.front(), c.page)) << c.query << " -> " << rows.front().address;
        EXPECT_EQ(rows.front().name.toStdString(), c.name) << c.query;
        EXPECT_EQ(rows.front().key, "python3.11") << c.query;
    }
}

TEST_F(RealBooks, CppOneRowPerPageAndKeys) {
    if (!Installed("/usr/share/devhelp/books/cppreference-doc-en-cpp")) GTEST_SKIP() << "cppreference-doc-en-html is not installed";
    // The chapter and the keyword of the class lead to one page: one row.
    const auto rows = SearchKeywords(*index_, QStringLiteral("std::unordered_multimap"));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(relevance::IsPage(rows.front(), "en/cpp/container/unordered_multimap.html"));
    int rowsOfThePage = 0;
    for (const KeywordRow& row : rows) rowsOfThePage += relevance::IsPage(row, "en/cpp/container/unordered_multimap.html");
    EXPECT_EQ(rowsOfThePage, 1);
    EXPECT_GE(rows.front().sources.size(), 2u);

    // "cpp:" is the C++ book, not the C book whose file name starts with "cpp".
    for (const KeywordRow& row : SearchKeywords(*index_, QStringLiteral("cpp:sort"))) EXPECT_EQ(row.key, "cpp");
    const auto sort = SearchKeywords(*index_, QStringLiteral("cpp:sort"));
    ASSERT_FALSE(sort.empty());
    EXPECT_TRUE(relevance::IsPage(sort.front(), "en/cpp/algorithm/sort.html"));
    for (const KeywordRow& row : SearchKeywords(*index_, QStringLiteral("c:qsort"))) EXPECT_EQ(row.key, "c");
}

TEST_F(RealBooks, JudgedSetMeetsItsTargets) {
    if (!Installed("/usr/share/devhelp/books/cppreference-doc-en-cpp") ||
        !Installed("/usr/share/doc/python3.11/html/python3.11.devhelp.gz"))
        GTEST_SKIP() << "the Debian books are not installed";
    const auto judged = relevance::ReadJudged(MORVEX_SOURCE_DIR "/bench/relevance/judged.tsv");
    ASSERT_GE(judged.size(), 60u);
    // Twelve queries of the set, spread over it: the whole set is the
    // benchmark's (relevance_bench), which also measures letters typed.
    std::vector<relevance::Judged> some;
    for (std::size_t i = 0; i < judged.size(); i += judged.size() / 12) some.push_back(judged[i]);
    const relevance::Score score = relevance::Judge(*index_, some);
    EXPECT_GE(score.top1, 0.9) << ::testing::PrintToString(score.misses);
}

}  // namespace
}  // namespace morvex
