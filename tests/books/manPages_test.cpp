// The manual pages as a book: names, NAME lines and ".so" requests read from
// bytes; a small man tree of every kind of file (compressed three ways, a
// translation in EUC-JP, links and requests inside and outside the tree, a
// binary and an oversized page, a name full of shell characters); mandoc
// run, stopped and missing; and Debian's own pages when they are installed.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>

#include <QUrl>
#include <filesystem>
#include <optional>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPageReader.h"
#include "BookProvider.h"
#include "EntryKind.h"
#include "ManPageBook.h"
#include "ManPageIndex.h"
#include "ManPageInput.h"
#include "ManPageRenderer.h"
#include "ManPageText.h"
#include "ManProcess.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;

class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first, it->second->c_str(), 1);
            else ::unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string page(const std::string& name, const std::string& section, const std::string& description,
                 const std::string& body = "Some text.") {
    return ".TH " + name + " " + section + "\n.SH NAME\n" + name + " \\- " + description + "\n.SH SEE ALSO\n" +
           ".BR printf (3),\n.BR open (2)\n.SH DESCRIPTION\n" + body + "\n";
}

std::string bzip2(const std::string& bytes) {
    std::string out(bytes.size() + bytes.size() / 100 + 700, '\0');
    unsigned size = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                             9, 0, 0);
    out.resize(size);
    return out;
}

std::string xz(const std::string& bytes) {
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    std::size_t size = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                            bytes.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size());
    out.resize(size);
    return out;
}

// "printf(3) — description" lines of the book's outline, chapters indented less.
Strings outlineOf(const SiteContent& content) {
    return test::Walk(content);
}

// A man tree with one file of each kind; `outside` is a file next to it.
struct ManTree {
    TempFolder dir;
    std::string root;
    ManTree() {
        for (const char* folder : {"man/man1", "man/man3", "man/man7", "man/ja/man1", "man/ja/man3", "man/ja_JP.eucJP/man1",
                                   "man/de/man1"})
            std::filesystem::create_directories(dir / folder);
        root = dir / "man/";
        dir.write("man/man1/printf.1", page("printf", "1", "format and print data"));
        test::WriteGzip(dir / "man/man3/printf.3.gz", page("printf", "3", "formatted output conversion"));
        dir.write("man/man3/fprintf.3", ".\\\" an alias\n.so man3/printf.3\n");
        dir.write("man/man3/SSL_new.3ssl.bz2", bzip2(page("SSL_new", "3ssl", "create a new SSL structure")));
        dir.write("man/man7/xzpage.7.xz", xz(page("xzpage", "7", "a page compressed with xz")));
        dir.makeSymlink("man/man3/vprintf.3.gz", "printf.3.gz");
        dir.write("outside.1", page("outside", "1", "not a man page of this tree"));
        dir.makeSymlink("man/man1/escape.1", dir / "outside.1");
        dir.write("man/man1/loop.1", ".so man1/loop2.1\n");
        dir.write("man/man1/loop2.1", ".so man1/loop.1\n");
        dir.write("man/man1/climb.1", ".so ../../outside.1\n");
        dir.write("man/man1/binary.1", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + std::string(4000, '\0'));
        dir.write("man/man1/a;rm -rf $(echo x) `y`.1", page("a;rm -rf $(echo x) `y`", "1", "shell characters"));
        dir.write("man/man1/README", "not a page");
        // The Japanese translations: one declares EUC-JP, one only is.
        dir.write("man/ja/man3/printf.3",
                  ".\\\" -*- coding: EUC-JP -*-\n" +
                      page("printf", "3", "\xBB\xD8\xC4\xEA\xA4\xB5\xA4\xEC\xA4\xBF\xBD\xF1\xBC\xB0"));  // 指定された書式
        dir.write("man/ja_JP.eucJP/man1/printf.1", page("printf", "1", "\xA5\xC7\xA1\xBC\xA5\xBF"));  // データ
        dir.write("man/de/man1/printf.1", page("printf", "1", "Daten formatieren"));
        // A translation whose head is cut by discovery inside a character.
        std::string longJapanese = page("long", "1", "長い説明");
        while (longJapanese.size() < kManHeadBytes + 100) longJapanese += "本文の行です。\n";
        dir.write("man/man1/long.1", page("long", "1", "long page"));
        dir.write("man/ja/man1/long.1", longJapanese.substr(0, kManHeadBytes - 1) + "\xE6\x9C\xAC" + "\n");
        // 17 MB of text: past the limit of a page.
        dir.write("man/man1/huge.1", page("huge", "1", "a page far too large") + std::string(17 << 20, 'x'));
    }
};

const ManPageEntry* find(const ManPageList& list, const std::string& name, const std::string& section) {
    for (const ManPageEntry& entry : list.pages) {
        if (entry.name == name && entry.section == section) return &entry;
    }
    return nullptr;
}

TEST(ManPageText, NamesAndSectionsComeFromFileNames) {
    struct Case {
        const char* file;
        char section;
        const char* name;
        const char* parsed;
    } cases[] = {
        {"printf.3.gz", '3', "printf", "3"},      {"SSL_new.3ssl.bz2", '3', "SSL_new", "3ssl"},
        {"Foo::Bar.3pm.xz", '3', "Foo::Bar", "3pm"}, {"journald@.conf.5", '5', "journald@.conf", "5"},
        {"ls.1", '1', "ls", "1"},                 {"README", '1', nullptr, nullptr},
        {"ls.1", '3', nullptr, nullptr},          {".1", '1', nullptr, nullptr},
        {"x.", '1', nullptr, nullptr},            {"a;b $(c).1", '1', "a;b $(c)", "1"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseManFileName(c.file, c.section);
        if (c.name == nullptr) {
            EXPECT_FALSE(parsed) << c.file;
            continue;
        }
        ASSERT_TRUE(parsed) << c.file;
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_EQ(parsed->section, c.parsed);
    }
}

TEST(ManPageText, DescriptionsComeFromTheNameSection) {
    struct Case {
        const char* page;
        const char* description;
    } cases[] = {
        {".TH A 1\n.SH NAME\nprintf, fprintf \\- formatted output conversion\n.SH SYNOPSIS\nx\n",
         "formatted output conversion"},
        {".SH \"NAME\"\nls\n\\- list\ndirectory contents\n.SH X\n", "list directory contents"},
        {".Dd x\n.Sh NAME\n.Nm open\n.Nd open or create a file\n.Sh SYNOPSIS\n", "open or create a file"},
        {".SH 名前\nprintf \\- \\fB指定\\fPされた書式\n.SH 書式\n", "指定された書式"},
        {".SH NAME\nfoo \\- uses \\(lqquotes\\(rq and \\e and \\(em dashes\n", "uses \"quotes\" and \\ and — dashes"},
        {".SH NAME\nno description here\n.SH NEXT\n", ""},
        {"no sections at all\n", ""},
        {".SH NAME\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ManDescription(c.page), c.description) << c.page;
}

TEST(ManPageText, SoRequestsAreWholePagesAndStayInside) {
    EXPECT_EQ(ManSoTarget(".so man3/printf.3\n"), "man3/printf.3");
    EXPECT_EQ(ManSoTarget(".\\\" comment\n\n.so man3/printf.3"), "man3/printf.3");
    EXPECT_FALSE(ManSoTarget(".so man3/a.3\nSome text of its own\n"));
    EXPECT_FALSE(ManSoTarget(".TH A 1\n.so man3/a.3\n"));
    EXPECT_FALSE(ManSoTarget(".so\n"));
    EXPECT_FALSE(ManSoTarget(""));
    for (const char* safe : {"man3/printf.3", "man3/a..b.3"}) EXPECT_TRUE(IsSafeManTarget(safe)) << safe;
    for (const char* unsafe : {"/etc/passwd", "../x", "man3/../../x", "man3/..", "a\nb", ""})
        EXPECT_FALSE(IsSafeManTarget(unsafe)) << unsafe;
}

TEST(ManPageText, BoldReferencesBecomeLinks) {
    struct Case {
        const char* html;
        const char* linked;
    } cases[] = {
        {"<p><b>open</b>(2), <b>printf</b>(3)</p>",
         "<p><a class=\"Xr\" href=\"man:open(2)\"><b>open</b>(2)</a>, "
         "<a class=\"Xr\" href=\"man:printf(3)\"><b>printf</b>(3)</a></p>"},
        {"<b>SSL_new</b>(3ssl)", "<a class=\"Xr\" href=\"man:SSL_new(3ssl)\"><b>SSL_new</b>(3ssl)</a>"},
        {"<b>printf</b>()", "<b>printf</b>()"},                      // a function, no section
        {"<b>a b</b>(1)", "<b>a b</b>(1)"},                          // not a name
        {"<b>x</b>(1", "<b>x</b>(1"},                                // cut short
        {"<a href=\"man:x(1)\"><b>x</b>(1)</a>", "<a href=\"man:x(1)\"><b>x</b>(1)</a>"},  // linked already
        {"<b>a\"onload=x</b>(1)", "<b>a\"onload=x</b>(1)"},
        {"<b>", "<b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkManReferences(c.html), c.linked) << c.html;
}

// The text the full-text index keeps of a page, read from its source.
TEST(ManPageText, FullTextIsTheRunningTextOfTheSource) {
    const std::string source =
        ".\\\" a comment with hiddenword\n.TH T 1\n.de XX\nmacroword\n..\n.ig END\nignoredword\n.END\n"
        ".SH NAME\nt \\- a test\n.SH DESCRIPTION\nThe \\fBbold\\fP and \\f(CWmono\\fR words \\(em here.\\\" trailing\n"
        ".PP\n.BR open (2),\n.I italic\n.Fn zoo_open Fa int\n.Sh SYNOPSIS\n.Nm zoo\n.Op Fl v Ar file\n"
        ".Sh EXAMPLES\n.Nm\nprints \"quoted \\fIwords\\fP\".\n";
    const std::vector<ManTextBlock> blocks = ManPageFullText(source);
    std::vector<std::string> lines;
    for (const ManTextBlock& block : blocks) lines.push_back((block.heading ? "# " : "") + block.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"# NAME", "t - a test", "# DESCRIPTION",
                                               "The bold and mono words \xE2\x80\x94 here.",
                                               "open(2), italic zoo_open int", "# SYNOPSIS",
                                               "zoo -v file", "# EXAMPLES", "zoo prints \"quoted words\"."}));
    // Bounded: no more text than asked for, however long the page.
    std::string huge = ".SH NAME\nbig \\- page\n";
    for (int i = 0; i < 100000; ++i) huge += "word\n";
    std::size_t total = 0;
    for (const ManTextBlock& block : ManPageFullText(huge, 1000)) total += block.text.size();
    EXPECT_LE(total, 1000u);
}

TEST(ManPageText, TextIsDecodedByItsCharacterSet) {
    std::string used;
    EXPECT_EQ(ManTextToUtf8("\xE6\x9B\xB8\xE5\xBC\x8F", true, &used), "書式");
    EXPECT_EQ(used, "UTF-8");
    EXPECT_EQ(ManTextToUtf8(".\\\" -*- coding: EUC-JP -*-\n\xBD\xF1\xBC\xB0", false, &used),
              ".\\\" -*- coding: EUC-JP -*-\n書式");
    EXPECT_EQ(used, "EUC-JP");
    EXPECT_EQ(ManTextToUtf8("\xBD\xF1\xBC\xB0", true, &used), "書式");  // detected in a Japanese folder
    EXPECT_EQ(used, "EUC-JP");
    EXPECT_EQ(ManTextToUtf8("caf\xE9", false, &used), "café");
    EXPECT_EQ(used, "ISO-8859-1");
    EXPECT_TRUE(LooksBinary(std::string("\x7f" "ELF\0", 5)));
    EXPECT_FALSE(LooksBinary(".TH A 1\n.SH NAME\na \\- b\n"));
}

TEST(ManPages, FoundWithTheirDescriptionsAndTranslations) {
    ManTree tree;
    TempFolder cache;
    const ManPageList list = FindManPages({tree.root}, "ja", cache / "names.cache");
    Strings names;
    for (const ManPageEntry& entry : list.pages) names.push_back(entry.name + "(" + entry.section + ")");
    EXPECT_EQ(names, (Strings{"a;rm -rf $(echo x) `y`(1)", "binary(1)", "climb(1)", "escape(1)", "huge(1)",
                              "long(1)", "loop(1)", "loop2(1)", "printf(1)", "fprintf(3)", "printf(3)", "SSL_new(3ssl)",
                              "vprintf(3)", "xzpage(7)"}));
    // Translations first, whatever their encoding; the original's otherwise.
    EXPECT_EQ(find(list, "printf", "3")->description, "指定された書式");
    EXPECT_EQ(find(list, "printf", "1")->description, "データ");
    EXPECT_EQ(find(list, "printf", "1")->translated, tree.dir / "man/ja_JP.eucJP/man1/printf.1");
    EXPECT_EQ(find(list, "fprintf", "3")->description, "formatted output conversion");
    EXPECT_EQ(find(list, "vprintf", "3")->description, "formatted output conversion");
    EXPECT_EQ(find(list, "SSL_new", "3ssl")->description, "create a new SSL structure");
    EXPECT_EQ(find(list, "xzpage", "7")->description, "a page compressed with xz");
    EXPECT_EQ(find(list, "a;rm -rf $(echo x) `y`", "1")->description, "shell characters");
    EXPECT_EQ(find(list, "huge", "1")->description, "a page far too large");
    EXPECT_EQ(find(list, "long", "1")->description, "長い説明");
    // Each fault is the entry's description, and costs nothing else.
    EXPECT_NE(find(list, "escape", "1")->description.find("外を指しています"), std::string::npos);
    EXPECT_NE(find(list, "climb", "1")->description.find("外を指しています"), std::string::npos);
    EXPECT_NE(find(list, "loop", "1")->description.find(".so"), std::string::npos);
    EXPECT_NE(find(list, "binary", "1")->description.find("バイナリ"), std::string::npos);
    EXPECT_EQ(list.failedPages, 5u);

    // Nothing changed: the second walk reads no page.
    const ManPageList again = FindManPages({tree.root}, "ja", cache / "names.cache");
    EXPECT_EQ(again.readPages, 0u);
    auto whole = [](const ManPageList& pages) {
        Strings lines;
        for (const ManPageEntry& e : pages.pages)
            lines.push_back(e.name + "|" + e.section + "|" + e.file + "|" + e.tree + "|" + e.translated + "|" +
                            e.translatedTree + "|" + e.description);
        return lines;
    };
    EXPECT_EQ(whole(again), whole(list));
    EXPECT_EQ(again.failedPages, list.failedPages);
    EXPECT_EQ(find(again, "printf", "3")->description, "指定された書式");
    // A changed page is read again.
    std::filesystem::remove(tree.dir / "man/man1/printf.1");
    tree.dir.write("man/man1/printf.1", page("printf", "1", "changed"));
    const ManPageList changed = FindManPages({tree.root}, "en", cache / "names.cache");
    EXPECT_EQ(find(changed, "printf", "1")->description, "changed");
    EXPECT_EQ(find(changed, "printf", "1")->translated, "");
}

TEST(ManPages, TheBookHasChaptersAndEntriesAndOpensByName) {
    ManTree tree;
    TempFolder home;
    ScopedEnvironment environment;
    environment.Set("XDG_CACHE_HOME", home / "cache");
    environment.Set("LANG", "ja_JP.UTF-8");
    BookRoots roots;
    roots.own["man pages"] = {tree.root};
    const BookProvider provider(roots);
    const CatalogScan scan = provider.Scan();
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.items[0].caption, "マニュアルページ");
    EXPECT_EQ(scan.items[0].stem, "man");
    const auto content = provider.Load(scan.items[0]);
    const Strings lines = outlineOf(*content);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "1 ユーザーコマンド");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "3 ライブラリ関数"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " printf(3) — 指定された書式=printf(3)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " SSL_new(3ssl) — create a new SSL structure=SSL_new(3ssl)"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " a;rm -rf $(echo x) `y`(1) — shell characters=a%3Brm%20-rf%20$%28echo%20x%29%20%60y%60(1)"),
              lines.end());
    EXPECT_EQ(content->homeUrl, "man:");
    EXPECT_EQ(content->baseUrl, "man:");
    EXPECT_EQ(content->caption, "マニュアルページ");

    // What search weighs: the library's functions are typed as such, the
    // commands and overviews are left untyped.
    struct Kind {
        const char* entry;
        EntryKind kind;
    };
    const Kind kinds[] = {{"printf(3)", EntryKind::Function},
                          {"SSL_new(3ssl)", EntryKind::Function},
                          {"printf(1)", EntryKind::Unknown},
                          {"xzpage(7)", EntryKind::Unknown}};
    for (const Kind& k : kinds) {
        bool found = false;
        for (NodeId n = 0; n < content->outline.size(); ++n) {
            if (!content->outline.text(n).starts_with(k.entry)) continue;
            found = true;
            const EntryKind kind = n < content->nodeKinds.size() ? EntryKind(content->nodeKinds[n]) : EntryKind::Unknown;
            EXPECT_EQ(kind, k.kind) << k.entry;
        }
        EXPECT_TRUE(found) << k.entry;
    }
}

bool haveMandoc() { return !FindProgram("mandoc").empty(); }

TEST(ManPages, PagesAreRenderedWithLinksAndTheOtherLanguage) {
    if (!haveMandoc()) GTEST_SKIP() << "mandoc is not installed";
    ManTree tree;
    TempFolder home;
    ScopedEnvironment environment;
    environment.Set("XDG_CACHE_HOME", home / "cache");
    environment.Set("LANG", "ja_JP.UTF-8");
    auto archives = std::make_shared<BookArchives>();
    BookRoots roots;
    roots.own["man pages"] = {tree.root};
    BookProvider(roots, archives).Scan();
    const BookPageReader reader(archives);

    std::string failure;
    const auto translated = reader.Read(QUrl("man:printf(3)"), kMaxBookPageBytes, &failure);
    ASSERT_TRUE(translated) << failure;
    EXPECT_EQ(translated->mimeType, "text/html;charset=utf-8");
    const QString html = QString::fromUtf8(translated->data);
    // (mandoc writes every character outside ASCII as a reference: 指定)
    EXPECT_TRUE(html.contains("&#x6307;&#x5B9A;")) << html.toStdString();
    EXPECT_TRUE(html.contains("href=\"man:printf(3)?lang=C\""));
    EXPECT_TRUE(html.contains("href=\"man:open(2)\""));  // SEE ALSO

    const auto original = reader.Read(QUrl("man:printf(3)?lang=C"), kMaxBookPageBytes, &failure);
    ASSERT_TRUE(original) << failure;
    EXPECT_TRUE(original->data.contains("formatted output conversion"));
    EXPECT_TRUE(original->data.contains("href=\"man:printf(3)?lang=ja\""));

    // Every kind of page: the page, or its reason naming the file.
    struct Case {
        const char* address;
        const char* shows;  // in the page, or in the failure when it has none
    } cases[] = {
        {"man:fprintf(3)", "formatted output conversion"},
        {"man:SSL_new(3ssl)", "create a new SSL structure"},
        {"man:xzpage(7)", "a page compressed with xz"},
        {"man:a%3Brm%20-rf%20$(echo%20x)%20%60y%60(1)", "shell characters"},
        {"man:escape(1)", "外を指しています"},
        {"man:climb(1)", "外を指しています"},
        {"man:loop(1)", ".so"},
        {"man:binary(1)", "バイナリ"},
        {"man:huge(1)", "大きすぎます"},
        {"man:missing(1)", "ありません"},
        {"man:", "マニュアルページ"},
    };
    for (const Case& c : cases) {
        failure.clear();
        const auto shown = reader.Read(QUrl(c.address), kMaxBookPageBytes, &failure);
        const std::string text = shown ? shown->data.toStdString() : failure;
        EXPECT_NE(text.find(c.shows), std::string::npos) << c.address << ": " << text.substr(0, 300);
    }
}

TEST(ManPages, MandocThatHangsIsStoppedAndMissingMandocIsNamed) {
    TempFolder dir;
    dir.write("mandoc", "#!/bin/sh\nexec sleep 30\n");
    ::chmod((dir / "mandoc").c_str(), 0755);
    ManPageFile file;
    file.path = dir / "x.1";
    ManRenderOptions options;
    options.mandoc = dir / "mandoc";
    options.milliseconds = 300;
    options.useCache = false;
    try {
        RenderManPage(file, page("x", "1", "y"), dir.path(), options);
        ADD_FAILURE() << "a hanging mandoc gave a page";
    } catch (const EBookError& failure) {
        EXPECT_NE(failure.reason().find("中止"), std::string::npos) << failure.reason();
    }

    ScopedEnvironment environment;
    environment.Set("PATH", dir / "empty");
    environment.Set("XDG_CACHE_HOME", dir / "cache");
    try {
        RenderManPage(file, page("x", "1", "y"), dir.path(), ManRenderOptions{});
        ADD_FAILURE() << "a page without mandoc";
    } catch (const EBookError& failure) {
        EXPECT_NE(failure.reason().find("パッケージ mandoc"), std::string::npos) << failure.reason();
    }
    const auto home = ManPageBook::ReadPage(QUrl("man:"), BookArchives(), kMaxBookPageBytes);
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->data.contains("パッケージ mandoc"));
}

TEST(ManProcess, OutputAndTimeAreBounded) {
    ProcessLimits limits;
    limits.maxOutput = 1000;
    const ProcessResult large = RunProcess("/bin/sh", {"-c", "yes"}, {}, limits);
    EXPECT_TRUE(large.tooLarge);
    EXPECT_EQ(large.output.size(), 1000u);
    const ProcessResult echoed = RunProcess("cat", {}, std::string(300000, 'a'), ProcessLimits{});
    EXPECT_EQ(echoed.exitCode, 0);
    EXPECT_EQ(echoed.output.size(), 300000u);
    // A program that does not read its input ends all the same.
    const ProcessResult ignoring = RunProcess("true", {}, std::string(1 << 20, 'a'), ProcessLimits{});
    EXPECT_EQ(ignoring.exitCode, 0);
    const ProcessResult missing = RunProcess("no-such-program-here", {}, {}, ProcessLimits{});
    EXPECT_FALSE(missing.started);
}

TEST(ManPages, RootsComeFromTheListGiven) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "a/man1");
    EXPECT_EQ(ManPageRootsFrom(dir / "a:" + dir / "missing:" + dir / "a/\n"), (Strings{dir / "a/"}));
    EXPECT_TRUE(IsLanguageFolder("ja", "ja"));
    EXPECT_TRUE(IsLanguageFolder("ja_JP.UTF-8", "ja"));
    EXPECT_FALSE(IsLanguageFolder("jam", "ja"));
    EXPECT_FALSE(IsLanguageFolder("man1", "ja"));
    EXPECT_EQ(ManPageBook::ParsePageName("printf(3)"), std::make_pair(std::string("printf"), std::string("3")));
    EXPECT_FALSE(ManPageBook::ParsePageName("printf"));
    EXPECT_FALSE(ManPageBook::ParsePageName("(3)"));
    EXPECT_FALSE(ManPageBook::ParsePageName("a(3 x)"));
}

// Debian's own pages, when manpages-dev and manpages-ja-dev are installed.
TEST(ManPages, RealPages) {
    if (!std::filesystem::exists("/usr/share/man/man3/printf.3.gz")) GTEST_SKIP() << "manpages-dev is not installed";
    TempFolder home;
    ScopedEnvironment environment;
    environment.Set("XDG_CACHE_HOME", home / "cache");
    const ManPageList list = FindManPages({"/usr/share/man/"}, "ja", home / "names.cache");
    EXPECT_GT(list.pages.size(), 2000u);
    const ManPageEntry* printf3 = find(list, "printf", "3");
    ASSERT_TRUE(printf3);
    const ManPageEntry* open2 = find(list, "open", "2");
    ASSERT_TRUE(open2);
    if (std::filesystem::exists("/usr/share/man/ja/man3/printf.3.gz")) {
        EXPECT_EQ(printf3->description, "指定された書式に変換して出力を行う");
    } else {
        EXPECT_EQ(printf3->description, "formatted output conversion");
    }
    if (!haveMandoc()) GTEST_SKIP() << "mandoc is not installed";
    auto archives = std::make_shared<BookArchives>();
    archives->Add("man", "", "/usr/share/man/\n");
    const auto shown = BookPageReader(archives).Read(QUrl("man:printf(3)?lang=C"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->data.contains("formatted output conversion"));
    EXPECT_TRUE(shown->data.contains("href=\"man:printf(1)\""));
}

}  // namespace
}  // namespace morvex
