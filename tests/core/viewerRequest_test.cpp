// The requests a start hands to the window: what a command line asks for, and
// the lookups editors send as dash-plugin: and dash: addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewerRequest.h"

namespace morvex {
namespace {

// Puts a program name in front, since argv[0] is not an argument: FromArgs({"dash"}) hands over a
// count of 2. The vector is taken by value, so the insertion touches only this call's copy.
ViewerRequest FromArgs(std::vector<const char*> args) {
    args.insert(args.begin(), "morvexviewer");
    return RequestFromCommandLine(int(args.size()), args.data());
}

TEST(ViewerRequestTest, CommandLinesKeepTheirMeaning) {
    EXPECT_EQ(FromArgs({}).kind, RequestKind::Activate);

    // Two plain words fill the site first, then the entry.
    const ViewerRequest entry = FromArgs({"html", "table"});
    EXPECT_EQ(entry.kind, RequestKind::Entry);
    EXPECT_EQ(entry.arguments.site, "html");
    EXPECT_EQ(entry.arguments.entry, "table");

    // A site list named like a scheme-less word stays a site.
    EXPECT_EQ(FromArgs({"dash"}).kind, RequestKind::Entry);
    EXPECT_EQ(FromArgs({"man"}).kind, RequestKind::Entry);

    // The search text may be the next argument or follow an equals sign, and a blank inside it is
    // kept.
    const ViewerRequest search = FromArgs({"--search", "std::sort"});
    EXPECT_EQ(search.kind, RequestKind::Search);
    EXPECT_EQ(search.text, "std::sort");
    EXPECT_EQ(FromArgs({"--search=a b"}).text, "a b");
    // After "--" nothing is an option.
    EXPECT_EQ(FromArgs({"--", "--search", "x"}).kind, RequestKind::Entry);
}

TEST(ViewerRequestTest, AddressesOfKnownSchemesAreAddresses) {
    // The scheme matches in either case, and "//" after the colon is optional, as "DASH:sort" and
    // "man:printf(3)" show.
    for (const char* address : {"dash-plugin://keys=cpp&query=sort", "dash://cpp:sort", "DASH:sort",
                                "man:printf(3)", "https://example.org/", "http://x", "file:///tmp/a.html"}) {
        const ViewerRequest request = FromArgs({address});
        EXPECT_EQ(request.kind, RequestKind::Address) << address;
        // The text is the whole address, scheme included and nothing decoded, which is also the
        // form ParseDashAddress takes.
        EXPECT_EQ(request.text, address);
        EXPECT_TRUE(request.arguments.site.empty());
    }
    // Not an address: another scheme, or the scheme alone.
    EXPECT_EQ(FromArgs({"javascript:alert(1)"}).kind, RequestKind::Entry);
    EXPECT_EQ(FromArgs({"dash:"}).kind, RequestKind::Entry);
}

struct LookupCase {
    const char* address;
    // Keys in the order the address gives them, with surrounding blanks trimmed and empty items
    // dropped: "%20cpp%20,,c" yields cpp and c.
    std::vector<std::string> keys;
    // The query after one round of decoding: in "a%2520b" the "%25" becomes "%", and the resulting
    // "%20" is left alone.
    const char* query;
    // The keys joined by commas, a colon, then the query; without keys there is no colon either.
    const char* fieldText;
};

TEST(ViewerRequestTest, DashLookupsAreParsedAsData) {
    // In the dash: form a single colon ends the keys, but a double one belongs to the query. So
    // "std::sort" has no keys, while "cpp:std::sort" splits after cpp.
    const LookupCase cases[] = {
        {"dash-plugin://keys=cpp,c&query=sort", {"cpp", "c"}, "sort", "cpp,c:sort"},
        {"dash-plugin:keys=cpp&query=sort", {"cpp"}, "sort", "cpp:sort"},
        {"dash-plugin://?keys=python3.11&query=print", {"python3.11"}, "print", "python3.11:print"},
        {"dash-plugin://query=printf", {}, "printf", "printf"},
        {"dash-plugin://query=std%3A%3Asort&keys=cpp", {"cpp"}, "std::sort", "cpp:std::sort"},
        // "+" stays a plus; escapes are decoded once only.
        {"dash-plugin://keys=cpp&query=operator+", {"cpp"}, "operator+", "cpp:operator+"},
        {"dash-plugin://keys=cpp&query=a%2520b", {"cpp"}, "a%20b", "cpp:a%20b"},
        {"dash-plugin://keys=%20cpp%20,,c&query=%E3%81%82", {"cpp", "c"}, "あ", "cpp,c:あ"},
        // Unknown parameters of the plugins' protocol change nothing.
        {"dash-plugin://keys=cpp&query=sort&prevent_activation=true", {"cpp"}, "sort", "cpp:sort"},
        {"dash://cpp:sort", {"cpp"}, "sort", "cpp:sort"},
        {"dash:cpp,c:sort", {"cpp", "c"}, "sort", "cpp,c:sort"},
        {"dash://sort", {}, "sort", "sort"},
        {"dash://std::sort", {}, "std::sort", "std::sort"},
        {"dash://cpp:std::sort", {"cpp"}, "std::sort", "cpp:std::sort"},
        {"dash://a%20b", {}, "a b", "a b"},
    };
    for (const LookupCase& c : cases) {
        std::string error;
        const auto lookup = ParseDashAddress(c.address, error);
        // Must be an ASSERT: the lines below dereference the lookup, so a refused address has to
        // end the test here.
        ASSERT_TRUE(lookup) << c.address << ": " << error;
        EXPECT_EQ(lookup->keys, c.keys) << c.address;
        EXPECT_EQ(lookup->query, c.query) << c.address;
        EXPECT_EQ(DashSearchText(*lookup), c.fieldText) << c.address;
    }
    std::string error;
    // The parameter that left keys and query unchanged in the table does show here: it clears
    // raise, which is otherwise set.
    EXPECT_FALSE(ParseDashAddress("dash-plugin://keys=cpp&query=x&prevent_activation=true", error)->raise);
    EXPECT_TRUE(ParseDashAddress("dash-plugin://keys=cpp&query=x", error)->raise);
}

TEST(ViewerRequestTest, MalformedLookupsAreRefusedWithAReason) {
    // One character over the limit, and all plain letters, so length is the only ground for
    // refusal.
    const std::string tooLong = "dash://" + std::string(kMaxLookupQuery + 1, 'a');
    // Each element is spelled as std::string because the list also holds tooLong, and a braced
    // list in a range-for needs one common type to be deduced.
    for (const std::string& address : {
             std::string("dash-plugin://keys=cpp"),              // no query
             std::string("dash-plugin://keys=cpp&query="),       // empty query
             std::string("dash-plugin://keys=cpp&query=%20%20"), // blank query
             std::string("dash-plugin://query=%zz"),             // bad escape
             std::string("dash-plugin://query=abc%4"),           // cut escape
             std::string("dash-plugin://query=a%00b"),           // NUL
             std::string("dash-plugin://query=a%0Ab"),           // line end
             std::string("dash-plugin://query=%FF%FE"),          // not UTF-8
             std::string("dash-plugin://keys=c%3Ac&query=x"),    // a key with a colon
             std::string("dash-plugin://keys=a%20b&query=x"),    // a key with a blank
             std::string("dash://"),
             std::string("dash://cpp:"),
             tooLong,
             std::string("https://example.org/?query=x"),
         }) {
        // Declared anew for each address, so a reason left by an earlier one cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(ParseDashAddress(address, error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
}

}  // namespace
}  // namespace morvex
