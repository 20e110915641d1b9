// Reading WAVE clips held in memory; playing them must be harmless without a device.
#include "platform/runtime/qt/qt_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace std::string_literals;

namespace veil::platform::qt {
namespace {

std::string le32(std::uint32_t v)
{
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}
std::string le16(int v)
{
    return {char(v & 0xff), char(v >> 8 & 0xff)};
}
std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared = 0xffffffff)
{
    std::string out = id + le32(declared == 0xffffffff ? std::uint32_t(body.size()) : declared) + body;
    if (body.size() % 2 == 1)
        out += '\0';
    return out;
}
std::string fmt(int tag, int channels, int rate, int bits)
{
    return chunk("fmt ", le16(tag) + le16(channels) + le32(std::uint32_t(rate)) +
                             le32(std::uint32_t(rate * channels * bits / 8)) + le16(channels * bits / 8) +
                             le16(bits));
}
std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(std::uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

struct WaveCase {
    std::string name;
    std::string bytes;
    bool parsed;
    int tag = 0;
    std::string samples;
};

TEST(WaveClips, FormatAndSamplesAreFoundOrTheClipIsRefused)
{
    const std::string pcm = fmt(1, 2, 44100, 16);
    const std::vector<WaveCase> cases = {
        {"pcm", riff(pcm + chunk("data", "abcd")), true, 1, "abcd"},
        {"a chunk of odd length is padded", riff(pcm + chunk("LIST", "odd") + chunk("data", "xy")), true, 1,
         "xy"},
        {"mpeg layer-3", riff(fmt(0x55, 2, 44100, 0) + chunk("data", "mp3!")), true, 0x55, "mp3!"},
        {"data cut short plays what is there", riff(pcm + "data" + le32(1000) + "abc"), true, 1, "abc"},
        {"data before its format", riff(chunk("data", "abcd") + pcm), false, 0, ""},
        {"no data chunk", riff(pcm), false, 0, ""},
        {"no channels", riff(fmt(1, 0, 44100, 16) + chunk("data", "ab")), false, 0, ""},
        {"format chunk too short", riff(chunk("fmt ", "tiny") + chunk("data", "ab")), false, 0, ""},
        {"a chunk longer than the file", riff(pcm + chunk("LIST", "ab", 5000) + chunk("data", "ab")), false,
         0, ""},
        {"not RIFF", "RIFX" + riff(pcm).substr(4), false, 0, ""},
        {"empty", "", false, 0, ""},
        {"header alone", "RIFF\x24\0\0\0WAVEfmt "s, false, 0, ""},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = parseWave(c.bytes);
        ASSERT_EQ(clip.has_value(), c.parsed);
        if (!clip)
            continue;
        EXPECT_EQ(clip->formatTag, c.tag);
        EXPECT_EQ(clip->samples, c.samples);
        EXPECT_EQ(clip->channels, 2);
        EXPECT_EQ(clip->sampleRate, 44100);
    }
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
