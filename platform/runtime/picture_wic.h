#pragma once
// Decoding through the Windows Imaging Component, for the Win32 backend: the same
// rules as the probe.
#include "platform/runtime/picture.h"

#include <cstdint>
#include <vector>

namespace veil::platform::picture {

// Top-down rows of 32-bit pixels, blue, green, red, alpha in memory, alpha
// premultiplied (what AlphaBlend and a DIB section take).
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> bgra;
    bool empty() const { return bgra.empty(); }
};

// Decodes an accepted picture, turned as its orientation says, at `scaledTo` (a size
// as shown) when it is not empty. Empty when
// the bytes do not decode or a full-size decode would pass the limit.
Pixels decodePixels(std::string_view bytes, Size scaledTo = {});

} // namespace veil::platform::picture
