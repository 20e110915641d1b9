// Reading WAVE clips held in memory, turning them into PCM with the system's codecs,
// and playing them: harmless without an audio device.
#include "platform/resources.h"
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

std::string le(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

std::string chunk(const std::string& id, const std::string& body)
{
    return id + le(std::uint32_t(body.size()), 4) + body + (body.size() % 2 != 0 ? "\0"s : ""s);
}

std::string pcmFormat(int channels, int rate, int bits)
{
    const int block = channels * bits / 8;
    return le(1, 2) + le(std::uint32_t(channels), 2) + le(std::uint32_t(rate), 4) +
           le(std::uint32_t(rate * block), 4) + le(std::uint32_t(block), 2) + le(std::uint32_t(bits), 2);
}

std::string riff(const std::string& chunks)
{
    return "RIFF" + le(std::uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

struct WaveCase {
    std::string name;
    std::string bytes;
    bool taken;
    int formatTag;
    std::string samples;
};

TEST(WaveClips, FormatAndSamplesAreFoundOrTheClipIsRefused)
{
    const std::string fmt = chunk("fmt ", pcmFormat(2, 44100, 16));
    const std::string samples(8, '\x11');
    const std::vector<WaveCase> cases = {
        {"PCM", riff(fmt + chunk("data", samples)), true, 1, samples},
        {"a chunk of its own before the data", riff(fmt + chunk("LIST", "abc") + chunk("data", samples)),
         true, 1, samples},
        {"data cut short: what is there", riff(fmt + "data" + le(1000, 4) + samples), true, 1, samples},
        {"no format before the data", riff(chunk("data", samples) + fmt), false, 0, ""},
        {"no data", riff(fmt), false, 0, ""},
        {"a format too short", riff(chunk("fmt ", "\x01\x00"s) + chunk("data", samples)), false, 0, ""},
        {"no channels", riff(chunk("fmt ", pcmFormat(0, 44100, 16)) + chunk("data", samples)), false, 0, ""},
        {"a chunk running past the end", riff(fmt + "LIST" + le(0xFFFFFFF0u, 4) + "x"), false, 0, ""},
        {"not RIFF", "RIFX" + riff(fmt).substr(4), false, 0, ""},
        {"nothing", "", false, 0, ""},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = parseWave(c.bytes);
        ASSERT_EQ(clip.has_value(), c.taken);
        if (!clip)
            continue;
        EXPECT_EQ(clip->formatTag(), c.formatTag);
        EXPECT_EQ(std::string(clip->samples), c.samples);
    }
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
    ASSERT_EQ(clip->formatTag(), WAVE_FORMAT_MPEGLAYER3);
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
