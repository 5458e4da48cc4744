#pragma once

#include <cstdint>

#include "WindowSettings.h"

namespace morvex::test {

// A window whose rectangle and pane width are plain values, for the settings
// restore and save.
class FixedWindow : public WindowGeometry {
public:
    FixedWindow(Rect rect, std::int32_t pane) : rect_(rect), pane_(pane) {}
    Rect outerRect() const override { return rect_; }
    void setOuterRect(const Rect& rect) override { rect_ = rect; }
    std::int32_t leftPaneWidth() const override { return pane_; }
    void setLeftPaneWidth(std::int32_t width) override { pane_ = width; }

private:
    Rect rect_;
    std::int32_t pane_;
};

}  // namespace morvex::test
