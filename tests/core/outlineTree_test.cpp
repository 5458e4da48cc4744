// Outlines of random shape, shallow and very deep, read from a site list and
// made by the SiteBuilder, checked against a model made from their levels
// alone: the tree, the entries, and the tree as a view is given it (no deeper
// than OutlineTree::kShownLevels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "EntryTable.h"
#include "Errors.h"
#include "Outline.h"
#include "SiteBuilder.h"
#include "SiteList.h"

namespace morvex {
namespace {

constexpr std::size_t kShown = OutlineTree::kShownLevels;

// What an outline of these levels must be, worked out with a plain stack.
struct Model {
    std::vector<std::size_t> depth;
    std::vector<NodeId> parent;
    std::vector<NodeId> shownParent;  // the ancestor at depth kShown - 2 for deeper nodes
    std::vector<bool> entry;
    std::size_t deepest = 0;
};

Model ModelOf(const std::vector<std::size_t>& levels, const std::vector<bool>& entries) {
    Model m;
    std::vector<NodeId> path;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::size_t d = i == 0 ? 0 : levels[i];
        path.resize(d);
        const NodeId parent = d == 0 ? kNoNode : path[d - 1];
        m.depth.push_back(d);
        m.parent.push_back(parent);
        m.shownParent.push_back(d < kShown ? parent : path[kShown - 2]);
        m.entry.push_back(entries[i]);
        m.deepest = std::max(m.deepest, d);
        path.push_back(static_cast<NodeId>(i));
    }
    return m;
}

std::string Name(std::size_t i) { return "n" + std::to_string(i); }
std::string Page(std::size_t i) { return "p" + std::to_string(i) + ".htm"; }

// The site list of these levels; the first line's indentation, which counts for
// nothing, is arbitrary too.
std::string SiteText(const std::vector<std::size_t>& levels, const std::vector<bool>& entries, std::mt19937& random) {
    std::string text = "Random|index.htm|base/\r\n";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::size_t indent = i == 0 ? random() % 4 : levels[i];
        for (std::size_t b = 0; b < indent; ++b) text += random() % 4 == 0 ? '\t' : ' ';
        text += Name(i);
        if (entries[i]) text += "=" + Page(i);
        text += random() % 3 == 0 ? "\n" : "\r\n";
    }
    return text;
}

void BuildWithSiteBuilder(const Model& m, Outline& outline, EntryTable& entries) {
    SiteBuilder builder;
    for (std::size_t i = 0; i < m.depth.size(); ++i) {
        if (m.entry[i])
            builder.AddEntry(m.parent[i], Name(i), Page(i));
        else
            builder.AddCategory(m.parent[i], Name(i));
    }
    builder.Finish(outline, entries);
}

// Children lists from a parent array (index 0: the top level).
std::vector<std::vector<NodeId>> ChildrenOf(const std::vector<NodeId>& parents) {
    std::vector<std::vector<NodeId>> children(parents.size() + 1);
    for (std::size_t n = 0; n < parents.size(); ++n)
        children[parents[n] == kNoNode ? 0 : parents[n] + 1].push_back(static_cast<NodeId>(n));
    return children;
}

void CheckAgainst(const Outline& outline, const EntryTable& entries, const Model& m) {
    ASSERT_EQ(outline.size(), m.depth.size());
    const OutlineTree& tree = outline.tree();
    const auto children = ChildrenOf(m.parent);
    const auto shownChildren = ChildrenOf(m.shownParent);
    std::vector<std::size_t> shownDepth(m.depth.size());
    for (std::size_t slot = 0; slot < children.size(); ++slot) {
        const NodeId node = slot == 0 ? kNoNode : static_cast<NodeId>(slot - 1);
        ASSERT_EQ(outline.childCount(node), children[slot].size()) << "node " << node;
        for (std::size_t row = 0; row < children[slot].size(); ++row) {
            ASSERT_EQ(outline.child(node, row), children[slot][row]) << "node " << node << " row " << row;
            ASSERT_EQ(outline.row(children[slot][row]), row);
        }
        ASSERT_EQ(tree.shownChildCount(node), shownChildren[slot].size()) << "node " << node;
        for (std::size_t row = 0; row < shownChildren[slot].size(); ++row) {
            const NodeId shown = shownChildren[slot][row];
            ASSERT_EQ(tree.shownChild(node, row), shown) << "node " << node << " row " << row;
            ASSERT_EQ(tree.shownRow(shown), row);
            ASSERT_EQ(tree.shownParent(shown), node);
            shownDepth[shown] = node == kNoNode ? 0 : shownDepth[node] + 1;
        }
    }
    for (std::size_t n = 0; n < m.depth.size(); ++n) {
        const auto node = static_cast<NodeId>(n);
        ASSERT_EQ(outline.parent(node), m.parent[n]);
        ASSERT_EQ(shownDepth[n], std::min(m.depth[n], kShown - 1)) << "node " << n;
        ASSERT_EQ(outline.text(node), Name(n));
        ASSERT_EQ(outline.imageIndex(node), m.entry[n] ? 1 : 0);
    }
    EXPECT_EQ(tree.flattensDeepLevels(), m.deepest >= kShown);
    // depth() walks up; a sample keeps a deep outline's check linear.
    for (std::size_t n = 0; n < m.depth.size(); n += 1 + m.depth.size() / 64)
        EXPECT_EQ(outline.depth(static_cast<NodeId>(n)), m.depth[n]);

    std::size_t entry = 0;
    for (std::size_t n = 0; n < m.depth.size(); ++n) {
        if (!m.entry[n]) continue;
        ASSERT_LT(entry, entries.size());
        ASSERT_EQ(entries.node(entry), n);
        ASSERT_EQ(entries.item(entry), Name(n) + "=" + Page(n));
        ++entry;
    }
    EXPECT_EQ(entries.size(), entry);
    for (std::size_t n = 0; n < m.depth.size(); n += 1 + m.depth.size() / 200) {
        const auto node = static_cast<NodeId>(n);
        EXPECT_EQ(entries.EntryPath(Name(n)), m.entry[n] ? Page(n) : "");
        EXPECT_EQ(entries.NodeForPage(Page(n)), m.entry[n] ? node : kNoNode);
        EXPECT_EQ(entries.PathOfNode(node), m.entry[n] ? Page(n) : "");
    }
}

// How each next level is drawn: one deeper, the same, or any level above.
struct Shape {
    const char* name;
    std::size_t nodes;
    double down;
    double same;
    bool deep;  // most of its outlines go deeper than a view is shown
};

class RandomOutlineTest : public ::testing::TestWithParam<Shape> {};

TEST_P(RandomOutlineTest, SiteListAndBuilderAgreeWithTheModel) {
    const Shape shape = GetParam();
    int flattened = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> draw(0, 1);
        std::vector<std::size_t> levels;
        std::vector<bool> isEntry;
        std::size_t level = 0;
        for (std::size_t i = 0; i < shape.nodes; ++i) {
            if (i > 0) {
                const double r = draw(random);
                level = r < shape.down ? level + 1 : r < shape.down + shape.same ? level : random() % (level + 1);
            }
            levels.push_back(level);
            isEntry.push_back(random() % 2 == 0);
        }
        const Model model = ModelOf(levels, isEntry);
        flattened += model.deepest >= kShown;

        Outline outline;
        EntryTable entries;
        LoadOutline(SplitSiteList(SiteText(levels, isEntry, random)), outline, entries);
        CheckAgainst(outline, entries, model);
        if (HasFatalFailure()) return;

        Outline built;
        EntryTable builtEntries;
        BuildWithSiteBuilder(model, built, builtEntries);
        CheckAgainst(built, builtEntries, model);
        if (HasFatalFailure()) return;
    }
    if (shape.deep)
        EXPECT_GE(flattened, 6);
    else
        EXPECT_EQ(flattened, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RandomOutlineTest,
                         ::testing::Values(Shape{"Flat", 3000, 0.0, 1.0, false},
                                           Shape{"Bushy", 3000, 0.3, 0.4, false},
                                           Shape{"Chains", 3000, 0.6, 0.1, false},
                                           Shape{"DeeperThanShown", 4000, 0.85, 0.1, true},
                                           Shape{"DeepAndWide", 6000, 0.6, 0.38, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain `levels` deep, one level a line, entries all, with three categories
// below its deepest node.
void DeepChain(std::size_t levels, std::vector<std::size_t>& level, std::vector<bool>& isEntry) {
    for (std::size_t i = 0; i < levels; ++i) {
        level.push_back(i);
        isEntry.push_back(true);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        level.push_back(levels);
        isEntry.push_back(false);
    }
}

// Its site list: the deepest line is indented by `levels` bytes, so the file
// grows with the square of the depth (a site list 30,000 deep is 450 MB; the
// window's test reads one).
std::string DeepSite(std::size_t levels) {
    std::string text = "Deep|index.htm|base/\n";
    text.reserve(levels * (levels + 1) / 2 + levels * 16);
    for (std::size_t i = 0; i < levels; ++i) text += std::string(i, ' ') + Name(i) + "=" + Page(i) + "\n";
    for (std::size_t i = 0; i < 3; ++i) text += std::string(levels, '\t') + Name(levels + i) + "\n";
    return text;
}

TEST(DeepOutline, ASiteListThreeThousandLevelsDeepLoadsWholeAndShowsAHundred) {
    constexpr std::size_t kLevels = 3000;
    std::vector<std::size_t> levels;
    std::vector<bool> isEntry;
    DeepChain(kLevels, levels, isEntry);
    const Model model = ModelOf(levels, isEntry);
    Outline outline;
    EntryTable entries;
    LoadOutline(SplitSiteList(DeepSite(kLevels)), outline, entries);
    CheckAgainst(outline, entries, model);

    // The deepest entry is all there, and shown on the last shown level under
    // its ancestor on the level above, with everything else below that one.
    const NodeId deepest = kLevels - 1;
    EXPECT_EQ(entries.EntryPath(Name(deepest)), Page(deepest));
    EXPECT_EQ(outline.tree().shownParent(deepest), kShown - 2);
    EXPECT_EQ(outline.tree().shownChildCount(kShown - 2), outline.size() - (kShown - 1));
}

TEST(DeepOutline, ABookFortyThousandLevelsDeepIsBuiltWithoutRecursion) {
    constexpr std::size_t kLevels = 40000;
    std::vector<std::size_t> levels;
    std::vector<bool> isEntry;
    DeepChain(kLevels, levels, isEntry);
    const Model model = ModelOf(levels, isEntry);
    Outline outline;
    EntryTable entries;
    BuildWithSiteBuilder(model, outline, entries);
    CheckAgainst(outline, entries, model);
    EXPECT_EQ(outline.depth(kLevels + 2), kLevels);
}

TEST(DeepOutline, ALevelJumpBelowDeepNestingStillFails) {
    constexpr std::size_t kLevels = 2000;
    std::string text = DeepSite(kLevels);
    text += std::string(kLevels + 2, ' ') + "too deep=x.htm\n";
    Outline outline;
    EntryTable entries;
    LoadOutline(SplitSiteList("old\nkept=kept.htm\n"), outline, entries);
    try {
        LoadOutline(SplitSiteList(text), outline, entries);
        FAIL() << "no failure";
    } catch (const ETreeViewError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "アイテム \"too deep=x.htm\" の階層 (" + std::to_string(kLevels + 2) + ") が不正です");
    }
    ASSERT_EQ(outline.size(), kLevels + 3);
    EXPECT_EQ(outline.text(0), "n0=p0.htm");  // unmarked: the whole text
    EXPECT_EQ(outline.imageIndex(0), 0);
    EXPECT_EQ(outline.tree().shownParent(kLevels - 1), kShown - 2);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.EntryPath("kept"), "kept.htm");
}

}  // namespace
}  // namespace morvex
