/*
 * Makes a window rectangle usable: BoundWindowRect settles the size first, then checks the
 * top-left corner against the screens, and moves the window to the nearest one only when none
 * shows that corner. The sums run in 64 bits on Box and are narrowed at the end, because the
 * difference of two arbitrary 32-bit edges may not fit in 32 bits. BoundPaneWidth stands apart and
 * uses only its arguments.
 */
#include "WindowBounds.h"

#include <algorithm>
#include <limits>

namespace morvex {
namespace {

constexpr std::int64_t kCornerWidth = 100;
constexpr std::int64_t kCornerHeight = 50;

struct Box {
    std::int64_t left, top, right, bottom;  // right and bottom exclusive
};

Box boxOf(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A window narrower than 100 or lower than 50 is judged by its full extent in that direction.
// Edges are exclusive, so on a screen from 0 to 1920 a left edge of 1820 passes and 1821 does not.
bool cornerShows(const Box& window, const Box& screen) {
    const std::int64_t right = std::min(window.left + kCornerWidth, window.right);
    const std::int64_t bottom = std::min(window.top + kCornerHeight, window.bottom);
    return window.left >= screen.left && window.top >= screen.top && right <= screen.right &&
           bottom <= screen.bottom;
}

// How far a point lies from a box (0 inside it), squared. In double: both
// distances can reach 2^32 from a hand-edited file, and their squares would
// not fit a signed 64-bit sum.
double distance2(std::int64_t x, std::int64_t y, const Box& b) {
    // The last column inside is right - 1, so x = 1920 is 1 away from a box that runs from 0 to
    // 1920.
    const std::int64_t dx = x < b.left ? b.left - x : x >= b.right ? x - (b.right - 1) : 0;
    const std::int64_t dy = y < b.top ? b.top - y : y >= b.bottom ? y - (b.bottom - 1) : 0;
    return static_cast<double>(dx) * static_cast<double>(dx) +
           static_cast<double>(dy) * static_cast<double>(dy);
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Rect BoundWindowRect(const Rect& wanted, const WindowLimits& limits) {
    Box w = boxOf(wanted);
    std::int64_t width = w.right - w.left;
    std::int64_t height = w.bottom - w.top;
    if (!limits.screens.empty()) {
        Box all = boxOf(limits.screens.front());
        for (const Rect& s : limits.screens) {
            all.left = std::min<std::int64_t>(all.left, s.left);
            all.top = std::min<std::int64_t>(all.top, s.top);
            all.right = std::max<std::int64_t>(all.right, s.right);
            all.bottom = std::max<std::int64_t>(all.bottom, s.bottom);
        }
        width = std::min(width, all.right - all.left);
        height = std::min(height, all.bottom - all.top);
    }
    // Applied after the upper limit, so the minimum wins where the screens are smaller than it.
    // Swapped edges, which give a negative width, are raised to the minimum here too.
    width = std::max<std::int64_t>(width, limits.minWidth);
    height = std::max<std::int64_t>(height, limits.minHeight);
    w.right = w.left + width;
    w.bottom = w.top + height;

    if (!limits.screens.empty() &&
        std::none_of(limits.screens.begin(), limits.screens.end(),
                     [&](const Rect& s) { return cornerShows(w, boxOf(s)); })) {
        Box nearest = boxOf(limits.screens.front());
        double best = std::numeric_limits<double>::infinity();
        for (const Rect& s : limits.screens) {
            const double d = distance2(w.left, w.top, boxOf(s));
            // On equal distances the screen listed earlier is kept.
            if (d < best) {
                best = d;
                nearest = boxOf(s);
            }
        }
        // The corner inside that screen, as near as it gets to where it was.
        const std::int64_t left = std::clamp(w.left, nearest.left,
                                             std::max(nearest.left, nearest.right - kCornerWidth));
        // std::clamp needs its bounds in order, which the inner max ensures on a screen less than
        // 50 high. On a screen from 0 to 1080 a top of 3000 becomes 1030.
        const std::int64_t top = std::clamp(w.top, nearest.top,
                                            std::max(nearest.top, nearest.bottom - kCornerHeight));
        w = {left, top, left + width, top + height};
    }
    return Rect{clamp32(w.left), clamp32(w.top), clamp32(w.right), clamp32(w.bottom)};
}

std::int32_t BoundPaneWidth(std::int32_t wanted, std::int32_t clientWidth, std::int32_t splitterAndRightPane) {
    // The floor of 0 keeps the bounds in order: a client width of 20 with 32 reserved gives 0, and
    // 800 gives 768.
    const std::int32_t most = std::max(0, clientWidth - splitterAndRightPane);
    return std::clamp(wanted, 0, most);
}

}  // namespace morvex
