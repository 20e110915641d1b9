#include "platform/runtime/jpeg_coefficients.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace veil::platform::picture {

namespace {

struct Component {
    int h = 0; // sampling factors
    int v = 0;
};

std::uint64_t roundUp(std::uint64_t n, std::uint64_t unit)
{
    return (n + unit - 1) / unit * unit;
}

} // namespace

std::uint64_t jpegCoefficientBytes(std::string_view jpeg)
{
    // Past the end the decoder's source gives an end marker, again and again: a header
    // cut short is read on into those bytes, not refused.
    const auto byte = [&](std::size_t at) -> std::uint8_t {
        if (at < jpeg.size())
            return std::uint8_t(jpeg[at]);
        return (at - jpeg.size()) % 2 == 0 ? 0xFF : 0xD9;
    };
    if (jpeg.size() < 2 || byte(0) != 0xFF || byte(1) != 0xD8)
        return 0;
    bool progressive = false;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Component> components;
    std::size_t at = 2;
    while (true) {
        // The next marker, as the decoder finds it: anything up to an FF is skipped, and
        // so are fill bytes (more FFs); FF 00 is no marker.
        while (byte(at) != 0xFF)
            ++at;
        while (byte(at) == 0xFF)
            ++at;
        const std::uint8_t marker = byte(at++);
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length: stuffing, TEM, a restart marker
        if (marker == 0xD8 || marker == 0xD9)
            return 0; // the decoder stops here
        const std::size_t length = std::size_t(byte(at)) << 8 | byte(at + 1);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && components.empty()) {
            // Read field by field, as the decoder does, whatever the length says.
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            height = std::uint64_t(byte(at + 3)) << 8 | byte(at + 4);
            width = std::uint64_t(byte(at + 5)) << 8 | byte(at + 6);
            const std::size_t count = byte(at + 7);
            for (std::size_t c = 0; c < count; ++c) {
                const std::uint8_t sampling = byte(at + 8 + 3 * c + 1);
                components.push_back({sampling >> 4, sampling & 0x0F});
            }
        } else if (marker == 0xDA) {
            if (components.empty())
                return 0; // a scan before any frame: the decoder refuses
            const bool everyComponent = byte(at + 2) >= components.size();
            if (!progressive && everyComponent)
                return 0; // decoded a row of blocks at a time
            break;
        }
        // A length below 2 skips nothing: the decoder looks for a marker right after it.
        at += std::max<std::size_t>(length, 2);
    }
    std::uint64_t maxH = 1;
    std::uint64_t maxV = 1;
    for (const Component& c : components) {
        maxH = std::max<std::uint64_t>(maxH, std::uint64_t(c.h));
        maxV = std::max<std::uint64_t>(maxV, std::uint64_t(c.v));
    }
    // Each component's blocks, its rows and columns rounded up to whole MCUs as the
    // decoder lays them out; 64 coefficients of two bytes each.
    std::uint64_t bytes = 0;
    for (const Component& c : components) {
        const std::uint64_t h = std::max(c.h, 1);
        const std::uint64_t v = std::max(c.v, 1);
        const std::uint64_t columns = roundUp((width * h + maxH * 8 - 1) / (maxH * 8), h);
        const std::uint64_t rows = roundUp((height * v + maxV * 8 - 1) / (maxV * 8), v);
        bytes += columns * rows * 128;
    }
    return bytes;
}

} // namespace veil::platform::picture
