// The picture decoding every backend shares.
#include "platform/runtime/picture.h"
#include "platform/runtime/tests/pictures.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace veil::platform {
namespace {

using conformance::tinyGif;
using conformance::tinyIco;
using conformance::tinyPng;
using conformance::withJpegSize;

// A BMP header announcing `width` x `height` at 24 bits with no pixels behind it.
std::string bmpHeaderOnly(std::int32_t width, std::int32_t height)
{
    std::string s = veil::testing::tinyBmp(1, 1).substr(0, 54);
    for (int i = 0; i < 4; ++i) {
        s[std::size_t(18 + i)] = char((std::uint32_t(width) >> (8 * i)) & 0xFF);
        s[std::size_t(22 + i)] = char((std::uint32_t(height) >> (8 * i)) & 0xFF);
    }
    return s;
}

struct Case {
    std::string name;
    std::string bytes;
    std::optional<Size> size;
};

std::vector<Case> cases()
{
    const std::string jpeg = veil::testing::tinyJpeg(40, 30);
    return {
        {"jpeg", jpeg, Size{40, 30}},
        {"jpeg with a hidden text behind it", jpeg + "text\xA1\xF1\x00\xFF", Size{40, 30}},
        {"bmp", veil::testing::tinyBmp(9, 4), Size{9, 4}},
        {"icon with a trailer", tinyIco(32, 16) + "trailer", Size{32, 16}},
        {"gif", tinyGif(), Size{1, 1}},
        {"empty", "", std::nullopt},
        {"png", tinyPng(3, 3), std::nullopt},
        {"words", "plain words, no picture", std::nullopt},
        {"a trailer alone",
         "\xA1\xF1"
         "3",
         std::nullopt},
        {"jpeg announcing 60000 x 60000", withJpegSize(jpeg, 60000, 60000), std::nullopt},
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
