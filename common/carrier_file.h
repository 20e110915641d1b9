#pragma once
// Reading a carrier from a file without reading the whole picture: the trailer is
// found from the end, so its cost follows the trailer, not the picture.
#include "platform/runtime/runtime.h"

namespace veil::common {

// The file's last bytes, as far back as its kind's marker lies (the last FieldSep of a
// plain trailer, the last SealedOpen of a sealed one), so that classifyCarrier and the
// extractions give on it what they give on the whole file. Empty when the file cannot
// be read. With `fileSize`, the file's whole size from the same read (0 when it cannot
// be read).
platform::Bytes readCarrierTail(const platform::Text& path, std::uint64_t* fileSize = nullptr);

} // namespace veil::common
