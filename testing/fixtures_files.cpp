// The fixtures every system builds: byte-built pictures and whole-file helpers.
#include "testing/fixtures.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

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

} // namespace veil::testing
