// What the media player is given, and playing clips: harmless without a device.
#include "platform/runtime/qt/qt_sound.h"
#include "platform/runtime/tests/wave_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace std::string_literals;

namespace veil::platform::qt {
namespace {

using conformance::chunk;
using conformance::riff;

std::string fmt(int tag, int channels, int rate, int bits)
{
    return chunk("fmt ", conformance::waveFormat(tag, channels, rate, bits));
}
std::string le16(int v)
{
    return conformance::le(std::uint32_t(v), 2);
}

TEST(WaveClips, TheMediaPlayerGetsMp3SamplesAsAnMp3StreamAndOtherKindsWhole)
{
    const std::string mp3 =
        riff(fmt(0x55, 2, 44100, 0) + chunk("LIST", "info") + chunk("data", "\xFF\xFB frames"));
    const MediaSource fromMp3 = mediaSourceOf(*parseWave(mp3), mp3);
    EXPECT_EQ(fromMp3.bytes, "\xFF\xFB frames");
    EXPECT_STREQ(fromMp3.name, "clip.mp3");
    const std::string adpcm = riff(fmt(2, 2, 44100, 4) + chunk("data", "adpcm"));
    const MediaSource fromAdpcm = mediaSourceOf(*parseWave(adpcm), adpcm);
    EXPECT_EQ(fromAdpcm.bytes, adpcm);
    EXPECT_STREQ(fromAdpcm.name, "clip.wav");
}

TEST(WaveClips, PlayingAnythingReturnsAtOnceAndNeverFails)
{
    SoundPlayer player;
    std::string tone;
    for (int i = 0; i < 4410; ++i)
        tone += le16((i % 100 < 50) ? 8000 : -8000) + le16((i % 100 < 50) ? 8000 : -8000);
    const std::string clip = riff(fmt(1, 2, 44100, 16) + chunk("data", tone));
    player.play(clip);
    player.play(clip); // overlapping
    player.play("not a clip at all");
    player.play(riff(fmt(1, 2, 44100, 24) + chunk("data", "abc"))); // 24-bit: not played
    // Without a device nothing is left playing; with one, the two tones at most.
    EXPECT_LE(player.playing(), 2);
}

} // namespace
} // namespace veil::platform::qt
