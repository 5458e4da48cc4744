#include "DevhelpReader.h"

#include <gtest/gtest.h>

#include "BookErrors.h"
#include "BookPaths.h"
#include "BookFixtures.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;
using test::Walk;

const char* const kBook = R"(<?xml version="1.0" encoding="utf-8"?>
<book xmlns="http://www.devhelp.net/book" title="C++ &amp; more" name="cpp" link="index.html" version="2" language="c++">
<chapters>
  <sub name="Containers" link="containers.html">
    <sub name="vector" link="container/vector.html">
      <sub name="operator=" link="container/vector/operator=.html"/>
    </sub>
  </sub>
  <sub name="Folder only">
    <sub name="Inside" link="./x/../inside.html#top"/>
  </sub>
  <sub name="Empty folder"/>
</chapters>
<functions>
  <keyword type="class" name="std::vector" link="container/vector.html"/>
  <keyword type="function" name="std::vector::operator=" link="container/vector/operator=.html"/>
  <keyword type="function" name="std::vector::operator=" link="container/vector/operator=.html#2"/>
  <keyword type="macro" name="a=b=c" link="macros.html#abc"/>
</functions>
</book>
)";

TEST(DevhelpReader, ChaptersThenKeywordsInFileOrder) {
    TempFolder dir;
    const std::string path = dir.write("cpp.devhelp2", kBook);
    const auto content = DevhelpReader::Load(path);
    EXPECT_FALSE(content->hasHeaderLine);
    EXPECT_EQ(content->caption, "C++ & more");
    EXPECT_EQ(content->baseUrl, FileFolderUrl(dir.path()));
    EXPECT_EQ(content->homeUrl, content->baseUrl + "index.html");
    EXPECT_EQ(Walk(*content), (Strings{
                                  "Containers=containers.html",
                                  " vector=container/vector.html",
                                  "  operator==container/vector/operator=.html",
                                  "Folder only",
                                  " Inside=inside.html#top",
                                  "キーワード",
                                  " std::vector=container/vector.html",
                                  " std::vector::operator==container/vector/operator=.html",
                                  " std::vector::operator==container/vector/operator=.html#2",
                                  " a=b=c=macros.html#abc",
                              }));
    // Names that hold "=" are whole: the name and path are kept apart.
    EXPECT_EQ(content->entries.EntryPath("A=B=C"), "macros.html#abc");
    EXPECT_EQ(content->entries.EntryPath("operator="), "container/vector/operator=.html");
    EXPECT_FALSE(content->outlineFailure);
}

TEST(DevhelpReader, HeadIsReadWithoutTheRest) {
    TempFolder dir;
    // Everything after the root element is broken; the head is still read.
    const std::string path =
        dir.write("head.devhelp2", R"(<book title="T" name="n" base="/opt/doc" link="i.html"><chapters><sub)");
    const DevhelpHead head = DevhelpReader::ReadHead(path);
    EXPECT_EQ(head.title, "T");
    EXPECT_EQ(head.name, "n");
    EXPECT_EQ(head.root, "/opt/doc/");
    EXPECT_THROW(DevhelpReader::Load(path), EBookError);
}

TEST(DevhelpReader, GzippedOldFormatInItsDeclaredEncoding) {
    TempFolder dir;
    // ISO-8859-1: "é" is the single byte E9, "ü" FC.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
        "<book title=\"Caf\xE9 Documentation\" name=\"caf\xE9\" version=\"1\" link=\"index.html\">\n"
        "<chapters><sub link=\"intro.html\" name=\"Intro\"></sub></chapters>\n"
        "<functions>\n"
        "  <function link=\"lib/m.html#f\" name=\"f\xFCr() (built-in function)\"/>\n"
        "  <function link=\"lib/m.html#g\" name=\"g\"/>\n"
        "</functions></book>\n";
    const std::string path = dir / "caf.devhelp.gz";
    test::WriteGzip(path, latin1);
    const auto content = DevhelpReader::Load(path);
    EXPECT_EQ(content->caption, "Caf\xC3\xA9 Documentation");
    EXPECT_EQ(DevhelpReader::ReadHead(path).title, "Caf\xC3\xA9 Documentation");
    EXPECT_EQ(Walk(*content), (Strings{"Intro=intro.html", "キーワード",
                                       " f\xC3\xBCr() (built-in function)=lib/m.html#f", " g=lib/m.html#g"}));
}

TEST(DevhelpReader, BaseAttributeIsTheRootOfLinks) {
    TempFolder dir;
    dir.makeFolder("html");
    const std::string path = dir.write(
        "b.devhelp2", "<book title=\"B\" name=\"b\" base=\"" + dir.path() +
                          "html\" link=\"en/index.html\"><chapters><sub name=\"A\" link=\"en/a.html\"/>"
                          "</chapters></book>");
    const auto content = DevhelpReader::Load(path);
    EXPECT_EQ(content->baseUrl, FileFolderUrl(dir.path() + "html/"));
    EXPECT_EQ(content->homeUrl, content->baseUrl + "en/index.html");
}

TEST(DevhelpReader, LinksOutsideTheBookAreLeftOutAndCounted) {
    TempFolder dir;
    const std::string path = dir.write("esc.devhelp2", R"(<book title="E" name="e" link="index.html">
<chapters>
  <sub name="Good" link="good.html"/>
  <sub name="Up" link="../../etc/passwd">
    <sub name="Child" link="child.html"/>
  </sub>
  <sub name="Web" link="https://example.org/"/>
</chapters>
<functions>
  <keyword type="function" name="evil" link="%2e%2e/%2e%2e/secret.html"/>
  <keyword type="function" name="fine" link="fine.html"/>
  <keyword type="function" name="abs" link="/etc/shadow"/>
</functions></book>)");
    const auto content = DevhelpReader::Load(path);
    // "Up" keeps its child as a plain folder; the refused entries are gone.
    EXPECT_EQ(Walk(*content),
              (Strings{"Good=good.html", "Up", " Child=child.html", "キーワード", " fine=fine.html"}));
    ASSERT_TRUE(content->outlineFailure);
    try {
        std::rethrow_exception(content->outlineFailure);
    } catch (const EBookLinksOutside& failure) {
        EXPECT_EQ(failure.count(), 4u);
        EXPECT_EQ(failure.quoted(), path);
    }
}

TEST(DevhelpReader, CategoriesOfRefusedLinksAppearOnlyAboveWhatIsPlaced) {
    TempFolder dir;
    // Refused links nested in refused links, closed before anything is placed
    // below them, then placed below again at another depth.
    const std::string path = dir.write("cats.devhelp2", R"(<book title="C" name="c">
<chapters>
  <sub name="A" link="../a"><sub name="B" link="../b"><sub name="C" link="../c"/></sub>
    <sub name="D" link="d.html"/>
    <sub name="E" link="../e"><sub name="F" link="f.html"/></sub>
    <sub name="G" link="../g"/>
  </sub>
  <sub name="H" link="../h"><sub name="I" link="../i"/></sub>
  <sub name="J" link="j.html"><sub name="K" link="../k"><sub name="L" link="../l"><sub name="M" link="m.html"/>
  </sub></sub></sub>
</chapters></book>)");
    const auto content = DevhelpReader::Load(path);
    EXPECT_EQ(Walk(*content), (Strings{"A", " D=d.html", " E", "  F=f.html", "J=j.html", " K", "  L",
                                       "   M=m.html"}));
}

TEST(DevhelpReader, KeywordsFollowEveryChapterInFileOrderWhereverTheyStand) {
    TempFolder dir;
    // Chapters after the keywords and keywords before the chapters: the
    // category of keywords still comes last, its keywords in file order.
    const std::string path = dir.write("odd.devhelp2", R"(<book title="O" name="o">
<functions><keyword name="first" link="1.html"/></functions>
<chapters/>
<functions><keyword name="second" link="2.html"/></functions>
<chapters><sub name="late" link="late.html"><sub name="later" link="later.html"/></sub></chapters>
<functions><keyword name="third" link="3.html"/></functions>
</book>)");
    const auto content = DevhelpReader::Load(path);
    EXPECT_EQ(Walk(*content), (Strings{"late=late.html", " later=later.html", "キーワード", " first=1.html",
                                       " second=2.html", " third=3.html"}));
}

TEST(DevhelpReader, NamespaceDeclarationsAreNotAttributes) {
    TempFolder dir;
    const std::string path = dir.write("ns.devhelp2", R"(<book xmlns="http://www.devhelp.net/book" title="N" name="n">
<chapters>
  <sub name="Folder" xmlns:link="urn:example:link"><sub name="Page" link="page.html"/></sub>
  <sub xmlns:name="urn:example:name" name="Named" link="named.html"/>
</chapters></book>)");
    const auto content = DevhelpReader::Load(path);
    EXPECT_EQ(Walk(*content), (Strings{"Folder", " Page=page.html", "Named=named.html"}));
    EXPECT_FALSE(content->outlineFailure);
}

}  // namespace
}  // namespace morvex
