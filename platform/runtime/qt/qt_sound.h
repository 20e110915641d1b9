#pragma once
// Sound clips held in memory: RIFF WAVE with PCM samples (or MPEG layer-3, where Qt
// Multimedia has a decoder for it). Playback is asynchronous; clips may overlap; with
// no audio device nothing plays and nothing complains.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veil::platform::qt {

struct WaveClip {
    int formatTag = 0; // 1: PCM, 3: IEEE float, 0x55: MPEG layer-3
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::string_view samples; // the "data" chunk, cut to the bytes that are there
};

// The clip's format and samples; nothing when the bytes are no RIFF WAVE with a format
// and a data chunk.
std::optional<WaveClip> parseWave(std::string_view bytes);

// What the media player is given for a clip it decodes itself, and the file name that
// tells it the kind: MPEG layer-3 samples alone as an MP3 stream (the system's WAVE
// reader stops at such a header), any other kind the whole file.
struct MediaSource {
    std::string_view bytes;
    const char* name;
};
MediaSource mediaSourceOf(const WaveClip& clip, std::string_view wav);

class SoundPlayer {
  public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    void play(const std::string& wav);
    int playing() const; // clips still sounding

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veil::platform::qt
