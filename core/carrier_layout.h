#pragma once
// Where the trailers of a file stand, told with the picture's own end in view. A
// trailer begins at or after the end of the image data: one that would begin inside it
// is picture bytes that happen to look like a trailer, and the file carries no text.
// A save replaces every whole trailer at the file's end (earlier texts, sealed ones
// too, must not survive behind a new one) and keeps every byte in front of them.
#include "core/carrier.h"
#include "core/image_end.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace veil::core {

// No program writes a trailer longer than this, so a file's end is searched no
// further back: a marker with no opening within reach is not a text, and the work
// to tell so stays bounded.
inline constexpr std::uint64_t MaxTrailerSize = std::uint64_t(64) << 20;

struct CarrierLayout {
    CarrierKind kind = CarrierKind::None;
    std::uint64_t fileSize = 0;
    // Where the last trailer starts (its FieldSep or SealedOpen); fileSize when none.
    std::uint64_t lastStart = 0;
    // How many bytes a new trailer goes behind: everything in front of the run of
    // whole trailers at the file's end; fileSize when there is none.
    std::uint64_t keep = 0;
    ImageEnd image;
};

// The layout from the end of a file of `fileSize` bytes, `tail` being its last
// bytes. False when `tail` does not reach back far enough to tell: the caller reads
// further back (at most MaxTrailerSize, where the answer is always given).
bool layoutFromTail(std::string_view tail, std::uint64_t fileSize, const ImageEnd& image, CarrierLayout& out);

// The same for a whole file in memory.
CarrierLayout carrierLayout(std::string_view file);

// Reads `length` bytes at `offset` of a file into `out` (fewer only at its end);
// false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, Bytes& out)>;

struct CarrierRead {
    CarrierLayout layout;
    // The last trailer's bytes (from lastStart on), on which the extractions and
    // unsealText give what they give on the whole file. Empty when there is none.
    Bytes last;
};

enum class ImageWalk {
    Always,   // a save: it needs the image's end and format in any case
    IfMarked, // a reader: only a file that ends with a trailer's mark needs it
};

// Reads only what is needed: the picture's structure from its first byte (a BMP's or
// an icon's headers, a JPEG through its scan data) and the file's end as far back as
// its trailers reach, `firstLook` bytes at first and four times more at each step.
// Nullopt when a read fails or the file shrank meanwhile.
inline constexpr std::size_t FirstLook = std::size_t(64) << 10; // most texts are short
std::optional<CarrierRead> readCarrier(const ReadAt& read, std::uint64_t fileSize, ImageWalk walk,
                                       std::size_t firstLook = FirstLook);

} // namespace veil::core
