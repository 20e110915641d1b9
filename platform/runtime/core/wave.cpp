/*
 * Finds the format and data chunks of a RIFF WAVE held in memory, walking the chunks after the
 * 12-byte header by their little-endian sizes. The returned clip views the input bytes, so they
 * must outlive it; the first data chunk met after a format chunk ends the walk.
 */
#include "platform/runtime/core/wave.h"

#include <algorithm>
#include <cstdint>

namespace veil::platform {

namespace {

// The caller makes sure four bytes are there: each call site has checked the size first.
std::uint32_t le32(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

int le16(std::string_view bytes, std::size_t at)
{
    return int(std::uint8_t(bytes[at])) | int(std::uint8_t(bytes[at + 1])) << 8;
}

} // namespace

std::optional<WaveClip> parseWave(std::string_view bytes)
{
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::nullopt;
    WaveClip clip;
    std::size_t at = 12;
    // At least a chunk header (id and size) must remain; the check on next keeps at from passing
    // the end.
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint64_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        // The bytes after the header, so a size larger than what remains is cut to it below.
        const std::size_t there = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || there < 16)
                return std::nullopt;
            clip.format = bytes.substr(body, std::size_t(std::min<std::uint64_t>(size, there)));
            clip.formatTag = le16(clip.format, 0);
            clip.channels = le16(clip.format, 2);
            // The top bit is masked off so the int stays non-negative; a rate of 0 is refused just
            // after.
            clip.sampleRate = int(le32(clip.format, 4) & 0x7fffffff);
            clip.bitsPerSample = le16(clip.format, 14);
            if (clip.channels <= 0 || clip.sampleRate <= 0)
                return std::nullopt;
        } else if (id == "data") {
            // A data chunk before any format chunk cannot be played.
            if (clip.format.empty())
                return std::nullopt;
            // A clip cut short plays what it has.
            clip.samples = bytes.substr(body, std::size_t(std::min<std::uint64_t>(size, there)));
            return clip;
        }
        // Chunks are padded to an even length.
        const std::uint64_t next = std::uint64_t(body) + size + (size & 1);
        // A chunk running past the end means the sizes are wrong, and the walk gives nothing.
        if (next > bytes.size())
            return std::nullopt;
        at = std::size_t(next);
    }
    // The chunks ran out without a data chunk.
    return std::nullopt;
}

} // namespace veil::platform
