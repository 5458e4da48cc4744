/*
 * Checks how a wanted window rectangle and a wanted pane width are brought into the range the
 * screens and the window allow. Size is settled first, between the minimum and the span of all
 * screens, then the position, so a moved window keeps its bounded size.
 */
#include "WindowBounds.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// left, top, right, bottom
const WindowLimits kOneScreen{{Rect{0, 0, 1280, 800}}, 320, 200};
// The screens meet at x = 1280 and differ in height; together they span 3200 by 1080, the largest
// size allowed here.
const WindowLimits kTwoScreens{{Rect{0, 0, 1280, 800}, Rect{1280, 0, 3200, 1080}}, 320, 200};

// A window may hang over the right or bottom edge as long as 100 across and 50 down stay on
// screen: 3200 - 100 = 3100, 800 - 50 = 750.
TEST(BoundWindowRect, KeepsWhatFitsAndBoundsTheRest) {
    const struct {
        const char* what;
        Rect wanted;
        WindowLimits limits;
        Rect bounded;
    } cases[] = {
        {"fits", {43, 47, 736, 390}, kOneScreen, {43, 47, 736, 390}},
        {"larger than every screen", {0, 0, 100000, 100000}, kOneScreen, {0, 0, 1280, 800}},
        {"as large as both screens", {0, 0, 100000, 100000}, kTwoScreens, {0, 0, 3200, 1080}},
        {"zero size", {500, 500, 500, 500}, kOneScreen, {500, 500, 820, 700}},
        {"negative size", {500, 500, 0, 0}, kOneScreen, {500, 500, 820, 700}},
        {"far off to the left", {-50000, 10, -49000, 610}, kOneScreen, {0, 10, 1000, 610}},
        {"below the screen", {100, 5000, 900, 5600}, kOneScreen, {100, 750, 900, 1350}},
        {"off to the right, nearest the second screen", {9000, 100, 9800, 700}, kTwoScreens,
         {3100, 100, 3900, 700}},
        {"corner on the second screen", {2000, 900, 2800, 1500}, kTwoScreens, {2000, 900, 2800, 1500}},
        {"edges at the limits of 32 bits", {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647},
         kOneScreen, {0, 0, 1280, 800}},
        {"no screens: only the minimum", {10, 10, 10, 10}, WindowLimits{{}, 320, 200}, {10, 10, 330, 210}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoundWindowRect(c.wanted, c.limits), c.bounded) << c.what;
}

TEST(BoundPaneWidth, StaysBetweenClosedAndTheRightPanesShare) {
    const struct {
        std::int32_t wanted, client, bounded;
    } cases[] = {
        {189, 693, 189}, {0, 693, 0}, {-5, 693, 0}, {100000, 693, 661}, {661, 693, 661}, {50, 20, 0},
    };
    // The right pane's share is 32, so the limit is 693 - 32 = 661; a client width of 20 would
    // give -12, which becomes 0.
    for (const auto& c : cases) EXPECT_EQ(BoundPaneWidth(c.wanted, c.client, 32), c.bounded) << c.wanted;
}

}  // namespace
}  // namespace morvex
