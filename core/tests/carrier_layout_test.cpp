#include "core/carrier_layout.h"
#include "core/image_end.h"
#include "core/seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace veil::core {
namespace {

using namespace std::string_literals;

Bytes be16(std::size_t v)
{
    return {char(v >> 8), char(v & 0xFF)};
}

Bytes le16(std::uint32_t v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}

Bytes le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

Bytes segment(unsigned char code, const Bytes& body)
{
    return "\xFF"s + char(code) + be16(body.size() + 2) + body;
}

// A JPEG's structure as the walk sees it: an Exif block holding a whole thumbnail
// (with its own end marker), tables, a scan whose data holds stuffed bytes, a restart
// marker and marker-looking trailer bytes, then the end marker.
const Bytes ScanData = "\x12\xFF\x00\xA1\xF1%&\xFF\xD0\x2A\xA3\xA3\x2A\x00\x34"s;
const Bytes Thumbnail = "\xFF\xD8\xFF\xDA\x00\x02\x55\xFF\xD9"s;
const Bytes JpegBody = "\xFF\xD8"s + segment(0xE1, "Exif\0\0"s + Thumbnail) +
                       segment(0xDB, Bytes(65, '\x01')) + segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s) +
                       ScanData;
const Bytes Jpeg = JpegBody + "\xFF\xD9";
// Progressive: a second scan after a table between scans.
const Bytes ProgressiveJpeg = JpegBody + segment(0xC4, "\x00\x01"s) +
                              segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s) + "\x77\xFF\x00"s + "\xFF\xD9";

Bytes bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t pixelBytes,
          char fill = '\x55', std::uint32_t compression = 0, std::uint32_t sizeImage = 0)
{
    return "BM"s + le32(0) + le32(0) + le32(54) + le32(40) + le32(std::uint32_t(width)) +
           le32(std::uint32_t(height)) + le16(1) + le16(bits) + le32(compression) + le32(sizeImage) +
           le32(0) + le32(0) + le32(0) + le32(0) + Bytes(pixelBytes, fill);
}

// A version 5 header whose colour profile follows the pixels.
Bytes bmpWithProfile()
{
    const Bytes info = le32(124) + le32(2) + le32(2) + le16(1) + le16(24) + le32(0) + le32(16) + le32(0) +
                       le32(0) + le32(0) + le32(0) + Bytes(16, '\0') + le32(0x4D424544) +
                       Bytes(36 + 12 + 4, '\0') +
                       le32(124 + 16) /* profile offset, from the header's start */ + le32(10) + le32(0);
    return "BM"s + le32(0) + le32(0) + le32(14 + 124) + info + Bytes(16, '\x11') + Bytes(10, '\x22');
}

Bytes icon()
{
    // Two images; the second lies further on and ends the file's picture data.
    return "\0\0\1\0\2\0"s + Bytes(8, '\x10') + le32(4) + le32(38) + Bytes(8, '\x20') + le32(6) + le32(42) +
           Bytes(10, '\x33');
}

struct EndCase {
    const char* name;
    Bytes file;
    PictureFormat format;
    ImageEndKind kind;
    std::uint64_t end;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageEndOf : public testing::TestWithParam<EndCase> {};

TEST_P(ImageEndOf, FindsWhereThePictureEnds)
{
    const EndCase& c = GetParam();
    const ImageEnd whole = findImageEnd(c.file);
    EXPECT_EQ(whole.format, c.format);
    EXPECT_EQ(whole.kind, c.kind);
    EXPECT_EQ(whole.end, c.end);
    EXPECT_EQ(pictureFormat(c.file), c.format);
    // Fed a byte at a time, the walk gives the same: pieces may end anywhere.
    ImageEndFinder finder;
    for (std::size_t i = 0; i < c.file.size() && !finder.done(); ++i)
        finder.feed(std::string_view(c.file).substr(i, 1));
    const ImageEnd bytewise = finder.result(c.file.size());
    EXPECT_EQ(bytewise.kind, c.kind);
    EXPECT_EQ(bytewise.end, c.end);
}

const Bytes Trail = buildPlainTrailer("abc");

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageEndOf,
    testing::Values(
        EndCase{"jpeg", Jpeg, PictureFormat::Jpeg, ImageEndKind::Found, Jpeg.size()},
        EndCase{"jpeg_with_trailer", Jpeg + Trail, PictureFormat::Jpeg, ImageEndKind::Found, Jpeg.size()},
        EndCase{"progressive_jpeg", ProgressiveJpeg + Trail, PictureFormat::Jpeg, ImageEndKind::Found,
                ProgressiveJpeg.size()},
        EndCase{"jpeg_cut_off", JpegBody, PictureFormat::Jpeg, ImageEndKind::RunsPastEnd, 0},
        EndCase{"jpeg_cut_off_with_trailer", JpegBody + Trail, PictureFormat::Jpeg, ImageEndKind::RunsPastEnd,
                0},
        EndCase{"jpeg_cut_inside_a_segment", Jpeg.substr(0, 10), PictureFormat::Jpeg,
                ImageEndKind::RunsPastEnd, 0},
        EndCase{"jpeg_segment_shorter_than_its_length", "\xFF\xD8\xFF\xE0\x00\x01\xFF\xD9"s,
                PictureFormat::Jpeg, ImageEndKind::Unknown, 0},
        EndCase{"bmp", bmp(2, 2, 24, 16) + Trail, PictureFormat::Bmp, ImageEndKind::Found, 70},
        EndCase{"bmp_top_down", bmp(2, -2, 24, 16), PictureFormat::Bmp, ImageEndKind::Found, 70},
        EndCase{"bmp_1_bit_rows_padded", bmp(9, 3, 1, 12), PictureFormat::Bmp, ImageEndKind::Found, 66},
        EndCase{"bmp_shorter_than_its_header_says", bmp(2, 2, 24, 10), PictureFormat::Bmp,
                ImageEndKind::RunsPastEnd, 0},
        EndCase{"bmp_run_length_by_its_size_field", bmp(4, 4, 8, 20, '\0', 1, 12) + Trail, PictureFormat::Bmp,
                ImageEndKind::Found, 66},
        EndCase{"bmp_run_length_without_size", bmp(4, 4, 8, 20, '\0', 1, 0), PictureFormat::Bmp,
                ImageEndKind::Unknown, 0},
        EndCase{"bmp_declaring_more_than_any_file", bmp(0x7FFFFFFF, -0x7FFFFFFF - 1, 64, 4),
                PictureFormat::Bmp, ImageEndKind::RunsPastEnd, 0},
        EndCase{"bmp_with_profile_behind_pixels", bmpWithProfile() + Trail, PictureFormat::Bmp,
                ImageEndKind::Found, 14 + 124 + 16 + 10},
        EndCase{"bmp_header_cut_off", bmp(2, 2, 24, 16).substr(0, 30), PictureFormat::Bmp,
                ImageEndKind::RunsPastEnd, 0},
        EndCase{"icon", icon() + Trail, PictureFormat::Icon, ImageEndKind::Found, 48},
        EndCase{"text_file", "hello, world\n"s + Trail, PictureFormat::Unknown, ImageEndKind::Unknown, 0},
        EndCase{"bm_text", "BM is not a header at all"s, PictureFormat::Unknown, ImageEndKind::Unknown, 0},
        EndCase{"empty", "", PictureFormat::Unknown, ImageEndKind::Unknown, 0}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// --- where the trailers stand ---------------------------------------------------------

const Bytes Sealed1 = sealText("first secret", "pw1");
const Bytes Sealed2 = sealText("second", "pw2");
const Bytes Foreign = "FOREIGN-METADATA\xA1\xF1"s; // another program's block, marker bytes and all

// The BMP that used to be cut to 73 bytes: its pixels hold A1 F1, and its last pixel
// bytes are the plain mark.
Bytes craftedBmp()
{
    Bytes file = bmp(64, 64, 24, 64 * 64 * 3);
    file.replace(60, 2, "\xA1\xF1");
    file.replace(file.size() - 4, 4, PlainMark);
    return file;
}

struct LayoutCase {
    const char* name;
    Bytes file;
    CarrierKind kind;
    std::uint64_t lastStart; // from the file's end: size - lastStart; 0 for none
    std::uint64_t keep;      // bytes kept in front of a new trailer
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, TrailersStandBehindThePicture)
{
    const LayoutCase& c = GetParam();
    const CarrierLayout layout = carrierLayout(c.file);
    EXPECT_EQ(layout.kind, c.kind);
    EXPECT_EQ(c.file.size() - layout.lastStart, c.lastStart);
    EXPECT_EQ(layout.keep, c.keep);
    EXPECT_GE(layout.keep, layout.image.kind == ImageEndKind::Found ? layout.image.end : 0)
        << "a save never cuts into the picture";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    testing::Values(
        LayoutCase{"bare_jpeg", Jpeg, CarrierKind::None, 0, Jpeg.size()},
        LayoutCase{"plain", Jpeg + Trail, CarrierKind::Plain, Trail.size(), Jpeg.size()},
        LayoutCase{"sealed", Jpeg + Sealed1, CarrierKind::Sealed, Sealed1.size(), Jpeg.size()},
        // Every earlier trailer goes with the last: no older secret survives a save.
        LayoutCase{"sealed_behind_plain", Jpeg + Trail + Sealed1, CarrierKind::Sealed, Sealed1.size(),
                   Jpeg.size()},
        LayoutCase{"resealed", Jpeg + Sealed1 + Sealed2, CarrierKind::Sealed, Sealed2.size(), Jpeg.size()},
        LayoutCase{"plain_behind_sealed_and_plain", Jpeg + Trail + Sealed1 + Trail, CarrierKind::Plain,
                   Trail.size(), Jpeg.size()},
        // Another program's bytes behind the picture stay, with what is in front of them.
        LayoutCase{"foreign_bytes_kept", Jpeg + Sealed1 + Foreign + Sealed2, CarrierKind::Sealed,
                   Sealed2.size(), Jpeg.size() + Sealed1.size() + Foreign.size()},
        LayoutCase{"crafted_bmp_is_all_picture", craftedBmp(), CarrierKind::None, 0, craftedBmp().size()},
        LayoutCase{"crafted_bmp_with_a_trailer", craftedBmp() + Trail, CarrierKind::Plain, Trail.size(),
                   craftedBmp().size()},
        // A sealed mark whose opening lies in the pixels is pixels.
        LayoutCase{"sealed_opening_inside_bmp",
                   bmp(2, 2, 24, 0) + "\x55%QUJD&*?*\x55\x55\x55\x55\x55\x55"s + "&*?*", CarrierKind::None, 0,
                   74},
        // Where the picture's end is unknown, only whole trailers are cut.
        LayoutCase{"cut_off_jpeg_keeps_everything_not_whole", JpegBody + Trail + Sealed1, CarrierKind::Sealed,
                   Sealed1.size(), JpegBody.size()},
        LayoutCase{"not_a_picture", "some text"s + Trail, CarrierKind::Plain, Trail.size(), 9},
        LayoutCase{"mark_without_opening_reads_from_the_start", "xy"s + Bytes(PlainMark), CarrierKind::Plain,
                   6, 6},
        LayoutCase{"sealed_body_not_base64_is_not_cut", Jpeg + "%QU JD&*?*", CarrierKind::Sealed, 10,
                   Jpeg.size() + 10},
        LayoutCase{"earlier_trailer_not_whole_stays", Jpeg + "%QU JD&*?*" + Sealed1, CarrierKind::Sealed,
                   Sealed1.size(), Jpeg.size() + 10},
        LayoutCase{"plain_with_zero_byte_not_whole", Jpeg + "\xA1\xF1x\0y"s + Bytes(PlainMark),
                   CarrierKind::Plain, 9, Jpeg.size() + 9}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A reader over an in-memory file that counts what it was asked for.
struct CountingReader {
    const Bytes& file;
    std::uint64_t bytesRead = 0;
    ReadAt reader()
    {
        return [this](std::uint64_t offset, std::size_t length, Bytes& out) {
            out = file.substr(std::size_t(offset), length);
            bytesRead += out.size();
            return true;
        };
    }
};

TEST_P(Layout, ReadingFromTheEndAgreesWithTheWholeFile)
{
    const Bytes& file = GetParam().file;
    const CarrierLayout whole = carrierLayout(file);
    // Small first looks take the growing steps even on these small files.
    for (const std::size_t firstLook : {std::size_t(1), std::size_t(3), std::size_t(7), FirstLook}) {
        SCOPED_TRACE(firstLook);
        CountingReader counting{file};
        const auto read = readCarrier(counting.reader(), file.size(), ImageWalk::Always, firstLook);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->layout.kind, whole.kind);
        EXPECT_EQ(read->layout.lastStart, whole.lastStart);
        EXPECT_EQ(read->layout.keep, whole.keep);
        EXPECT_EQ(read->last, file.substr(std::size_t(std::min<std::uint64_t>(whole.lastStart, file.size()))));
    }
}

TEST(ReadCarrier, BigBmpCostsItsHeadersAndItsEnd)
{
    const Bytes file = bmp(2048, 2048, 24, 2048 * 2048 * 3) + Trail;
    CountingReader counting{file};
    const auto read = readCarrier(counting.reader(), file.size(), ImageWalk::Always);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layout.kind, CarrierKind::Plain);
    EXPECT_EQ(read->last, Trail);
    EXPECT_LT(counting.bytesRead, 128u << 10) << "a BMP's end is in its header; its pixels need not be read";
}

TEST(ReadCarrier, ABareFileNeedsNoWalkForAReader)
{
    const Bytes file = Jpeg + Bytes(1 << 20, '\x00');
    CountingReader counting{file};
    const auto read = readCarrier(counting.reader(), file.size(), ImageWalk::IfMarked);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layout.kind, CarrierKind::None);
    EXPECT_EQ(counting.bytesRead, 64u << 10);
}

TEST(ReadCarrier, AFailedReadIsNoAnswer)
{
    const Bytes file = Jpeg + Trail;
    const auto read =
        readCarrier([](std::uint64_t, std::size_t, Bytes&) { return false; }, file.size(), ImageWalk::Always);
    EXPECT_FALSE(read);
    // A file that shrank between its size and the read is not read as another one.
    const auto shrunk = readCarrier(
        [&](std::uint64_t offset, std::size_t length, Bytes& out) {
            out = file.substr(std::size_t(offset), length / 2);
            return true;
        },
        file.size(), ImageWalk::Always);
    EXPECT_FALSE(shrunk);
}

// A mark with no opening anywhere within reach is not a text, and telling so reads no
// more than the reach, however big the file.
TEST(ReadCarrier, AMarkWithoutOpeningIsBoundedWork)
{
    for (const Bytes& mark : {Bytes(PlainMark), "&*?*"s}) {
        const Bytes file = Bytes(std::size_t(MaxTrailerSize) + (1 << 20), 'x') + mark;
        CountingReader counting{file};
        const auto read = readCarrier(counting.reader(), file.size(), ImageWalk::IfMarked);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->layout.kind, CarrierKind::None);
        EXPECT_EQ(read->layout.keep, file.size());
        EXPECT_TRUE(read->last.empty());
        EXPECT_EQ(carrierLayout(file).kind, CarrierKind::None);
        // The walk of an unknown format stops at its first bytes; the end is read in
        // growing steps up to the reach.
        EXPECT_LT(counting.bytesRead, 2 * MaxTrailerSize);
    }
}

} // namespace
} // namespace veil::core
