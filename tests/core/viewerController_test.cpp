#include "ViewerController.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "Errors.h"
#include "TestFiles.h"

namespace morvex {
namespace {

using Strings = std::vector<std::string>;

// Stands in for the main window: records every view operation in order and
// behaves as the controls do (the chooser's index rules, the tree's select-node
// that notifies only for a node not yet selected and only while attached).
class RecordingView : public ViewerView, public OutlineObserver {
public:
    void attach(ViewerController& controller) {
        controller_ = &controller;
        controller.outline().setObserver(this);
    }

    void showAndPaint() override { calls.push_back("showAndPaint"); }
    // Recorded as "fill " and the captions joined by "|".
    void fillSiteChooser(const Strings& captions) override {
        std::string call = "fill ";
        for (std::size_t i = 0; i < captions.size(); ++i) call += (i ? "|" : "") + captions[i];
        calls.push_back(call);
        chooser = captions;
        chooserIndex = -1;
    }
    void reportCatalogProblems(const std::vector<CatalogProblem>& problems) override {
        for (const CatalogProblem& p : problems) calls.push_back("problem " + p.path + ": " + p.reason);
    }
    void reportSiteNotice(const std::exception& notice) override {
        calls.push_back(std::string("notice ") + notice.what());
    }
    int siteChooserIndex() const override { return chooserIndex; }
    void selectSiteChooserIndex(int index) override {
        calls.push_back("select " + std::to_string(index));
        chooserIndex = index >= 0 && index < static_cast<int>(chooser.size()) ? index : -1;
    }
    void freezeOutline() override {
        calls.push_back("freeze");
        ++frozen;
    }
    void unfreezeOutline() override {
        calls.push_back("unfreeze");
        --frozen;
    }
    void detachOutlineNotification() override {
        calls.push_back("detach");
        attached = false;
    }
    void reattachOutlineNotification() override {
        calls.push_back("reattach");
        attached = true;
    }
    void selectOutlineNode(NodeId node) override {
        calls.push_back("selectNode " + std::string(controller_->outline().text(node)));
        if (node == selectedNode) return;
        selectedNode = node;
        if (attached) controller_->TreeViewChange(node);
    }
    void setSiteCaption(const std::string& text) override {
        calls.push_back("caption " + text);
        caption = text;
    }
    void Navigate(const std::string& address) override { calls.push_back("navigate " + address); }

    // Emptying the tree takes its selection away; while detached that runs nothing.
    void outlineAboutToReset() override { selectedNode = kNoNode; }
    void outlineReset() override {}

    Strings calls;
    Strings chooser;
    int chooserIndex = -1;
    int frozen = 0;
    bool attached = true;
    NodeId selectedNode = kNoNode;
    std::string caption;

private:
    ViewerController* controller_ = nullptr;
};

// What escaped an operation: the failure's kind and message, or "none".
struct Outcome {
    std::string kind;
    std::string message;
    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& o, std::ostream* os) {
        *os << o.kind << " \"" << o.message << "\"";
    }
};

Outcome Attempt(const std::function<void()>& operation) {
    try {
        operation();
        return {"none", ""};
    } catch (const EInOutError& e) {
        return {"EInOutError", e.what()};
    } catch (const EFOpenError& e) {
        return {"EFOpenError", e.what()};
    } catch (const EStringListError& e) {
        return {"EStringListError", e.what()};
    } catch (const ETreeViewError& e) {
        return {"ETreeViewError", e.what()};
    } catch (const EOutOfResources& e) {
        return {"EOutOfResources", e.what()};
    }
}

const Outcome kNone{"none", ""};
Outcome ListIndex(int i) {
    return {"EStringListError",
            "リストのインデックスが範囲を超えています (" + std::to_string(i) + ")"};
}

std::string SiteBytes(const std::string& header, const Strings& body) {
    std::string bytes = header + "\r\n";
    for (const std::string& line : body) bytes += line + "\r\n";
    return bytes;
}

const std::string kExample = SiteBytes(
    "HTML tags|index.htm|ref/",
    {"Structure", " html=html.htm", " head=head.htm", "  title=title.htm", " Body=body.htm",
     "  Text", "   b=b.htm", "Inline", " B=bold2.htm", " br=", "Notes"});
const Strings kExampleEntries = {"html=html.htm",
                                 "head=head.htm",
                                 "title=title.htm",
                                 "Body=body.htm",
                                 "b=b.htm",
                                 "B=bold2.htm",
                                 "br="};
const Strings kExampleOutline = {"Structure", "html*",  "head*", "title*", "Body*", "Text",
                                 "b*",        "Inline", "B*",    "br*",    "Notes"};

// Node texts in walk order, entries marked with a "*".
Strings OutlineTexts(const Outline& outline) {
    Strings texts;
    for (NodeId n = outline.first(); n != kNoNode; n = outline.next(n)) {
        texts.push_back(std::string(outline.text(n)) + (outline.imageIndex(n) == 1 ? "*" : ""));
    }
    return texts;
}

Strings Items(const EntryTable& entries) {
    Strings items;
    for (std::size_t i = 0; i < entries.size(); ++i) items.emplace_back(entries.item(i));
    return items;
}

// The addresses handed to Navigate, in order.
Strings Navigations(const Strings& calls) {
    Strings addresses;
    for (const std::string& call : calls) {
        if (call.starts_with("navigate ")) addresses.push_back(call.substr(9));
    }
    return addresses;
}

// The first node in walk order with this text at this depth.
NodeId FindNode(const Outline& outline, std::string_view text, std::size_t depth) {
    for (NodeId n = outline.first(); n != kNoNode; n = outline.next(n)) {
        if (outline.text(n) == text && outline.depth(n) == depth) return n;
    }
    return kNoNode;
}

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() { view.attach(controller); }

    Outcome start(const std::string& site = "", const std::string& entry = "") {
        return Attempt([&] { controller.FormCreate({site, entry}); });
    }
    // The user picks item i in the site chooser.
    Outcome userSelects(int i) {
        view.selectSiteChooserIndex(i);
        return Attempt([&] { controller.SiteListSelect(); });
    }
    Outcome userRefreshes() {
        return Attempt([&] { controller.UpdateSiteListClick(true); });
    }
    Outcome choose(std::string_view text, std::size_t depth) {
        const NodeId node = FindNode(controller.outline(), text, depth);
        EXPECT_NE(node, kNoNode) << "no node " << text << " at depth " << depth;
        return Attempt([&] { controller.TreeViewChange(node); });
    }

    test::TempFolder folder;
    RecordingView view;
    ViewerController controller{folder.path(), view};
};

// ---------------------------------------------------------------------------
// Start-up

struct StartupCase {
    const char* name;
    std::string site;
    std::string entry;
    Strings calls;
    friend void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }
};

class StartupSequenceTest : public ControllerTest,
                            public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupSequenceTest, ViewOperationsInOrder) {
    folder.write("css.lst", SiteBytes("CSS|css/index.htm|css/", {"Props", " color=color.htm"}));
    folder.write("html.lst", kExample);
    EXPECT_EQ(start(GetParam().site, GetParam().entry), kNone);
    EXPECT_EQ(view.calls, GetParam().calls);
    EXPECT_EQ(view.frozen, 0);
    EXPECT_TRUE(view.attached);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupSequenceTest,
    ::testing::Values(
        StartupCase{"SiteAndEntryNamed",
                    "html",
                    "title",
                    {"showAndPaint", "fill CSS|HTML tags", "select 1",
                     "freeze", "detach", "caption HTML tags", "unfreeze", "reattach",
                     "selectNode title", "navigate ref/title.htm"}},
        StartupCase{"NoArguments",
                    "",
                    "",
                    {"showAndPaint", "fill CSS|HTML tags", "select -1",
                     "select 0", "freeze", "detach", "caption CSS", "unfreeze", "reattach"}},
        StartupCase{"EntryNamingNothing",
                    "html",
                    "nothing",
                    {"showAndPaint", "fill CSS|HTML tags", "select 1",
                     "freeze", "detach", "caption HTML tags", "unfreeze", "reattach"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SiteArgumentCase {
    const char* name;
    std::string argument;
    int index;
    std::string caption;
    friend void PrintTo(const SiteArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class SiteArgumentTest : public ControllerTest,
                         public ::testing::WithParamInterface<SiteArgumentCase> {};

// Catalog order: !first.lst, .lst, HTML.LST, zeta.lst.
TEST_P(SiteArgumentTest, ChoosesTheNamedSiteOrTheFirst) {
    const std::pair<std::string, std::string> sites[] = {
        {"!first.lst", "First"}, {".lst", "Dot"}, {"HTML.LST", "HTML"}, {"zeta.lst", "Zeta"}};
    for (const auto& [file, caption] : sites) {
        folder.write(file, SiteBytes(caption + "|" + caption + ".htm|" + caption + "/",
                                     {"Cat", " e=e.htm"}));
    }
    EXPECT_EQ(start(GetParam().argument), kNone);
    ASSERT_EQ(view.chooser, (Strings{"First", "Dot", "HTML", "Zeta"}));
    EXPECT_EQ(view.chooserIndex, GetParam().index);
    EXPECT_EQ(view.caption, GetParam().caption);
    EXPECT_EQ(controller.CurrentSite().HomeURL, GetParam().caption + ".htm");
    EXPECT_EQ(controller.CurrentSite().BaseURL, GetParam().caption + "/");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteArgumentTest,
    ::testing::Values(SiteArgumentCase{"NoArgumentLooksUpBareExtension", "", 1, "Dot"},
                      SiteArgumentCase{"NameWithoutExtensionIgnoringCase", "html", 2, "HTML"},
                      SiteArgumentCase{"FullNameIgnoringCase", "Html.Lst", 2, "HTML"},
                      SiteArgumentCase{"LowerCaseFile", "ZETA", 3, "Zeta"},
                      SiteArgumentCase{"OtherExtensionFallsBackToFirst", "html.txt", 0, "First"},
                      SiteArgumentCase{"TrailingDotFallsBackToFirst", "html.", 0, "First"},
                      SiteArgumentCase{"FolderPartMatchesNoBareName", "docs.old/html", 0, "First"},
                      SiteArgumentCase{"UnknownName", "nothing", 0, "First"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EntryArgumentCase {
    const char* name;
    std::string argument;
    std::string nodeText;  // empty: no node is selected
    std::size_t nodeDepth;
    Strings navigated;
    friend void PrintTo(const EntryArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class EntryArgumentTest : public ControllerTest,
                          public ::testing::WithParamInterface<EntryArgumentCase> {};

TEST_P(EntryArgumentTest, SelectsTheFirstEntryNodeOfThatName) {
    folder.write("html.lst", kExample);
    EXPECT_EQ(start("html", GetParam().argument), kNone);
    const NodeId expected =
        GetParam().nodeText.empty()
            ? kNoNode
            : FindNode(controller.outline(), GetParam().nodeText, GetParam().nodeDepth);
    EXPECT_EQ(view.selectedNode, expected);
    EXPECT_EQ(Navigations(view.calls), GetParam().navigated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryArgumentTest,
    ::testing::Values(
        EntryArgumentCase{"OtherLetterCase", "TITLE", "title", 2, {"ref/title.htm"}},
        EntryArgumentCase{"FirstInOutlineOrderLastEntryAnswers", "b", "b", 3, {"ref/bold2.htm"}},
        EntryArgumentCase{"FirstInOutlineOrderIgnoringCase", "B", "b", 3, {"ref/bold2.htm"}},
        EntryArgumentCase{"EmptyPathShowsBaseAddress", "br", "br", 1, {"ref/"}},
        EntryArgumentCase{"CategoryIsNotSelected", "Structure", "", 0, {}},
        EntryArgumentCase{"WholeEntryLineIsNoNodeText", "html=html.htm", "", 0, {}},
        EntryArgumentCase{"NameOfNothing", "nothing", "", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, EntryArgumentPassesOverCategoryOfTheSameName) {
    folder.write("s.lst", SiteBytes("S|h|base/", {"Title", " title=t.htm"}));
    EXPECT_EQ(start("", "TITLE"), kNone);
    EXPECT_EQ(view.selectedNode, FindNode(controller.outline(), "title", 1));
    EXPECT_EQ(view.calls.back(), "navigate base/t.htm");
}

struct StartupFailureCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    Outcome outcome;
    Strings calls;
    std::string base;  // BaseURL afterwards: set only once a header was applied
    friend void PrintTo(const StartupFailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFailureTest : public ControllerTest,
                           public ::testing::WithParamInterface<StartupFailureCase> {};

// The failure ends the start-up: argument 2 ("x", an entry of every site
// here) is never looked at.
TEST_P(StartupFailureTest, EndsTheStartUpThere) {
    for (const auto& [name, bytes] : GetParam().files) {
        if (bytes == "<folder>") {
            folder.makeFolder(name);
        } else {
            folder.write(name, bytes);
        }
    }
    EXPECT_EQ(start("", "x"), GetParam().outcome);
    EXPECT_EQ(view.calls, GetParam().calls);
    EXPECT_EQ(view.frozen, 0);
    EXPECT_TRUE(view.attached);
    EXPECT_EQ(controller.CurrentSite().BaseURL, GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureTest,
    ::testing::Values(
        StartupFailureCase{"EmptyCatalog",
                           {},
                           ListIndex(-1),
                           {"showAndPaint", "fill ", "select -1", "select 0", "freeze", "detach",
                            "unfreeze", "reattach"},
                           ""},
        StartupFailureCase{"ChosenSiteWithoutLines",
                           {{"a.lst", ""}, {"b.lst", "B|h|b\nx=x.htm\n"}},
                           ListIndex(0),
                           {"showAndPaint", "fill |B", "select -1", "select 0",
                            "freeze", "detach", "unfreeze", "reattach"},
                           ""},
        StartupFailureCase{"ChosenSiteWithLevelJump",
                           {{"a.lst", "A|h|b\nx=x.htm\n  y=y.htm\n"}},
                           {"ETreeViewError", "アイテム \"y=y.htm\" の階層 (2) が不正です"},
                           {"showAndPaint", "fill A", "select -1", "select 0", "freeze",
                            "detach", "caption A", "unfreeze", "reattach"},
                           "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, EmptyCatalogThenRefreshWithFilesLoadsTheFirstSite) {
    ASSERT_EQ(start("", "x"), ListIndex(-1));
    EXPECT_TRUE(view.chooser.empty());
    EXPECT_TRUE(controller.outline().empty());
    EXPECT_EQ(view.caption, "");

    folder.write("b.lst", SiteBytes("B|bh|bb/", {"y=y.htm"}));
    folder.write("a.lst", SiteBytes("A|ah|ab/", {"x=x.htm"}));
    EXPECT_EQ(userRefreshes(), kNone);
    EXPECT_EQ(view.chooserIndex, 0);
    EXPECT_EQ(view.caption, "A");
    EXPECT_EQ(OutlineTexts(controller.outline()), Strings{"x*"});
}

// ---------------------------------------------------------------------------
// Catalog refresh

struct CaptionCase {
    const char* name;
    std::string bytes;
    std::string caption;
    friend void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogCaptionTest : public ControllerTest,
                           public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CatalogCaptionTest, CaptionFromTheFirstLineUpToLf) {
    folder.write("s.lst", GetParam().bytes);
    ASSERT_EQ(Attempt([&] { controller.UpdateSiteListClick(false); }), kNone);
    EXPECT_EQ(view.chooser, Strings{GetParam().caption});
}

std::string B(const char* s, std::size_t n) {
    return std::string(s, n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogCaptionTest,
    ::testing::Values(CaptionCase{"CaptionBeforeFirstBar", "Cap|h|b\r\nbody\n", "Cap"},
                      CaptionCase{"WithoutLineEnd", "Cap|h|b", "Cap"},
                      CaptionCase{"LoneCrDoesNotEndTheLine", "Ca\rp|h|b\r\n", "Cap"},
                      CaptionCase{"CrBeforeTheBarIsLeftOut", "Cap\r|h\n", "Cap"},
                      CaptionCase{"NoBarGivesEmptyCaption", "whole line\nCap|x\n", ""},
                      CaptionCase{"LongLineWithCrAcrossReadChunks",
                                  std::string(5000, 'c') + "\r" + std::string(5000, 'd') + "|h\n",
                                  std::string(5000, 'c') + std::string(5000, 'd')},
                      CaptionCase{"EmptyFirstLine", "\nCap|h|b\n", ""},
                      CaptionCase{"EmptyFile", "", ""},
                      CaptionCase{"FirstByteCtrlZ",
                                  "\x1A"
                                  "Cap|h|b\n",
                                  ""},
                      CaptionCase{"NulBeforeTheBarEndsTheText", B("Ca\0p|h|b\n", 9), ""},
                      CaptionCase{"NulAfterTheBar", B("Cap|h\0|b\n", 9), "Cap"},
                      CaptionCase{"ShiftJisSecondByteBar",
                                  "\x83\x7C"
                                  "A|h|b\n",
                                  "\x83"},
                      CaptionCase{"Utf8ByteOrderMarkStays",
                                  "\xEF\xBB\xBF"
                                  "Cap|h|b\n",
                                  "\xEF\xBB\xBF"
                                  "Cap"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, RefreshWithoutSenderSelectsAndLoadsNothing) {
    folder.write("a.lst", SiteBytes("A|ah|ab/", {"x=x.htm"}));
    ASSERT_EQ(start(), kNone);
    folder.write("b.lst", SiteBytes("B|bh|bb/", {"y=y.htm"}));
    view.calls.clear();
    EXPECT_EQ(Attempt([&] { controller.UpdateSiteListClick(false); }), kNone);
    EXPECT_EQ(view.calls, (Strings{"fill A|B"}));
    EXPECT_EQ(view.chooserIndex, -1);
    EXPECT_EQ(controller.SiteFiles(), (Strings{"a.lst", "b.lst"}));
    EXPECT_EQ(view.caption, "A");
}

TEST_F(ControllerTest, UserRefreshEndsOnTheFirstSite) {
    folder.write("a.lst", SiteBytes("A|ah|ab/", {"x=x.htm"}));
    folder.write("b.lst", SiteBytes("B|bh|bb/", {"y=y.htm"}));
    folder.write("c.lst", SiteBytes("C|ch|cb/", {"z=z.htm"}));
    ASSERT_EQ(start("c", "z"), kNone);
    ASSERT_EQ(view.caption, "C");

    view.calls.clear();
    EXPECT_EQ(userRefreshes(), kNone);
    // Switching sites shows no page: no Navigate among the calls.
    EXPECT_EQ(view.calls, (Strings{"fill A|B|C", "select 0",
                                   "freeze", "detach", "caption A", "unfreeze", "reattach"}));
    EXPECT_EQ(view.chooserIndex, 0);
    EXPECT_EQ(controller.CurrentSite().HomeURL, "ah");
    EXPECT_EQ(controller.CurrentSite().BaseURL, "ab/");
    EXPECT_EQ(OutlineTexts(controller.outline()), Strings{"x*"});
    EXPECT_EQ(Items(controller.Entries()), Strings{"x=x.htm"});
}

struct BadEntryCase {
    const char* name;
    std::function<void(const test::TempFolder&)> make;  // makes "m.lst"
    std::string message;
    bool needsPermissions;
    friend void PrintTo(const BadEntryCase& c, std::ostream* os) { *os << c.name; }
};

class RefreshFailureTest : public ControllerTest,
                           public ::testing::WithParamInterface<BadEntryCase> {};

// A user refresh that meets a bad entry: it is reported once, by its path,
// and every other site is listed and the refresh goes on to the first one.
TEST_P(RefreshFailureTest, ReportsTheEntryAndListsTheRest) {
    if (GetParam().needsPermissions && !test::ObeyPermissionBits().active()) {
        GTEST_SKIP() << "permission bits cannot be made to apply";
    }
    folder.write("a.lst", SiteBytes("A|ah|ab/", {"x=x.htm"}));
    folder.write("z.lst", kExample);
    ASSERT_EQ(start("z"), kNone);
    GetParam().make(folder);

    view.calls.clear();
    // A FIFO must not block the refresh; should it block, a writer is opened
    // to release it so that the test fails instead of hanging.
    auto refreshing = std::async(std::launch::async, [&] {
        test::ObeyPermissionBits obey;
        return userRefreshes();
    });
    if (refreshing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the refresh blocked";
        const int fd = ::open((folder / "m.lst").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(refreshing.get(), kNone);
    EXPECT_EQ(view.calls, (Strings{"fill A|HTML tags",
                                   "problem " + (folder / "m.lst") + ": " + GetParam().message,
                                   "select 0", "freeze", "detach", "caption A", "unfreeze",
                                   "reattach"}));
    EXPECT_EQ(view.chooserIndex, 0);
    EXPECT_EQ(controller.SiteFiles(), (Strings{"a.lst", "z.lst"}));
    EXPECT_EQ(controller.CurrentSite().BaseURL, "ab/");
    EXPECT_EQ(Items(controller.Entries()), Strings{"x=x.htm"});
}

// At the start the same holds: the bad file is reported, the site named by
// argument 1 is chosen among the others and argument 2 is shown.
TEST_F(ControllerTest, BadSiteListAtStartUpIsReportedAndTheRestListed) {
    folder.write("a.lst", SiteBytes("A|ah|ab/", {"x=x.htm"}));
    folder.makeFolder("m.lst");
    folder.write("z.lst", SiteBytes("Z|zh|zb/", {"x=zx.htm"}));
    EXPECT_EQ(start("z", "x"), kNone);
    EXPECT_EQ(view.calls,
              (Strings{"showAndPaint", "fill A|Z",
                       "problem " + (folder / "m.lst") + ": File access denied", "select 1",
                       "freeze", "detach", "caption Z", "unfreeze", "reattach", "selectNode x",
                       "navigate zb/zx.htm"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshFailureTest,
    ::testing::Values(
        BadEntryCase{"Folder", [](const auto& f) { f.makeFolder("m.lst"); }, "File access denied",
                     false},
        BadEntryCase{"Fifo", [](const auto& f) { f.makeFifo("m.lst"); }, "File access denied",
                     false},
        BadEntryCase{"Socket", [](const auto& f) { f.makeSocket("m.lst"); }, "File access denied",
                     false},
        BadEntryCase{"SymlinkToFolder",
                     [](const auto& f) { f.makeSymlink("m.lst", f.makeFolder("real")); },
                     "File access denied", false},
        BadEntryCase{"SymlinkToDevice", [](const auto& f) { f.makeSymlink("m.lst", "/dev/null"); },
                     "File access denied", false},
        BadEntryCase{"DanglingSymlink", [](const auto& f) { f.makeSymlink("m.lst", f / "gone"); },
                     "File not found", false},
        BadEntryCase{"SymlinkLoop", [](const auto& f) { f.makeSymlink("m.lst", f / "m.lst"); },
                     "Invalid filename", false},
        BadEntryCase{"NotReadable",
                     [](const auto& f) { ::chmod(f.write("m.lst", "M|h|b\n").c_str(), 0); },
                     "File access denied", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EInOutError, MessageForErrorNumber) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "File not found"},         {ENOTDIR, "Invalid filename"},
        {ENAMETOOLONG, "Invalid filename"}, {ELOOP, "Invalid filename"},
        {EMFILE, "Too many open files"},    {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},     {EPERM, "File access denied"},
        {EISDIR, "File access denied"},     {EIO, "I/O error 5"},
        {ENOSPC, "I/O error 28"},
    };
    for (const auto& [number, message] : cases) {
        EXPECT_STREQ(EInOutError(number).what(), message) << "errno " << number;
    }
}

// ---------------------------------------------------------------------------
// Site selection and the header

struct HeaderCase {
    const char* name;
    std::string header;
    std::string caption;
    std::string home;
    std::string base;
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class SiteHeaderTest : public ControllerTest, public ::testing::WithParamInterface<HeaderCase> {};

// The previous site (index 0) has the addresses prevhome and prev/; the site
// chosen second has the header under test and one entry e=e.htm.
TEST_P(SiteHeaderTest, AppliesTheHeaderFields) {
    folder.write("first.lst", SiteBytes("Prev|prevhome|prev/", {"p=p.htm"}));
    folder.write("second.lst", SiteBytes(GetParam().header, {"e=e.htm"}));
    ASSERT_EQ(start(), kNone);
    ASSERT_EQ(view.caption, "Prev");

    view.calls.clear();
    ASSERT_EQ(userSelects(1), kNone);
    EXPECT_EQ(view.caption, GetParam().caption);
    EXPECT_EQ(controller.CurrentSite().HomeURL, GetParam().home);
    EXPECT_EQ(controller.CurrentSite().BaseURL, GetParam().base);
    EXPECT_EQ(choose("e", 0), kNone);
    EXPECT_EQ(view.calls.back(), "navigate " + GetParam().base + "e.htm");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteHeaderTest,
    ::testing::Values(HeaderCase{"ThreeFields", "cap|home|base/", "cap", "home", "base/"},
                      HeaderCase{"SingleBarGivesBaseOnly", "cap|base/", "cap", "", "base/"},
                      HeaderCase{"NoBarIsAllBase", "whole line/", "", "", "whole line/"},
                      HeaderCase{"BaseKeepsFurtherBars", "cap|home|a|b/", "cap", "home", "a|b/"},
                      HeaderCase{"EmptyCaption", "|home|base/", "", "home", "base/"},
                      HeaderCase{"BlanksAreNotTrimmed", " cap | home | base/", " cap ", " home ",
                                 " base/"},
                      HeaderCase{"EmptyHeaderKeepsPreviousAddresses", "", "", "prevhome", "prev/"},
                      HeaderCase{"ShiftJisSecondByteBar",
                                 "\x83\x7C"
                                 "A",
                                 "\x83", "", "A"},
                      HeaderCase{"FirstByteCtrlZIsCaptionText",
                                 "\x1A"
                                 "cap|home|base/",
                                 "\x1A"
                                 "cap",
                                 "home", "base/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, LoneCrInFirstLineGivesDifferentCaptions) {
    folder.write("s.lst", "Ca\rp|h|b/\r\ne=e.htm\r\n");
    ASSERT_EQ(start(), kNone);
    EXPECT_EQ(view.chooser, Strings{"Cap"});
    // Read as a site list, the lone CR ends the header: "Ca" has no bar.
    EXPECT_EQ(view.caption, "");
    EXPECT_EQ(controller.CurrentSite().BaseURL, "Ca");
    EXPECT_EQ(OutlineTexts(controller.outline()), (Strings{"p|h|b/", "e*"}));
}

TEST_F(ControllerTest, LevelJumpAppliesHeaderAndLeavesEntriesOfPreviousSite) {
    folder.write("a.lst", kExample);
    folder.write("b.lst", SiteBytes("Jump|jh|jb/", {"A", " x=x.htm", "   deep=d.htm", "later"}));
    ASSERT_EQ(start(), kNone);

    view.calls.clear();
    EXPECT_EQ(userSelects(1),
              (Outcome{"ETreeViewError", "アイテム \"deep=d.htm\" の階層 (3) が不正です"}));
    EXPECT_EQ(view.calls,
              (Strings{"select 1", "freeze", "detach", "caption Jump", "unfreeze", "reattach"}));
    EXPECT_EQ(view.chooserIndex, 1);
    EXPECT_EQ(controller.CurrentSite().HomeURL, "jh");
    EXPECT_EQ(controller.CurrentSite().BaseURL, "jb/");
    EXPECT_EQ(OutlineTexts(controller.outline()), (Strings{"A", "x=x.htm"}));
    EXPECT_EQ(Items(controller.Entries()), kExampleEntries);

    // No node of the partial outline is an entry.
    view.calls.clear();
    EXPECT_EQ(choose("x=x.htm", 1), kNone);
    EXPECT_TRUE(view.calls.empty());
}

struct SelectionFailureCase {
    const char* name;
    std::function<int(const test::TempFolder&)> prepare;  // returns the index the user picks
    std::function<Outcome(const test::TempFolder&)> outcome;
    friend void PrintTo(const SelectionFailureCase& c, std::ostream* os) { *os << c.name; }
};

class SelectionFailureTest : public ControllerTest,
                             public ::testing::WithParamInterface<SelectionFailureCase> {};

// The worked example is current; the selection fails before the header is
// applied, so nothing of the current site changes.
TEST_P(SelectionFailureTest, LeavesTheCurrentSiteAndUndoesFreezeAndDetach) {
    folder.write("a.lst", kExample);
    folder.write("b.lst", SiteBytes("B|bh|bb/", {"y=y.htm"}));
    ASSERT_EQ(start("a", "title"), kNone);
    const NodeId selected = view.selectedNode;
    const int index = GetParam().prepare(folder);

    view.calls.clear();
    auto selecting = std::async(std::launch::async, [&] { return userSelects(index); });
    if (selecting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the selection blocked";
        const int fd = ::open((folder / "b.lst").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(selecting.get(), GetParam().outcome(folder));
    EXPECT_EQ(view.calls, (Strings{"select " + std::to_string(index), "freeze", "detach",
                                   "unfreeze", "reattach"}));
    EXPECT_EQ(view.caption, "HTML tags");
    EXPECT_EQ(controller.CurrentSite().HomeURL, "index.htm");
    EXPECT_EQ(controller.CurrentSite().BaseURL, "ref/");
    EXPECT_EQ(OutlineTexts(controller.outline()), kExampleOutline);
    EXPECT_EQ(Items(controller.Entries()), kExampleEntries);
    EXPECT_EQ(view.selectedNode, selected);

    // The outline still leads to the pages of the site before.
    view.calls.clear();
    EXPECT_EQ(choose("b", 3), kNone);
    EXPECT_EQ(view.calls, Strings{"navigate ref/bold2.htm"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionFailureTest,
    ::testing::Values(
        SelectionFailureCase{"NothingSelected", [](const auto&) { return -1; },
                             [](const auto&) { return ListIndex(-1); }},
        SelectionFailureCase{
            "FileGoneSinceTheRefresh",
            [](const auto& f) {
                f.remove("b.lst");
                return 1;
            },
            [](const auto& f) {
                return Outcome{"EFOpenError", "ファイル " + f / "b.lst" + " は開けません"};
            }},
        SelectionFailureCase{
            "FileReplacedByFolder",
            [](const auto& f) {
                f.remove("b.lst");
                f.makeFolder("b.lst");
                return 1;
            },
            [](const auto& f) {
                return Outcome{"EFOpenError", "ファイル " + f / "b.lst" + " は開けません"};
            }},
        SelectionFailureCase{
            "FileReplacedByFifo",
            [](const auto& f) {
                f.remove("b.lst");
                f.makeFifo("b.lst");
                return 1;
            },
            [](const auto& f) {
                return Outcome{"EFOpenError", "ファイル " + f / "b.lst" + " は開けません"};
            }},
        SelectionFailureCase{"FileEmptied",
                             [](const auto& f) {
                                 f.write("b.lst", "");
                                 return 1;
                             },
                             [](const auto&) { return ListIndex(0); }},
        SelectionFailureCase{"FirstByteNul",
                             [](const auto& f) {
                                 f.write("b.lst", std::string("\0B|h|b\n", 7));
                                 return 1;
                             },
                             [](const auto&) { return ListIndex(0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Entry activation

struct ActivationCase {
    const char* name;
    std::string base;
    std::string nodeText;
    std::size_t depth;
    Strings navigated;
    friend void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }
};

class TreeViewChangeTest : public ControllerTest,
                           public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(TreeViewChangeTest, NavigatesToBaseFollowedByPath) {
    folder.write("s.lst", SiteBytes("S|home|" + GetParam().base,
                                    {"Cat", " b=b.htm", " empty=", "Body=x.htm", " c=c.htm"}));
    ASSERT_EQ(start(), kNone);
    view.calls.clear();
    EXPECT_EQ(choose(GetParam().nodeText, GetParam().depth), kNone);
    EXPECT_EQ(Navigations(view.calls), GetParam().navigated);
    EXPECT_EQ(view.caption, "S");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeViewChangeTest,
    ::testing::Values(ActivationCase{"BaseWithSlash", "ref/", "b", 1, {"ref/b.htm"}},
                      ActivationCase{"NothingPutBetween", "ref", "b", 1, {"refb.htm"}},
                      ActivationCase{"EmptyBase", "", "b", 1, {"b.htm"}},
                      ActivationCase{"EmptyPath", "ref/", "empty", 1, {"ref/"}},
                      ActivationCase{"EntryWithChildren", "ref/", "Body", 0, {"ref/x.htm"}},
                      ActivationCase{"CategoryDoesNothing", "ref/", "Cat", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Shut-down

TEST_F(ControllerTest, ShutDownReleasesCatalogAndEntries) {
    folder.write("html.lst", kExample);
    ASSERT_EQ(start(), kNone);
    ASSERT_FALSE(controller.SiteFiles().empty());
    ASSERT_NE(controller.Entries().size(), 0u);
    controller.FormDestroy();
    EXPECT_TRUE(controller.SiteFiles().empty());
    EXPECT_EQ(controller.Entries().size(), 0u);
}

}  // namespace
}  // namespace morvex
