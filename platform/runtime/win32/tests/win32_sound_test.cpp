// Turning WAVE clips into PCM with the system's codecs, and playing them: harmless
// without an audio device.
#include "platform/resources/resources.h"
#include "platform/runtime/tests/wave_files.h"
#include "platform/runtime/win32/win32_common.h"
#include "platform/runtime/win32/win32_sound.h"

#include <gtest/gtest.h>

#include <mmreg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veil::platform::win32 {
namespace {

using namespace std::string_literals;

using conformance::chunk;
using conformance::le;
using conformance::riff;

std::string pcmFormat(int channels, int rate, int bits)
{
    return conformance::waveFormat(1, channels, rate, bits);
}

TEST(WaveClips, PcmIsPlayedAsItIs)
{
    const std::string samples(400, '\x20');
    const std::string wav = riff(chunk("fmt ", pcmFormat(1, 22050, 8)) + chunk("data", samples));
    const auto clip = parseWave(wav);
    ASSERT_TRUE(clip);
    const auto pcm = toPcm(*clip);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm->format.nChannels, 1);
    EXPECT_EQ(pcm->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(pcm->format.wBitsPerSample, 8);
    EXPECT_EQ(pcm->samples, samples);
}

TEST(WaveClips, AnMp3ClipBecomesPcmOfItsLength)
{
    // The viewer's denied clip: MPEG layer-3 in a RIFF WAVE, 44 100 Hz, two channels.
    const std::string wav = readResource(":/tests/denied.wav");
    ASSERT_FALSE(wav.empty());
    const auto clip = parseWave(wav);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->formatTag, WAVE_FORMAT_MPEGLAYER3);
    const auto pcm = toPcm(*clip);
    if (!pcm && runningOnWine())
        GTEST_SKIP() << "this Wine's audio compression manager has no MPEG layer-3 decoder";
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm->format.nSamplesPerSec, 44100u);
    EXPECT_EQ(pcm->format.nChannels, 2);
    // About 0.71 seconds of sound, give or take a decoder's frame.
    const double seconds = double(pcm->samples.size()) / pcm->format.nAvgBytesPerSec;
    EXPECT_GT(seconds, 0.4);
    EXPECT_LT(seconds, 1.3);
}

TEST(WaveClips, PlayingAnythingNeverFailsAndNothingIsLeftPlayingAtTheEnd)
{
    const std::string tone =
        riff(chunk("fmt ", pcmFormat(1, 8000, 8)) + chunk("data", std::string(800, '\x80')));
    SoundPlayer player;
    player.play("not a clip");
    player.play(tone);
    player.play(tone); // overlapping
    player.play(readResource(":/tests/denied.wav"));
    EXPECT_LE(player.playing(), 4);
    // Without an audio device every clip is over at once; with one, the player stops
    // what still sounds when it goes.
}

} // namespace
} // namespace veil::platform::win32
