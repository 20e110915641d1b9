/*
 * Makes picture fixtures through Qt's image writers and libjpeg. tinyJpeg and tinyIco draw a
 * QImage and save it into an in-memory buffer in the named format. writeBigJpeg streams rows
 * straight to a file, so memory stays at one row whatever the picture's size. Both Qt paths throw
 * when that format's writer is not available, rather than returning empty bytes.
 */
#include "testing/fixtures.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace veil::testing {

std::string tinyJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 16, y * 16, 128));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG"))
        throw std::runtime_error("no JPEG writer");
    // The explicit size keeps the JPEG's NUL bytes, where a C-string copy would stop at the first
    // one.
    return std::string(out.constData(), std::size_t(out.size()));
}

std::string tinyIco(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(20, 120, 220, 255));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "ICO"))
        throw std::runtime_error("no icon writer");
    return std::string(out.constData(), std::size_t(out.size()));
}

void writeBigJpeg(const std::filesystem::path& path, int width, int height, int quality)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // in_color_space and input_components must be set before jpeg_set_defaults, which chooses its
    // defaults from them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            // The max keeps a width or height of 1 from dividing by zero; for width 256, x=0 gives
            // 0 and x=255 gives 255.
            row[std::size_t(x) * 3] = JSAMPLE(x * 255 / std::max(width - 1, 1));
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / std::max(height - 1, 1));
            row[std::size_t(x) * 3 + 2] = JSAMPLE((x ^ y) & 0x3F);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // fclose can report a failed flush of buffered bytes, so its result is checked as well.
    if (std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace veil::testing
