// The picture decoding every backend shares.
#include "platform/runtime/picture_image.h"
#include "platform/runtime/tests/pictures.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <cstdint>

namespace veil::platform {
namespace {

using conformance::bmpHeaderOnly;
using conformance::tinyGif;
using conformance::tinyIco;
using conformance::tinyPng;
using conformance::withJpegSize;

struct Case {
    std::string name;
    std::string bytes;
    std::optional<Size> size;
};

// A GIF whose screen (8193 x 1) is wider than its one 1 x 1 picture.
const std::string wideScreenGif("GIF89a\x01\x20\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                35);

// `gif` with its logical screen said to be `width` x `height`.
std::string withScreen(std::string gif, int width, int height)
{
    for (const auto& [at, value] : {std::pair{6, width}, std::pair{8, height}}) {
        gif[std::size_t(at)] = char(value & 0xFF);
        gif[std::size_t(at + 1)] = char(value >> 8);
    }
    return gif;
}

// A 4 x 4 icon whose directory entry says 256 high (a height byte of 0).
std::string iconEntrySays256()
{
    return QByteArray::fromBase64(
               "AAABAAEABAAAAAEAIAB4AAAAFgAAACgAAAAEAAAACAAAAAEAIAAAAAAAUAAAAAAAAAAAAAAAAAAAAAAAAABAgMD/QIDA/"
               "0CAwP9AgMD/QIDA/0CAwP9AgMD/QIDA/0CAwP9AgMD/QIDA/0CAwP9AgMD/QIDA/0CAwP9AgMD/"
               "AAAAAAAAAAAAAAAAAAAAAA==")
        .toStdString();
}

// `bmp` with its height negated: the same rows, stored top-down.
std::string topDown(std::string bmp)
{
    std::uint32_t height = 0;
    for (int i = 0; i < 4; ++i)
        height |= std::uint32_t(std::uint8_t(bmp[std::size_t(22 + i)])) << (8 * i);
    height = ~height + 1; // negated
    for (int i = 0; i < 4; ++i)
        bmp[std::size_t(22 + i)] = char(height >> (8 * i));
    return bmp;
}

std::vector<Case> cases()
{
    const std::string jpeg = veil::testing::tinyJpeg(40, 30);
    return {
        {"jpeg", jpeg, Size{40, 30}},
        {"jpeg with a hidden text behind it", jpeg + "text\xA1\xF1\x00\xFF", Size{40, 30}},
        {"bmp", veil::testing::tinyBmp(9, 4), Size{9, 4}},
        {"icon with a trailer", tinyIco(32, 16) + "trailer", Size{32, 16}},
        {"gif", tinyGif(), Size{1, 1}},
        {"gif whose screen is wider than its picture", wideScreenGif, Size{8193, 1}},
        {"icon whose entry disagrees with its bitmap", iconEntrySays256(), Size{4, 4}},
        {"bmp stored top-down", topDown(veil::testing::tinyBmp(4, 3)), Size{4, 3}},
        {"empty", "", std::nullopt},
        {"png", tinyPng(3, 3), std::nullopt},
        {"words", "plain words, no picture", std::nullopt},
        {"a trailer alone",
         "\xA1\xF1"
         "3",
         std::nullopt},
        {"jpeg held upright (orientation 6)", veil::testing::withExifOrientation(jpeg, 6), Size{30, 40}},
        {"jpeg held upside down (orientation 3)", veil::testing::withExifOrientation(jpeg, 3), Size{40, 30}},
        {"bmp announcing 12000 x 12000", bmpHeaderOnly(12000, 12000), std::nullopt},
        {"bmp announcing 100000 x 100000", bmpHeaderOnly(100000, 100000), std::nullopt},
    };
}

TEST(Picture, ProbeTellsTheSizeOfAcceptedPicturesOnly)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture::probe(c.bytes), c.size);
    }
}

TEST(Picture, DecodeAgreesWithProbe)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const QImage image = picture::decode(c.bytes);
        EXPECT_EQ(!image.isNull(), c.size.has_value());
        if (c.size) {
            EXPECT_EQ(image.width(), c.size->width);
            EXPECT_EQ(image.height(), c.size->height);
        }
    }
}

TEST(Picture, AnOrientedPhotoIsScaledAsShownAndTurned)
{
    // 64 x 32 as stored, left half dark and right half light: held upright (6), it is
    // shown 32 x 64 with the dark half on top.
    QImage stored(64, 32, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            stored.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(stored.save(&buffer, "JPEG", 95));
    const std::string upright = veil::testing::withExifOrientation(jpeg.toStdString(), 6);
    EXPECT_EQ(picture::probe(upright), (Size{32, 64}));
    const QImage shown = picture::decode(upright, {16, 32});
    ASSERT_EQ(shown.size(), QSize(16, 32));
    EXPECT_LT(qGray(shown.pixel(8, 4)), 60);
    EXPECT_GT(qGray(shown.pixel(8, 28)), 200);
}

TEST(Picture, AJpegTooBigToDecodeWholeIsShownAtTheSizeAsked)
{
    // 20000 x 20000 would need 1.5 GiB decoded whole; an eighth of it needs 24 MiB.
    veil::testing::ScratchDir dir;
    veil::testing::writeBigJpeg(dir / "big.jpg", 20000, 20000, 30);
    const std::string bytes = veil::testing::readFile(dir / "big.jpg");
    EXPECT_EQ(picture::probe(bytes), (Size{20000, 20000}));
    const QImage shown = picture::decode(bytes, {328, 328});
    EXPECT_EQ(shown.size(), QSize(328, 328));
    EXPECT_TRUE(picture::decode(bytes).isNull()); // whole, it passes the limit
    // Every size a JPEG can announce fits the limit at an eighth.
    EXPECT_EQ(picture::probe(withJpegSize(veil::testing::tinyJpeg(16, 8), 65000, 65000)),
              (Size{65000, 65000}));
}

// The limit as the programs have it, and as the fuzz target lowers it: the same code
// with another number, and the programs' own comes back when it is set again.
TEST(Picture, TheAllocationLimitInForceDecidesWhatIsAccepted)
{
    ASSERT_EQ(picture::allocationLimit(), picture::defaultAllocationLimit);
    struct LimitCase {
        std::string name;
        std::string bytes;
        int limitKb;
        bool accepted;
    };
    const std::string tinyJpeg = veil::testing::tinyJpeg(16, 8);
    // 11585 x 11585 x 4 bytes is just under 512 MiB, 11586 x 11586 x 4 just over; a JPEG
    // counts at an eighth each way: 2048 x 2048 is 256 KiB there, as the fuzz target has it.
    const std::vector<LimitCase> cases = {
        {"bmp just under the programs' limit", bmpHeaderOnly(11585, 11585), 512 << 10, true},
        {"bmp just over the programs' limit", bmpHeaderOnly(11586, 11586), 512 << 10, false},
        {"jpeg announcing 65000 x 65000 at the programs' limit", withJpegSize(tinyJpeg, 65000, 65000),
         512 << 10, true},
        {"bmp just under the programs' limit, at 256 KiB", bmpHeaderOnly(11585, 11585), 256, false},
        {"bmp of exactly 256 KiB", bmpHeaderOnly(256, 256), 256, true},
        {"bmp a row over 256 KiB", bmpHeaderOnly(256, 257), 256, false},
        {"jpeg of exactly 256 KiB at an eighth", withJpegSize(tinyJpeg, 2048, 2048), 256, true},
        {"jpeg over 256 KiB at an eighth", withJpegSize(tinyJpeg, 2056, 2048), 256, false},
        // Decoded on a canvas of its screen's size, however small its one picture.
        {"gif of a 1 x 1 picture on a screen of 256 KiB", withScreen(wideScreenGif, 256, 256), 256, true},
        {"gif of a 1 x 1 picture on a screen over 256 KiB", withScreen(wideScreenGif, 8193, 17), 256, false},
        {"gif of a 1 x 1 picture on a screen of 65535 x 65535", withScreen(wideScreenGif, 65535, 65535),
         512 << 10, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        picture::setAllocationLimit(std::int64_t(c.limitKb) << 10);
        EXPECT_EQ(picture::probe(c.bytes).has_value(), c.accepted);
    }
    picture::setAllocationLimit(picture::defaultAllocationLimit);
    EXPECT_EQ(picture::probe(bmpHeaderOnly(11585, 11585)), (Size{11585, 11585}));
}

// A progressive JPEG is decoded from all its coefficients at full size, whatever the
// size it is shown at: a few hundred bytes announcing 20000 x 20000 would take over a
// gigabyte of them, and are refused, where a baseline one is shown at an eighth.
TEST(Picture, AProgressiveJpegCountsTheCoefficientsItsDecoderKeeps)
{
    QImage stored(64, 32, QImage::Format_RGB32);
    stored.fill(Qt::darkCyan);
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(stored));
    std::string progressive = written.toStdString();
    EXPECT_EQ(picture::probe(progressive), (Size{64, 32}));
    EXPECT_EQ(picture::decode(progressive, {16, 8}).size(), QSize(16, 8));

    // The frame header (FF C2, length, precision, height, width) announcing more.
    const auto frame = progressive.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    std::string huge = progressive;
    for (const std::size_t at : {frame + 5, frame + 7}) {
        huge[at] = char(20000 >> 8);
        huge[at + 1] = char(20000 & 0xFF);
    }
    EXPECT_EQ(picture::probe(huge), std::nullopt);
    EXPECT_TRUE(picture::decode(huge, {100, 100}).isNull());
    EXPECT_EQ(picture::probe(withJpegSize(veil::testing::tinyJpeg(16, 8), 20000, 20000)),
              (Size{20000, 20000}));
}

TEST(Picture, DecodeScalesToTheSizeAsked)
{
    const std::string jpeg = veil::testing::tinyJpeg(64, 48) + "trailer";
    const QImage scaled = picture::decode(jpeg, {16, 12});
    EXPECT_EQ(scaled.size(), QSize(16, 12));
    const QImage bmp = picture::decode(veil::testing::tinyBmp(10, 10), {5, 20});
    EXPECT_EQ(bmp.size(), QSize(5, 20));
    EXPECT_EQ(picture::decode(jpeg, {0, 12}).size(), QSize(64, 48)); // an empty size: full size
}

TEST(Picture, DecodedPixelsAreThePicturesOwn)
{
    // The BMP fixture stores row r (from the bottom: BMP rows run upwards) with the
    // pixel in column x as blue x*40, green r*40, red C0.
    const QImage image = picture::decode(veil::testing::tinyBmp(3, 2));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QColor(image.pixel(2, 1)), QColor(0xC0, 0, 80));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0xC0, 40, 0));
}

} // namespace
} // namespace veil::platform
