#include "testing/fixtures.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace veil::testing {

namespace {
void put16(std::string& s, std::uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}
std::string quote(const std::filesystem::path& p)
{
    std::string q = "'";
    for (char c : p.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

std::string tinyBmp(int width, int height)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = std::uint32_t(rowBytes * height);
    std::string s = "BM";
    put32(s, 54 + pixels);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, std::uint32_t(width));
    put32(s, std::uint32_t(height));
    put16(s, 1);
    put16(s, 24);
    put32(s, 0);
    put32(s, pixels);
    put32(s, 2835);
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s.push_back(char(x * 40));
            s.push_back(char(y * 40));
            s.push_back(char(0xC0));
        }
        s.append(std::size_t(rowBytes - width * 3), '\0');
    }
    return s;
}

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

std::string multiSizeIco(const std::vector<int>& sizes)
{
    // Each one-image file is a 6-byte header, a 16-byte entry (size at 8, offset at
    // 12) and the image: the entries are gathered, the offsets moved.
    const auto le32 = [](const std::string& s, std::size_t at) {
        return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
    };
    std::string entries;
    std::string images;
    const std::size_t first = 6 + 16 * sizes.size();
    for (const int size : sizes) {
        const std::string one = tinyIco(size, size);
        std::string entry = one.substr(6, 16);
        const std::uint32_t offset = std::uint32_t(first + images.size());
        for (int k = 0; k < 4; ++k)
            entry[std::size_t(12 + k)] = char(offset >> (8 * k));
        entries += entry;
        images += one.substr(le32(one, 18), le32(one, 14));
    }
    std::string out("\0\0\1\0", 4);
    out += char(sizes.size());
    out += '\0';
    return out + entries + images;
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
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE(x * 255 / std::max(width - 1, 1));
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y * 255 / std::max(height - 1, 1));
            row[std::size_t(x) * 3 + 2] = JSAMPLE((x ^ y) & 0x3F);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

std::string withExifOrientation(const std::string& jpeg, int orientation)
{
    // APP1 "Exif": a little-endian TIFF header and one IFD entry, tag 0x0112 (SHORT).
    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\0", 2);                   // one entry
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8); // orientation, SHORT, count 1
    tiff += char(orientation);
    tiff += std::string("\0\0\0", 3);   // value, padded to 4 bytes
    tiff += std::string("\0\0\0\0", 4); // no next IFD
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    std::string segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += body;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

ScratchDir::ScratchDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto p = std::filesystem::temp_directory_path() / ("veil-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // An immutable file left by a failed test would block the removal.
    std::system(("chattr -R -i " + quote(path_) + " 2>/dev/null").c_str());
    std::filesystem::remove_all(path_, ec);
}

bool setImmutable(const std::filesystem::path& path, bool on)
{
    const std::string cmd = std::string("chattr ") + (on ? "+i " : "-i ") + quote(path) + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

} // namespace veil::testing
