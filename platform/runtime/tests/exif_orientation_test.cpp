// The Exif orientation reader the Windows decoder turns pictures by.
#include "platform/runtime/exif_orientation.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace veil::platform {
namespace {

// One 12-byte IFD entry: tag, type, count and a 4-byte value field. The defaults form an
// orientation entry of one SHORT holding 1.
struct Entry {
    std::uint16_t tag = 0x0112;
    std::uint16_t type = 3; // SHORT
    std::uint32_t count = 1;
    // Only 16 bits wide. exifSegment writes it into the first two bytes of the value field and
    // zero-fills the other two.
    std::uint16_t value = 1;
};

// What goes into one Exif block; the defaults make a well-formed little-endian one.
struct Block {
    // Picks the II or MM header and the byte order of every number written after it.
    bool little = true;
    std::vector<Entry> entries;
    // Counted from the start of the TIFF header; 8 puts the IFD right after the 8-byte header.
    std::uint32_t ifdOffset = 8;
    // How many entries the IFD says it has; -1: as many as there are.
    int declaredEntries = -1;
    // The length is given because a plain literal would stop at the first NUL.
    std::string signature = std::string("Exif\0\0", 6);
};

// Writes the low `bytes` bytes of v. For example, 0x0112 in two bytes gives 12 01 little-endian
// and 01 12 big-endian.
std::string number(std::uint32_t v, int bytes, bool little)
{
    std::string out;
    for (int k = 0; k < bytes; ++k) {
        const int shift = little ? 8 * k : 8 * (bytes - 1 - k);
        out += char((v >> shift) & 0xFF);
    }
    return out;
}

std::string segment(unsigned char marker, const std::string& body)
{
    const std::size_t length = body.size() + 2;
    // The two-byte big-endian length counts itself but not the marker, so an empty body gives
    // length 2.
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + body;
}

std::string exifSegment(const Block& b)
{
    std::string tiff = b.little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    tiff += number(b.ifdOffset, 4, b.little);
    // Zero padding moves the IFD to its offset. With offset 40, the 8 header bytes are padded to
    // 40, so the entry count starts at byte 40. Offsets of 256 or more add no padding and point
    // past the block.
    if (b.ifdOffset < 256) // an offset past the block stays one
        tiff.resize(std::max<std::size_t>(tiff.size(), b.ifdOffset), '\0');
    // A declared count that differs from the written entries lets the tests claim more entries
    // than fit, or hide some.
    const int declared = b.declaredEntries < 0 ? int(b.entries.size()) : b.declaredEntries;
    tiff += number(std::uint32_t(declared), 2, b.little);
    for (const Entry& e : b.entries) {
        tiff += number(e.tag, 2, b.little) + number(e.type, 2, b.little) + number(e.count, 4, b.little);
        tiff += number(e.value, 2, b.little) + std::string(2, '\0'); // a SHORT fills the first half
    }
    tiff += std::string(4, '\0'); // no next IFD
    // The signature comes before the TIFF data, inside an APP1 (0xE1) segment.
    return segment(0xE1, b.signature + tiff);
}

// `segments` put right after the start of a real JPEG, in front of its own.
std::string jpegWith(const std::string& segments)
{
    const std::string jpeg = veil::testing::tinyJpeg(16, 8);
    // The first two bytes are the JPEG start marker, so the new segments come right after it.
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

Block orientation(int value, bool little = true)
{
    Block b;
    b.little = little;
    b.entries = {Entry{0x0112, 3, 1, std::uint16_t(value)}};
    return b;
}

struct Case {
    std::string name;
    std::string bytes;
    int expected;
};

TEST(ExifOrientation, ReadsTheTagOfTheFirstExifBlockInFrontOfThePictureData)
{
    const std::string jpeg = veil::testing::tinyJpeg(16, 8);
    Block afterAnotherEntry = orientation(6);
    // Inserted first, so the orientation entry is the second one in the IFD.
    afterAnotherEntry.entries.insert(afterAnotherEntry.entries.begin(), Entry{0x010F, 2, 4, 0x4142});
    Block asLong = orientation(6);
    asLong.entries[0].type = 4; // LONG: not the tag's type, so not read as it
    Block farIfd = orientation(8);
    farIfd.ifdOffset = 40; // the IFD need not follow the header
    Block ifdPastTheEnd = orientation(6);
    // At 256 or more, so no padding is added and the offset points far past the block.
    ifdPastTheEnd.ifdOffset = 0xFFFFFFF0;
    Block moreEntriesThanFit = orientation(7);
    moreEntriesThanFit.declaredEntries = 5000; // those that fit are read
    Block countCutShort;
    countCutShort.entries = {Entry{0x010F, 2, 4, 0}, Entry{0x0112, 3, 1, 6}};
    countCutShort.declaredEntries = 1; // the second entry is not in the IFD
    Block notExif = orientation(6);
    notExif.signature = std::string("Exif\0\1", 6);
    Block badByteOrder = orientation(6);
    std::string badOrder = jpegWith(exifSegment(badByteOrder));
    // 2 bytes of start marker, 4 of segment marker and length, and 6 of signature put index 12 at
    // the first byte of the TIFF header.
    badOrder[2 + 4 + 6] = 'X'; // "XI" instead of "II"
    const std::string sos = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    const std::string xmp = segment(0xE1, "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + "<x/>");
    std::string cutOff = jpegWith(exifSegment(orientation(6)));
    // Keeps the start marker and 20 bytes of the segment, while the segment's length field still
    // claims the whole body.
    cutOff.resize(2 + 20); // the segment's length runs past the end

    // Every absent or malformed case expects 1, so the reader falls back to 1 whenever it cannot
    // read a valid tag.
    const std::vector<Case> cases = {
        {"no Exif block", jpeg, 1},
        {"orientation 1", veil::testing::withExifOrientation(jpeg, 1), 1},
        {"orientation 2", veil::testing::withExifOrientation(jpeg, 2), 2},
        {"orientation 3", veil::testing::withExifOrientation(jpeg, 3), 3},
        {"orientation 4", veil::testing::withExifOrientation(jpeg, 4), 4},
        {"orientation 5", veil::testing::withExifOrientation(jpeg, 5), 5},
        {"orientation 6", veil::testing::withExifOrientation(jpeg, 6), 6},
        {"orientation 7", veil::testing::withExifOrientation(jpeg, 7), 7},
        {"orientation 8", veil::testing::withExifOrientation(jpeg, 8), 8},
        {"big-endian", jpegWith(exifSegment(orientation(6, false))), 6},
        {"big-endian 3", jpegWith(exifSegment(orientation(3, false))), 3},
        {"after another entry", jpegWith(exifSegment(afterAnotherEntry)), 6},
        {"IFD further on", jpegWith(exifSegment(farIfd)), 8},
        {"after another APP1 block", jpegWith(xmp + exifSegment(orientation(5))), 5},
        {"after a comment", jpegWith(segment(0xFE, "made by hand") + exifSegment(orientation(6))), 6},
        {"more entries declared than fit", jpegWith(exifSegment(moreEntriesThanFit)), 7},
        {"value 0", jpegWith(exifSegment(orientation(0))), 1},
        {"value 9", jpegWith(exifSegment(orientation(9))), 1},
        {"value 0x0106 (a SHORT's other byte)", jpegWith(exifSegment(orientation(0x0106))), 1},
        {"the tag as a LONG", jpegWith(exifSegment(asLong)), 1},
        {"the tag beyond the declared entries", jpegWith(exifSegment(countCutShort)), 1},
        {"IFD past the block's end", jpegWith(exifSegment(ifdPastTheEnd)), 1},
        {"not the Exif signature", jpegWith(exifSegment(notExif)), 1},
        {"neither byte order", badOrder, 1},
        {"only the first Exif block counts",
         jpegWith(exifSegment(Block{}) + exifSegment(orientation(6))), 1},
        {"an Exif block after the picture data starts", jpegWith(sos + exifSegment(orientation(6))), 1},
        {"a block cut off by the file's end", cutOff, 1},
        {"an empty block", jpegWith(segment(0xE1, "")), 1},
        {"empty", "", 1},
        {"the start of a JPEG alone", std::string("\xFF\xD8", 2), 1},
        {"not a JPEG", "plain words, no picture at all", 1},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture::exifOrientation(c.bytes), c.expected);
    }
}

} // namespace
} // namespace veil::platform
