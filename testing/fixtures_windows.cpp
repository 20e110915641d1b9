// The fixtures that need a toolkit on Linux, made by hand on Windows: the tests
// built there link neither Qt nor libjpeg.
#include "testing/fixtures.h"

#include <cstdint>
#include <random>
#include <stdexcept>

namespace veil::testing {

namespace {

// Appends bits most significant first, stuffing a zero after every FF byte as the
// entropy-coded data of a JPEG requires.
class BitWriter {
  public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = std::uint8_t(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8)
                flush();
        }
    }
    void finish()
    {
        while (filled_ != 0)
            put(1, 1); // padding with one-bits, as the format asks
    }

  private:
    void flush()
    {
        out_.push_back(char(byte_));
        if (byte_ == 0xFF)
            out_.push_back('\0');
        byte_ = 0;
        filled_ = 0;
    }
    std::string& out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void segment(std::string& out, std::uint8_t marker, const std::string& body)
{
    out += '\xFF';
    out += char(marker);
    out += char((body.size() + 2) >> 8);
    out += char((body.size() + 2) & 0xFF);
    out += body;
}

} // namespace

// A greyscale baseline JPEG whose 8x8 blocks are flat: each block carries only its
// average (the DC value), so the coder needs the standard DC table and a one-code AC
// table holding end-of-block. Blocks step through four shades so the picture is not
// blank.
std::string tinyJpeg(int width, int height)
{
    std::string out("\xFF\xD8", 2);
    segment(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01')); // quantisation: all 1
    std::string frame;
    frame += '\x08';
    frame += char(height >> 8);
    frame += char(height & 0xFF);
    frame += char(width >> 8);
    frame += char(width & 0xFF);
    frame += std::string("\x01\x01\x11\x00", 4);
    segment(out, 0xC0, frame);
    // The standard luminance DC table: code lengths, then categories 0..11.
    const std::string dcCounts("\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 16);
    std::string dc(1, '\x00');
    dc += dcCounts;
    for (int c = 0; c <= 11; ++c)
        dc += char(c);
    segment(out, 0xC4, dc);
    std::string ac(1, '\x10');
    ac += std::string("\x01", 1) + std::string(15, '\0');
    ac += '\0'; // the one symbol: end of block, code "0"
    segment(out, 0xC4, ac);
    segment(out, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));

    // The DC table's codes for categories 0..11 (length, bits).
    static const std::pair<int, std::uint32_t> dcCode[12] = {
        {2, 0b00},   {3, 0b010},   {3, 0b011},    {3, 0b100},     {3, 0b101},      {3, 0b110},
        {4, 0b1110}, {5, 0b11110}, {6, 0b111110}, {7, 0b1111110}, {8, 0b11111110}, {9, 0b111111110}};
    BitWriter bits(out);
    int previous = 0;
    const int blocksWide = (width + 7) / 8;
    const int blocksHigh = (height + 7) / 8;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const int dcValue = (((bx + by) % 4) * 64 - 96) * 8; // block means 32..224
            const int diff = dcValue - previous;
            previous = dcValue;
            int category = 0;
            for (int magnitude = diff < 0 ? -diff : diff; magnitude != 0; magnitude >>= 1)
                ++category;
            bits.put(dcCode[category].second, dcCode[category].first);
            if (category != 0) {
                const int value = diff > 0 ? diff : diff + (1 << category) - 1;
                bits.put(std::uint32_t(value), category);
            }
            bits.put(0, 1); // end of block
        }
    }
    bits.finish();
    out += "\xFF\xD9";
    return out;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // A read-only file left by a failed test would block the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// Windows has no immutable flag; the tests that need one are skipped there and the
// read-only attribute is tested on its own.
bool setImmutable(const std::filesystem::path&, bool)
{
    return false;
}

} // namespace veil::testing
