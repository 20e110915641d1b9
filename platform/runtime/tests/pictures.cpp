/*
 * Builds small picture files byte by byte for the conformance tests. tinyPng writes a whole PNG
 * without any image library: chunk frames each part, putBig32 gives the big-endian fields, and
 * crc32 gives the chunk checksums. tinyGif returns a fixed file. withJpegSize and bmpHeaderOnly
 * rewrite size fields, so tests can announce sizes far beyond the pixels present.
 */
#include "platform/runtime/tests/pictures.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace veil::platform::conformance {

namespace {
void putBig32(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char((v >> shift) & 0xFF));
}

// The CRC-32 that PNG chunks carry, computed one bit at a time. The mask is all ones when the low
// bit is set and zero otherwise.
std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The length field counts the data only, while the CRC covers the four type bytes and the data.
void chunk(std::string& png, const char* type, const std::string& data)
{
    putBig32(png, std::uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putBig32(png, crc32(typed));
}
} // namespace

// Written byte by byte, its pixels in stored (uncompressed) deflate blocks, so that
// every system's tests can make one.
std::string tinyPng(int width, int height)
{
    std::string header;
    putBig32(header, std::uint32_t(width));
    putBig32(header, std::uint32_t(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x)
            raw += std::string("\x14\x78\xDC\xFF", 4);
    }
    std::string deflate("\x78\x01", 2);
    // Adler-32 over the raw scanlines, which the zlib stream ends with.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        a = (a + std::uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    // Stored blocks hold at most 65535 bytes each. The `at == 0` test still emits one empty final
    // block when the image has no rows. Example: 3 x 3 gives 3 * (1 + 12) = 39 raw bytes, which
    // fit in one final block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The first header byte is 1 only on the last block.
        deflate += char(at + n >= raw.size() ? 1 : 0);
        deflate += char(n & 0xFF);
        deflate += char(n >> 8);
        // Each length is followed by its one's complement, little-endian.
        deflate += char(~n & 0xFF);
        deflate += char((~n >> 8) & 0xFF);
        deflate += raw.substr(at, n);
    }
    putBig32(deflate, (b << 16) | a);
    std::string png("\x89PNG\r\n\x1A\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", deflate);
    chunk(png, "IEND", "");
    return png;
}

std::string tinyGif()
{
    static const unsigned char gif[] = {
        'G',  'I', 'F',  '8',  '9',  'a',              //
        1,    0,   1,    0,                            // logical screen 1 x 1
        0x80, 0,   0,                                  // a global color table of two entries
        0,    0,   0,    0xFF, 0xFF, 0xFF,             // black, white
        0x2C, 0,   0,    0,    0,    1,    0, 1, 0, 0, // image at 0, 0, 1 x 1
        2,    2,   0x44, 0x01, 0,                      // LZW minimum code size 2; one block: clear, 0, end
        0x3B,                                          // trailer
    };
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

std::string withJpegSize(std::string jpeg, int width, int height)
{
    // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    const auto at = jpeg.find("\xFF\xC0");
    // The marker must be followed by the length, precision, height and width, 9 bytes in all.
    if (at == std::string::npos || at + 9 > jpeg.size())
        throw std::runtime_error("no baseline frame header");
    jpeg[at + 5] = char(height >> 8);
    jpeg[at + 6] = char(height & 0xFF);
    jpeg[at + 7] = char(width >> 8);
    jpeg[at + 8] = char(width & 0xFF);
    return jpeg;
}

std::string bmpHeaderOnly(std::int32_t width, std::int32_t height)
{
    // Only the headers of a 1 x 1 BMP are kept, with no pixel data. The width at 18 and the height
    // at 22 are rewritten little-endian, and a negative value keeps its two's-complement bytes.
    std::string s = veil::testing::tinyBmp(1, 1).substr(0, 54);
    for (int i = 0; i < 4; ++i) {
        s[std::size_t(18 + i)] = char((std::uint32_t(width) >> (8 * i)) & 0xFF);
        s[std::size_t(22 + i)] = char((std::uint32_t(height) >> (8 * i)) & 0xFF);
    }
    return s;
}

} // namespace veil::platform::conformance
