// The coefficients a JPEG decoder keeps at full size, which the probes count against
// the allocation limit.
#include "platform/runtime/jpeg_coefficients.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veil::platform {
namespace {

std::string segment(unsigned char marker, const std::string& body)
{
    const std::size_t length = body.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + body;
}

// A frame header: the sampling factors of each component as 0xHV.
std::string frame(unsigned char marker, int width, int height, const std::vector<unsigned char>& sampling)
{
    std::string body{char(8), char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF),
                     char(sampling.size())};
    for (std::size_t c = 0; c < sampling.size(); ++c)
        body += std::string{char(c + 1), char(sampling[c]), char(0)};
    return segment(marker, body);
}

// A scan header over the first `components` components, and a little scan data.
std::string scan(int components)
{
    std::string body{char(components)};
    for (int c = 0; c < components; ++c)
        body += std::string{char(c + 1), char(0)};
    body += std::string{char(0), char(0x3F), char(0)};
    return segment(0xDA, body) + std::string("\x12\x34\xFF\xD9", 4);
}

const std::string start("\xFF\xD8", 2);
const std::string tables = segment(0xDB, std::string(65, '\1'));

struct Case {
    std::string name;
    std::string bytes;
    std::uint64_t expected;
};

TEST(JpegCoefficients, CountsTheFullSizeBufferOfPicturesDecodedInSeveralScans)
{
    const std::vector<unsigned char> grey = {0x11};
    const std::vector<unsigned char> colour = {0x22, 0x11, 0x11}; // Y at twice Cb's and Cr's resolution
    const std::vector<Case> cases = {
        {"baseline, one scan", start + tables + frame(0xC0, 64, 64, grey) + scan(1), 0},
        {"baseline colour, every component in the first scan", start + frame(0xC0, 64, 64, colour) + scan(3), 0},
        // 64 x 64: Y 8 x 8 blocks, Cb and Cr 4 x 4 each; 128 bytes a block.
        {"baseline colour, one component in the first scan", start + frame(0xC0, 64, 64, colour) + scan(1),
         (64 + 16 + 16) * 128},
        {"progressive, 16 x 8", start + tables + frame(0xC2, 16, 8, grey) + scan(1), 2 * 128},
        // 17 x 9 takes a third column and a second row of blocks.
        {"progressive, a part block each way", start + frame(0xC2, 17, 9, grey) + scan(1), 3 * 2 * 128},
        // Y 3 blocks wide rounds up to the MCU's 2: 4 x 2; Cb and Cr 2 x 1.
        {"progressive colour, rounded up to whole MCUs", start + frame(0xC2, 17, 9, colour) + scan(1),
         (4 * 2 + 2 + 2) * 128},
        {"progressive, 65535 x 65535", start + frame(0xC2, 65535, 65535, grey) + scan(1),
         std::uint64_t(8192) * 8192 * 128},
        {"arithmetic-coded progressive", start + frame(0xCA, 16, 8, grey) + scan(1), 2 * 128},
        {"extended sequential, one scan", start + frame(0xC1, 16, 8, grey) + scan(1), 0},
        // The decoder skips what is not a marker, and fill bytes in front of one.
        {"garbage and fill bytes before the frame",
         start + std::string("junk", 4) + std::string(3, '\xFF') + frame(0xC2, 16, 8, grey) + scan(1), 2 * 128},
        {"a restart marker before the frame", start + std::string("\xFF\xD0", 2) + frame(0xC2, 16, 8, grey) + scan(1),
         2 * 128},
        {"a second frame header is not read", start + frame(0xC0, 16, 8, grey) + frame(0xC2, 800, 800, grey) + scan(1),
         0},
        {"no scan", start + frame(0xC2, 16, 8, grey), 0},
        {"a scan before any frame", start + scan(1) + frame(0xC2, 16, 8, grey), 0},
        // The decoder reads on past the end into the end markers it is given there.
        {"a file cut off in the scan header", start + frame(0xC2, 16, 8, grey) + std::string("\xFF\xDA\x00\x08\x01\x01", 6),
         2 * 128},
        {"a file cut off in the frame header", start + std::string("\xFF\xC2\x00\x0B\x08\x00\x10", 7), 0},
        {"a length below 2 skips nothing", start + segment(0xE0, "").substr(0, 2) + std::string("\0\1", 2) +
                                              frame(0xC2, 16, 8, grey) + scan(1),
         2 * 128},
        {"the end of the picture first", start + std::string("\xFF\xD9", 2) + frame(0xC2, 16, 8, grey) + scan(1), 0},
        {"not a JPEG", "plain words" + frame(0xC2, 16, 8, grey) + scan(1), 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture::jpegCoefficientBytes(c.bytes), c.expected);
    }
}

} // namespace
} // namespace veil::platform
