#pragma once
// Decoding into Qt's image, for the Qt backend: the same rules as the probe.
#include "platform/runtime/picture.h"

#include <QImage>

namespace veil::platform::picture {

// Decodes an accepted picture, turned as its orientation says, at `scaledTo` (a size
// as shown) when it is not empty: JPEG then decodes at the reduced scale instead of
// full size. A null image when the bytes do not decode, or when a full-size decode
// would pass the limit.
QImage decode(std::string_view bytes, Size scaledTo = {});

} // namespace veil::platform::picture
