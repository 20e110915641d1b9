#pragma once
// Picture decoding shared by every runtime backend, so that all of them agree on what
// counts as a picture: JPEG, BMP, icon or GIF data, recognised by content. Bytes after
// the image's end (a hidden text, for one) are ignored. Each backend decodes with its
// own toolkit (picture_image.h for Qt); the probe is the one they all share.
#include "platform/runtime/runtime.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veil::platform::picture {

// Pictures whose decoded pixels would need more than the allocation limit are refused:
// a few hundred bytes can announce a picture of gigabytes. A JPEG counts at an eighth
// of its size, the smallest it decodes at: a photo far too big to decode whole is still
// shown; a progressive one counts the coefficients its decoder keeps at full size too
// (jpeg_coefficients.h). The programs keep this limit.
inline constexpr std::int64_t defaultAllocationLimit = std::int64_t(512) << 20; // bytes

namespace detail {
inline std::atomic<std::int64_t> allocationLimit{defaultAllocationLimit};
} // namespace detail

// The limit in force, in bytes, for every probe and decode.
inline std::int64_t allocationLimit()
{
    return detail::allocationLimit.load(std::memory_order_relaxed);
}

// Sets the limit for every later probe and decode, on every thread. Only the fuzz target
// lowers it, so that its time goes to pictures that decode rather than to allocating
// hundreds of MiB for each input.
inline void setAllocationLimit(std::int64_t bytes)
{
    detail::allocationLimit.store(bytes, std::memory_order_relaxed);
}

// Width and height when `bytes` hold an accepted picture, as shown: a photo's Exif
// orientation turns it. Reads the header only, so the answer costs the same for a huge
// picture as for a tiny one.
std::optional<Size> probe(std::string_view bytes);

} // namespace veil::platform::picture
