#pragma once

// Bounds for a window rectangle read back from the settings file, which may
// hold anything: the saved edges are kept wherever they make a usable window,
// and only what could not be shown or would exhaust memory is changed.

#include <cstdint>
#include <vector>

#include "ExIniFiles.h"

namespace morvex {

struct WindowLimits {
    std::vector<Rect> screens;  // the available area of each screen, frame included
    std::int32_t minWidth = 0;  // the smallest usable window
    std::int32_t minHeight = 0;
};

// The rectangle to give a window that asked for `wanted`:
// - at least the minimum size and at most the size of the area the screens
//   cover together (its left and top edges stay where they were);
// - when its top-left corner (the first 100 x 50 pixels) lies on no screen,
//   moved onto the nearest screen so that that corner shows.
// Without screens, only the size is bounded below.
Rect BoundWindowRect(const Rect& wanted, const WindowLimits& limits);

// The left pane's width for a window whose client area is `clientWidth`
// wide: no less than 0 (closed) and no more than leaves the right pane its
// 30 pixels and the splitter its 2.
std::int32_t BoundPaneWidth(std::int32_t wanted, std::int32_t clientWidth, std::int32_t splitterAndRightPane);

}  // namespace morvex
