#pragma once
// Sound clips held in memory: RIFF WAVE with PCM samples (or MPEG layer-3, where Qt
// Multimedia has a decoder for it). Playback is asynchronous; clips may overlap; with
// no audio device nothing plays and nothing complains.
#include "platform/runtime/core/wave.h"

#include <memory>
#include <string>
#include <string_view>

namespace veil::platform::qt {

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
