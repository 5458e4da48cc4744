#include "SiteBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace morvex {
namespace {

using Strings = std::vector<std::string>;

// Node texts in walk order with their depth, entries marked "*".
Strings Walk(const Outline& outline) {
    Strings texts;
    for (NodeId n = outline.first(); n != kNoNode; n = outline.next(n)) {
        texts.push_back(std::string(outline.depth(n), ' ') + std::string(outline.text(n)) +
                        (outline.imageIndex(n) == 1 ? "*" : ""));
    }
    return texts;
}

TEST(SiteBuilder, BuildsTheOutlineAndEntriesInPreOrder) {
    SiteBuilder builder;
    const NodeId chapter = builder.AddEntry(kNoNode, "Containers", "containers.html");
    const NodeId vector = builder.AddEntry(chapter, "vector", "container/vector.html");
    builder.AddEntry(vector, "operator=", "container/vector/operator=.html");
    builder.AddCategory(chapter, "Other");
    const NodeId keywords = builder.AddCategory(kNoNode, "Keywords");
    builder.AddEntry(keywords, "a=b", "ab.html#a");
    builder.AddEntry(keywords, "", "empty.html");

    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);
    EXPECT_EQ(Walk(outline), (Strings{"Containers*", " vector*", "  operator=*", " Other",
                                      "Keywords", " a=b*", " *"}));
    EXPECT_EQ(outline.childCount(kNoNode), 2u);
    EXPECT_EQ(outline.childCount(chapter), 2u);
    EXPECT_EQ(outline.row(keywords), 1u);

    // Names that hold "=" are found whole, and their paths are exact.
    const std::pair<std::string, std::string> lookups[] = {
        {"OPERATOR=", "container/vector/operator=.html"},
        {"a=b", "ab.html#a"},
        {"a", ""},
        {"", "empty.html"},
        {"Other", ""},
    };
    for (const auto& [name, path] : lookups) EXPECT_EQ(entries.EntryPath(name), path) << name;
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.name(2), "operator=");
    EXPECT_EQ(entries.path(2), "container/vector/operator=.html");
    EXPECT_EQ(entries.item(3), "a=b=ab.html#a");
}

TEST(SiteBuilder, RefusesAParentOffTheLastPath) {
    SiteBuilder builder;
    const NodeId first = builder.AddCategory(kNoNode, "first");
    builder.AddCategory(kNoNode, "second");
    EXPECT_THROW(builder.AddCategory(first, "late child"), std::invalid_argument);
}

TEST(EntryTable, NodeForPageFindsTheFirstEntryOfAPage) {
    SiteBuilder builder;
    const NodeId chapter = builder.AddEntry(kNoNode, "Vector", "vector.html");
    builder.AddEntry(chapter, "push_back", "vector/push_back.html");
    const NodeId keywords = builder.AddCategory(kNoNode, "Keywords");
    const NodeId keyword = builder.AddEntry(keywords, "std::vector", "vector.html#top");
    const NodeId only = builder.AddEntry(keywords, "size", "vector/size.html#x");
    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);

    EXPECT_EQ(entries.NodeForPage("vector.html"), chapter);
    EXPECT_EQ(entries.NodeForPage("vector.html#elsewhere"), chapter);  // fragment ignored
    EXPECT_EQ(entries.NodeForPage("vector/size.html"), only);
    EXPECT_EQ(entries.NodeForPage("VECTOR.html"), kNoNode);  // paths keep their case
    EXPECT_EQ(entries.NodeForPage("nowhere.html"), kNoNode);
    EXPECT_NE(keyword, kNoNode);
    EXPECT_EQ(EntryTable().NodeForPage("vector.html"), kNoNode);
}

}  // namespace
}  // namespace morvex
