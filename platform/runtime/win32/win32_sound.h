#pragma once
// Sound clips held in memory: RIFF WAVE with PCM samples, or compressed ones (MPEG
// layer-3) that the system's audio compression manager turns into PCM. Each clip plays
// on a thread of its own through the wave output, so clips overlap and the window
// thread never waits; with no audio device or no codec nothing plays and nothing
// complains.
#include "platform/runtime/core/wave.h"

#include <windows.h>

#include <mmreg.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veil::platform::win32 {

struct PcmClip {
    WAVEFORMATEX format{};
    std::string samples;
};
// PCM as it is; other kinds through the compression manager. Nothing when no codec of
// the system takes the clip.
std::optional<PcmClip> toPcm(const WaveClip& clip);

class SoundPlayer {
  public:
    SoundPlayer();
    // Stops what still plays and waits for its threads.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    void play(const std::string& wav);
    int playing() const; // clips not yet done

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veil::platform::win32
