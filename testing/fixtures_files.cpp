// The fixtures every system builds: byte-built pictures and whole-file helpers.
#include "testing/fixtures.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace veil::testing {

namespace {
// Both helpers append the least significant byte first, as the little-endian headers here need:
// put32(s, 0x12345678) appends 78 56 34 12.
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
} // namespace

std::string tinyBmp(int width, int height)
{
    // Each row is padded to a multiple of four bytes: width 5 gives 15 bytes of pixels, rounded up
    // to 16, so one byte of padding.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = std::uint32_t(rowBytes * height);
    std::string s = "BM";
    // The 54-byte pixel offset is the 14-byte file header ("BM" and three 32-bit fields) plus the
    // 40-byte info header that follows.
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
    // Bytes go blue, green, red for each pixel; with a positive height, the first row written is
    // the bottom of the picture.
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
    // The segment's length counts its own two bytes but not the marker: the 32 bytes of body give
    // 34.
    const std::size_t length = body.size() + 2;
    std::string segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += body;
    // The segment goes right after the input's first two bytes, the start-of-image marker, so
    // `jpeg` must begin with that marker.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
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
    // Images start after the header and all the entries: for sizes {16, 32}, at byte 38, and the
    // second image at 38 plus the first image's length.
    const std::size_t first = 6 + 16 * sizes.size();
    for (const int size : sizes) {
        const std::string one = tinyIco(size, size);
        std::string entry = one.substr(6, 16);
        const std::uint32_t offset = std::uint32_t(first + images.size());
        for (int k = 0; k < 4; ++k)
            entry[std::size_t(12 + k)] = char(offset >> (8 * k));
        entries += entry;
        // Each image's bytes are found through the single file's own entry: its size at 6+8=14,
        // its offset at 6+12=18.
        images += one.substr(le32(one, 18), le32(one, 14));
    }
    std::string out("\0\0\1\0", 4);
    // The count is one byte followed by a zero byte, so more than 255 sizes would not fit.
    out += char(sizes.size());
    out += '\0';
    return out + entries + images;
}

std::filesystem::path pathOf(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string longTextInLines(std::size_t bytes, char fill)
{
    std::string text;
    while (text.size() < bytes)
        text += std::string(62, fill) + "\r\n";
    return text;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + utf8Of(path));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one check covers both opening
    // and writing.
    if (!out)
        throw std::runtime_error("cannot write " + utf8Of(path));
}

ScratchDir::ScratchDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto p = std::filesystem::temp_directory_path() / ("veil-test-" + std::to_string(rd()));
        // create_directory returns false when the name is already taken, and another random name
        // is tried, up to 100 times.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

} // namespace veil::testing
