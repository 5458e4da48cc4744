#pragma once

#include <cstddef>
#include <cstdint>

namespace morvex {

// The window's pictures, drawn from resources/icons/NAME.svg at build time:
// each at a few sizes, as premultiplied ARGB pixels (0xAARRGGBB) row by row.
struct PicturePixels {
    const char* name;
    int side;
    const std::uint32_t* pixels;
};

extern const PicturePixels kWindowPictures[];
extern const std::size_t kWindowPictureCount;

}  // namespace morvex
