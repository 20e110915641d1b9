/*
 * Walks the JPEG segments after the start marker, each an FF, a marker byte and a big-endian
 * length that counts its own two bytes, until the scan or end marker. In the first APP1 segment
 * that opens with the Exif signature, it reads the TIFF header's byte order and first IFD and
 * returns the orientation entry's value. Any malformed or missing part yields 1.
 */
#include "platform/runtime/exif_orientation.h"

#include <cstddef>
#include <cstdint>

namespace veil::platform::picture {

int exifOrientation(std::string_view jpeg)
{
    const auto byte = [&](std::size_t at) { return std::uint8_t(jpeg[at]); };
    // Starts past the two start-of-image bytes without checking them.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const std::uint8_t marker = byte(at + 1);
        const std::size_t length = std::size_t(byte(at + 2)) << 8 | byte(at + 3);
        // A length below 2, or a segment running past the end, also ends the walk.
        if (marker == 0xDA || marker == 0xD9 || length < 2 || at + 2 + length > jpeg.size())
            break; // the picture data begins: no Exif block before it
        const std::string_view body = jpeg.substr(at + 4, length - 2);
        // Fourteen bytes are the six of the signature and the eight of the TIFF header, so the
        // offset read at 4 below is there.
        if (marker == 0xE1 && body.size() >= 14 && body.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            const std::string_view tiff = body.substr(6);
            const bool little = tiff.substr(0, 2) == "II";
            if (!little && tiff.substr(0, 2) != "MM")
                return 1;
            const auto read = [&](std::size_t from, int bytes) -> std::uint32_t {
                std::uint32_t v = 0;
                for (int k = 0; k < bytes; ++k) {
                    const std::uint32_t b = std::uint8_t(tiff[from + std::size_t(k)]);
                    v |= little ? b << (8 * k) : b << (8 * (bytes - 1 - k));
                }
                return v;
            };
            // The IFD offset counts from the TIFF header's first byte, as every offset read below
            // does.
            const std::size_t ifd = read(4, 4);
            if (ifd + 2 > tiff.size())
                return 1;
            const std::size_t entries = read(ifd, 2);
            // Entries are 12 bytes after a 2-byte count and are read only while whole: an IFD at 8
            // with 3 entries needs 8 + 2 + 36 = 46 bytes.
            for (std::size_t e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= tiff.size(); ++e) {
                const std::size_t entry = ifd + 2 + 12 * e;
                // Tag 0x0112 with type 3, a 16-bit value held in the first two bytes of the value
                // field, in the block's byte order.
                if (read(entry, 2) == 0x0112 && read(entry + 2, 2) == 3) {
                    const int value = int(read(entry + 8, 2));
                    return value >= 1 && value <= 8 ? value : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

} // namespace veil::platform::picture
