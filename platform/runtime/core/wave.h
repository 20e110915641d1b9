#pragma once
// Sound clips held in memory: a RIFF WAVE file's format and samples, for every backend's
// player.
#include <optional>
#include <string_view>

namespace veil::platform {

struct WaveClip {
    int formatTag = 0; // 1: PCM, 3: IEEE float, 0x55: MPEG layer-3
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::string_view format;  // the whole "fmt " chunk: a WAVEFORMATEX and what follows it
    std::string_view samples; // the "data" chunk, cut to the bytes that are there
};

// The clip's format and samples, viewing `bytes`; nothing when the bytes are no RIFF
// WAVE with a format of some channels and rate, then a data chunk.
std::optional<WaveClip> parseWave(std::string_view bytes);

} // namespace veil::platform
