#pragma once
// Picture decoding shared by every runtime backend, so that all of them agree on what
// counts as a picture: JPEG, BMP, icon or GIF data, recognised by content. Bytes after
// the image's end (a hidden text, for one) are ignored. Each backend decodes with its
// own toolkit (picture_image.h for Qt); the probe is the one they all share.
#include "platform/runtime/runtime.h"

#include <optional>
#include <string_view>

namespace veil::platform::picture {

// Pictures whose decoded pixels would need more than this are refused: a few hundred
// bytes can announce a picture of gigabytes. A JPEG counts at an eighth of its size,
// the smallest it decodes at: a photo far too big to decode whole is still shown.
inline constexpr int allocationLimitMb = 512;

// Width and height when `bytes` hold an accepted picture, as shown: a photo's Exif
// orientation turns it. Reads the header only, so the answer costs the same for a huge
// picture as for a tiny one.
std::optional<Size> probe(std::string_view bytes);

} // namespace veil::platform::picture
