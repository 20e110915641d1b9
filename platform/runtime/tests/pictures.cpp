#include "platform/runtime/tests/pictures.h"

#include <QBuffer>
#include <QImage>

#include <stdexcept>

namespace veil::platform::conformance {

namespace {
std::string encode(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(20, 120, 220, 255));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("no writer for ") + format);
    return std::string(out.constData(), std::size_t(out.size()));
}
} // namespace

std::string tinyPng(int width, int height)
{
    return encode(width, height, "PNG");
}

std::string tinyGif()
{
    static const unsigned char gif[] = {
        'G',  'I', 'F',  '8',  '9',  'a',              //
        1,    0,   1,    0,                            // logical screen 1 x 1
        0x80, 0,   0,                                  // a global colour table of two entries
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
    std::string s = veil::testing::tinyBmp(1, 1).substr(0, 54);
    for (int i = 0; i < 4; ++i) {
        s[std::size_t(18 + i)] = char((std::uint32_t(width) >> (8 * i)) & 0xFF);
        s[std::size_t(22 + i)] = char((std::uint32_t(height) >> (8 * i)) & 0xFF);
    }
    return s;
}

} // namespace veil::platform::conformance
