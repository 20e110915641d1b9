#pragma once
// RIFF WAVE files made by the tests, chunk by chunk.
#include <cstdint>
#include <string>

namespace veil::platform::conformance {

// `v` in `bytes` little-endian bytes.
inline std::string le(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// A chunk whose size field says `declared` (by default its body's size), padded to an
// even length.
inline std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared = 0xFFFFFFFF)
{
    std::string out = id + le(declared == 0xFFFFFFFF ? std::uint32_t(body.size()) : declared, 4) + body;
    if (body.size() % 2 == 1)
        out += '\0';
    return out;
}

// A "fmt " chunk's body: a WAVEFORMAT with its bits per sample.
inline std::string waveFormat(int tag, int channels, int rate, int bits)
{
    const int block = channels * bits / 8;
    return le(std::uint32_t(tag), 2) + le(std::uint32_t(channels), 2) + le(std::uint32_t(rate), 4) +
           le(std::uint32_t(rate * block), 4) + le(std::uint32_t(block), 2) + le(std::uint32_t(bits), 2);
}

inline std::string riff(const std::string& chunks)
{
    return "RIFF" + le(std::uint32_t(chunks.size() + 4), 4) + "WAVE" + chunks;
}

} // namespace veil::platform::conformance
