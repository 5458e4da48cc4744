// The controller with reading done by a runner that holds the work back, so
// that a test decides when each piece of work and its completion run: the
// order of late results, books named by argument 1, and sites whose fields
// come without a header line.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/CatalogView.h"
#include "Errors.h"
#include "SiteBuilder.h"
#include "SiteListProvider.h"
#include "TestFiles.h"
#include "ViewerController.h"

namespace morvex {
namespace {

using Strings = std::vector<std::string>;

// Keeps every request until the test runs it.
class HeldRunner : public TaskRunner {
public:
    void Run(std::function<void()> work, std::function<void()> done) override {
        held.push_back({std::move(work), std::move(done)});
    }
    // Runs the request at `i` (work, then completion) and forgets it.
    void finish(std::size_t i) {
        auto request = std::move(held.at(i));
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        request.first();
        request.second();
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> held;
};

class RecordingCatalogView : public test::CatalogView {
public:
    void setSiteCaption(const std::string& text) override {
        CatalogView::setSiteCaption(text);
        captions.push_back(text);
    }
    void siteReading(bool reading) override { readings.push_back(reading ? "on" : "off"); }
    void Navigate(const std::string& address) override { navigations.push_back(address); }
    void selectOutlineNode(NodeId node) override {
        if (controller) controller->TreeViewChange(node);
    }
    ViewerController* controller = nullptr;
    Strings captions;
    Strings readings;
    Strings navigations;
};

TEST(ControllerWithRunner, AnOvertakenSiteIsDroppedAndTheLastOneShown) {
    test::TempFolder folder;
    folder.write("a.lst", "A|ah|ab/\nx=x.htm\n");
    folder.write("b.lst", "B|bh|bb/\ny=y.htm\n");
    folder.write("c.lst", "C|ch|cb/\nz=z.htm\n");
    SiteListProvider provider({folder.path()});
    HeldRunner runner;
    RecordingCatalogView view;
    ViewerController controller(folder.path(), view, provider, runner);

    controller.FormCreate({"a", ""});
    EXPECT_EQ(view.sites, Strings{}) << "nothing is listed before the catalog has been read";
    runner.finish(0);  // the catalog; the start-up goes on to read site A
    ASSERT_EQ(view.sites, (Strings{"A", "B", "C"}));
    view.selectSiteChooserIndex(1);
    controller.SiteListSelect();
    view.selectSiteChooserIndex(2);
    controller.SiteListSelect();
    ASSERT_EQ(runner.held.size(), 3u);

    // C finishes first, then A and B arrive late and change nothing.
    runner.finish(2);
    runner.finish(0);
    runner.finish(0);
    EXPECT_EQ(view.captions, Strings{"C"});
    EXPECT_EQ(controller.CurrentSite().BaseURL, "cb/");
    EXPECT_EQ(controller.Entries().EntryPath("z"), "z.htm");
    EXPECT_EQ(view.readings, (Strings{"on", "on", "on", "off"}));
}

TEST(ControllerWithRunner, ACompletionAfterTheControllerIsGoneDoesNothing) {
    test::TempFolder folder;
    folder.write("a.lst", "A|ah|ab/\nx=x.htm\n");
    SiteListProvider provider({folder.path()});
    HeldRunner runner;
    RecordingCatalogView view;
    {
        ViewerController controller(folder.path(), view, provider, runner);
        controller.FormCreate({});
    }
    runner.finish(0);
    EXPECT_TRUE(view.sites.empty());
}

// Two site lists and two books, as a provider of several formats lists them.
class BookShelf : public SiteProvider {
public:
    CatalogScan Scan() const override {
        CatalogScan scan;
        scan.items = {
            {"html.lst", "/p/html.lst", "/p/", "HTML", ""},
            {"python3.11.devhelp.gz", "/b/python3.11.devhelp.gz", "/b/", "Python", "python3.11"},
            {"Foo.docset", "/d/Foo.docset", "/d/Foo.docset/", "Foo", "Foo"},
            {"python3.11.lst", "/u/python3.11.lst", "/u/", "Python list", ""},
        };
        return scan;
    }
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        auto content = std::make_unique<SiteContent>();
        content->hasHeaderLine = false;
        content->caption = item.caption + "|with a bar";
        content->homeUrl = "file:///b/index.html";
        content->baseUrl = "file:///b/";
        SiteBuilder builder;
        const NodeId keywords = builder.AddCategory(kNoNode, "Keywords");
        builder.AddEntry(keywords, "operator=", "op.html");
        builder.Finish(content->outline, content->entries);
        return content;
    }
};

TEST(ControllerWithRunner, Argument1NamesABookAndArgument2ItsKeyword) {
    const struct {
        std::string argument;
        std::string caption;
    } cases[] = {
        {"html", "HTML"},
        {"PYTHON3.11", "Python"},  // has an extension, so no ".lst" is added
        {"python3.11.lst", "Python list"},
        {"python3.11.devhelp.gz", "Python"},
        {"foo", "Foo"},
        {"Foo.docset", "Foo"},
        {"unknown", "HTML"},
    };
    for (const auto& c : cases) {
        BookShelf books;
        InlineTaskRunner runner;
        RecordingCatalogView view;
        ViewerController controller("/p/", view, books, runner);
        view.controller = &controller;
        controller.FormCreate({c.argument, "OPERATOR="});
        EXPECT_EQ(controller.CurrentItem()->caption, c.caption) << c.argument;
        // The book's fields are taken as they are, a "|" included.
        EXPECT_EQ(view.caption, c.caption + "|with a bar") << c.argument;
        EXPECT_EQ(controller.CurrentSite().HomeURL, "file:///b/index.html");
        EXPECT_EQ(view.navigations, Strings{"file:///b/op.html"}) << c.argument;
    }
}

}  // namespace
}  // namespace morvex

namespace morvex {
namespace {

TEST(ControllerWithRunner, ShowSiteEntrySwitchesTheSiteThenShowsTheEntryOnce) {
    test::TempFolder folder;
    folder.write("a.lst", "A|ah|ab/\nx=x.htm\n");
    folder.write("b.lst", "B|bh|bb/\nCat\n y=y.htm\n z=z.htm\n");
    SiteListProvider provider({folder.path()});
    InlineTaskRunner runner;
    RecordingCatalogView view;
    ViewerController controller(folder.path(), view, provider, runner);
    view.controller = &controller;
    controller.FormCreate({});
    ASSERT_EQ(view.caption, "A");

    controller.ShowSiteEntry(1, 2, "z");  // node 2 is "z" in b.lst
    EXPECT_EQ(view.index, 1);
    EXPECT_EQ(view.caption, "B");
    EXPECT_EQ(view.navigations, Strings{"bb/z.htm"});
    // Already current: no second read of the site; a stale node falls back to the name.
    controller.ShowSiteEntry(1, 0, "y");
    EXPECT_EQ(view.captions, (Strings{"A", "B"}));
    EXPECT_EQ(view.navigations, (Strings{"bb/z.htm", "bb/y.htm"}));

    // A page of a site (a full-text hit): the site first, then the page,
    // whose address the view is given once the site is in place.
    Strings order;
    controller.ShowSite(0, [&] { order.push_back("then " + view.caption); });
    controller.ShowSite(0, [&] { order.push_back("again " + view.caption); });
    EXPECT_EQ(order, (Strings{"then A", "again A"}));
    EXPECT_EQ(view.captions, (Strings{"A", "B", "A"}));
    EXPECT_EQ(view.index, 0);
}

}  // namespace
}  // namespace morvex

namespace morvex {
namespace {

// A book whose chapters share names, as Sphinx books' chapters do.
class AlikeNames : public SiteProvider {
public:
    CatalogScan Scan() const override {
        CatalogScan scan;
        scan.items = {{"b.devhelp2", "/b/b.devhelp2", "/b/", "B", "b"}};
        return scan;
    }
    std::unique_ptr<SiteContent> Load(const CatalogItem&) const override {
        auto content = std::make_unique<SiteContent>();
        content->hasHeaderLine = false;
        content->baseUrl = "file:///b/";
        SiteBuilder builder;
        builder.AddEntry(kNoNode, "Introduction", "tutorial/intro.html");
        builder.AddEntry(kNoNode, "Introduction", "library/intro.html");
        builder.Finish(content->outline, content->entries);
        return content;
    }
};

TEST(ControllerWithRunner, EachEntryOfABookShowsItsOwnPage) {
    AlikeNames book;
    InlineTaskRunner runner;
    RecordingCatalogView view;
    ViewerController controller("/p/", view, book, runner);
    view.controller = &controller;
    controller.FormCreate({});
    controller.TreeViewChange(0);
    controller.TreeViewChange(1);
    EXPECT_EQ(view.navigations, (Strings{"file:///b/tutorial/intro.html", "file:///b/library/intro.html"}));

    // A site list keeps its rule: the last entry of the name.
    test::TempFolder folder;
    folder.write("a.lst", "A|ah|ab/\nx=first.htm\nx=last.htm\n");
    SiteListProvider lists({folder.path()});
    RecordingCatalogView listView;
    ViewerController listController(folder.path(), listView, lists, runner);
    listView.controller = &listController;
    listController.FormCreate({});
    listController.TreeViewChange(0);
    EXPECT_EQ(listView.navigations, Strings{"ab/last.htm"});
}

}  // namespace
}  // namespace morvex

namespace morvex {
namespace {

// A book read whole but for a link that leads outside its folder, as Debian's
// Python book has one, beside a site list.
class BookWithALinkLeftOut : public SiteProvider {
public:
    CatalogScan Scan() const override {
        CatalogScan scan;
        scan.items = {{"python3.11.devhelp.gz", "/b/python3.11.devhelp.gz", "/b/", "Python", "python3.11"},
                      {"html.lst", "/p/html.lst", "/p/", "HTML", ""}};
        return scan;
    }
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        auto content = std::make_unique<SiteContent>();
        content->hasHeaderLine = false;
        content->caption = item.caption;
        content->baseUrl = "file:" + item.folder;
        SiteBuilder builder;
        builder.AddEntry(kNoNode, "Tutorial", "tutorial/index.html");
        builder.Finish(content->outline, content->entries);
        if (item.stem == "python3.11")
            content->outlineFailure = std::make_exception_ptr(EMorvexError(
                "本 ", item.path, " のリンクのうち 1 個は本のフォルダーの外を指しているため、目次から除きました"));
        return content;
    }
};

TEST(ControllerWithRunner, LinksLeftOutOfABookAreToldOnceAndStopNothing) {
    BookWithALinkLeftOut books;
    InlineTaskRunner runner;
    RecordingCatalogView view;
    ViewerController controller("/p/", view, books, runner);
    view.controller = &controller;

    // Argument 2 is shown, and nothing is raised for the error box.
    ASSERT_NO_THROW(controller.FormCreate({"python3.11", "Tutorial"}));
    EXPECT_EQ(view.navigations, Strings{"file:/b/tutorial/index.html"});
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_NE(view.notices[0].find("/b/python3.11.devhelp.gz"), std::string::npos);

    // Chosen again from another site, by a hit or the chooser: shown at the
    // first try, and the notice is not told a second time in this run.
    view.selectSiteChooserIndex(1);
    controller.SiteListSelect();
    ASSERT_NO_THROW(controller.ShowSiteEntry(0, 0, "Tutorial"));
    EXPECT_EQ(view.index, 0);
    EXPECT_EQ(view.navigations, (Strings{"file:/b/tutorial/index.html", "file:/b/tutorial/index.html"}));
    view.selectSiteChooserIndex(0);
    ASSERT_NO_THROW(controller.SiteListSelect());
    EXPECT_EQ(view.notices.size(), 1u);
}

}  // namespace
}  // namespace morvex
