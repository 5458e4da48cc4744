#include "ChmReader.h"
#include "QtHelpReader.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace morvex {
namespace {

TEST(BookPageReader, AddressesNameFilesInsideTheBookOnly) {
    struct Case {
        const char* address;
        const char* chmObject;     // nullptr: none
        const char* qtHelpFolder;  // nullptr: none
        const char* qtHelpName;
    };
    const Case cases[] = {
        {"morvex-chm://k/index.html#top", "/index.html", nullptr, nullptr},
        {"qthelp://ns/doc/sub/../style.css?x", "/doc/style.css", "doc", "style.css"},
        {"qthelp://ns/doc/en/cpp/atomic/operator=.html", "/doc/en/cpp/atomic/operator=.html", "doc",
         "en/cpp/atomic/operator=.html"},
        // "%23" and "%3F" are parts of a name, not a fragment or a query.
        {"morvex-chm://k/a%23b.html", "/a#b.html", nullptr, nullptr},
        {"qthelp://ns/doc/what%3F.html", "/doc/what?.html", "doc", "what?.html"},
        {"morvex-chm://k/caf%C3%A9/a%20b.htm", "/caf\xC3\xA9/a b.htm", "caf\xC3\xA9", "a b.htm"},
        // Above the top, or made odd by decoding: nothing.
        {"morvex-chm://k/../x.htm", nullptr, nullptr, nullptr},
        {"morvex-chm://k/a/%2e%2E/%2e%2e/x.htm", nullptr, nullptr, nullptr},
        {"morvex-chm://k/a%2F..%2F..%2Fx.htm", nullptr, nullptr, nullptr},
        // Decoded once, "\\" is a separator like "/": the step up stays inside.
        {"morvex-chm://k/a%5C..%5Cx.htm", "/x.htm", nullptr, nullptr},
        // A NUL would end the name that chmlib is given: index.html as a PNG.
        {"morvex-chm://k/index.html%00.png", nullptr, nullptr, nullptr},
        // Folders and nothing at all.
        {"qthelp://ns/doc/", nullptr, nullptr, nullptr},
        {"qthelp://ns/", nullptr, nullptr, nullptr},
        {"qthelp://ns/index.html", "/index.html", nullptr, nullptr},
        // The archive's own records.
        {"morvex-chm://k/%23SYSTEM", nullptr, nullptr, nullptr},
        {"morvex-chm://k/$WWKeywordLinks/BTree", nullptr, "$WWKeywordLinks", "BTree"},
        {"morvex-chm://k/::DataSpace/NameList", nullptr, "::DataSpace", "NameList"},
    };
    for (const Case& c : cases) {
        const QUrl address(QString::fromUtf8(c.address));
        const std::optional<std::string> object = ChmReader::ObjectNameOf(address);
        EXPECT_EQ(object.value_or("<none>"), c.chmObject ? c.chmObject : "<none>") << c.address;
        const std::optional<QtHelpReader::PageName> name = QtHelpReader::PageNameOf(address);
        ASSERT_EQ(name.has_value(), c.qtHelpFolder != nullptr) << c.address;
        if (name) {
            EXPECT_EQ(name->folder.toStdString(), c.qtHelpFolder) << c.address;
            EXPECT_EQ(name->name.toStdString(), c.qtHelpName) << c.address;
        }
    }
}

}  // namespace
}  // namespace morvex
