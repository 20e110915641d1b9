#pragma once
// Reading a carrier from a file without reading the whole picture: the trailers are
// found from the end, and the picture's own end from its first bytes (a BMP's or an
// icon's headers; a JPEG is walked through its scan data only when that is needed).
#include "core/carrier_layout.h"
#include "platform/files/files.h"

#include <optional>

namespace veil::common {

// The file's trailers and their layout; nullopt when the file cannot be read (with
// the reason in `failure` when given).
std::optional<core::CarrierRead> readCarrier(const platform::Text& path, core::ImageWalk walk,
                                             std::string* failure = nullptr);

} // namespace veil::common
