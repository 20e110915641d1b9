#pragma once
// A JPEG's Exif orientation, read from its bytes: not every imaging component gives a
// JPEG's metadata (Wine's does not). Plain C++, so that every system builds it and
// the fuzz targets reach it.
#include <string_view>

namespace veil::platform::picture {

// The orientation tag (1 to 8) of the first Exif block among the segments in front of
// the picture data; 1 when there is none or it is out of range. 1 is upright, 2 to 4
// mirror or turn half-way, 5 to 8 turn a quarter (mirrored or not).
int exifOrientation(std::string_view jpeg);

} // namespace veil::platform::picture
