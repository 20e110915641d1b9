#pragma once
// What a JPEG decoder must hold whole whatever the size it shows the picture at: a
// progressive picture, or one whose first scan does not carry every component, is
// decoded from a buffer of all its coefficients at full size (two bytes for each of a
// block's 64), since later scans refine what earlier ones began. A few hundred bytes
// can announce such a picture of 65535 x 65535: gigabytes of buffer, however small the
// picture is shown. Plain C++, so that every system's probe counts it the same way.
#include <cstdint>
#include <string_view>

namespace veil::platform::picture {

// The bytes of that buffer, read from the header as the decoder reads it (garbage and
// fill bytes between segments skipped, a header cut short read on into the end markers
// the decoder is given past the end); 0 for a picture decoded a row of blocks at a time
// (baseline, every component in its one scan), or with no frame header before its
// first scan, which no decoder starts.
std::uint64_t jpegCoefficientBytes(std::string_view jpeg);

} // namespace veil::platform::picture
