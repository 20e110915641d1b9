// Reading WAVE clips held in memory: what every backend's player is given.
#include "platform/runtime/core/wave.h"
#include "platform/runtime/tests/wave_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace veil::platform::conformance {
namespace {

// One row of the table: the bytes given to parseWave, whether a clip must come out, and for a clip
// its format tag and sample bytes; tag and samples are read only when parsed is true.
struct WaveCase {
    std::string name;
    std::string bytes;
    bool parsed;
    int tag = 0;
    std::string samples;
};

// Clips that parse must give the format tag and the data chunk's bytes. The rest must be refused:
// a data chunk before "fmt ", no data, a format too short or with no channels, a chunk size past
// the end of the file, a wrong magic, or nothing at all. A data chunk that declares 1000 bytes but
// holds 3 still plays those 3.
TEST(WaveClips, FormatAndSamplesAreFoundOrTheClipIsRefused)
{
    // Tag 1, 2 channels, 44100 Hz, 16 bits: the block is 2 * 16 / 8 = 4 bytes and the byte rate
    // 176400. The body is 16 bytes, even, so the chunk gets no pad byte.
    const std::string pcm = chunk("fmt ", waveFormat(1, 2, 44100, 16));
    const std::string samples(8, '\x11');
    const std::vector<WaveCase> cases = {
        {"pcm", riff(pcm + chunk("data", "abcd")), true, 1, "abcd"},
        {"a chunk of odd length is padded", riff(pcm + chunk("LIST", "odd") + chunk("data", "xy")), true, 1,
         "xy"},
        {"a chunk of its own before the data", riff(pcm + chunk("LIST", "abc") + chunk("data", samples)),
         true, 1, samples},
        {"mpeg layer-3", riff(chunk("fmt ", waveFormat(0x55, 2, 44100, 0)) + chunk("data", "mp3!")), true,
         0x55, "mp3!"},
        {"data cut short plays what is there", riff(pcm + "data" + le(1000, 4) + "abc"), true, 1, "abc"},
        {"data before its format", riff(chunk("data", "abcd") + pcm), false, 0, ""},
        {"no data chunk", riff(pcm), false, 0, ""},
        {"no channels", riff(chunk("fmt ", waveFormat(1, 0, 44100, 16)) + chunk("data", "ab")), false, 0, ""},
        {"format chunk too short", riff(chunk("fmt ", "tiny") + chunk("data", "ab")), false, 0, ""},
        {"a format of two bytes", riff(chunk("fmt ", "\x01\x00"s) + chunk("data", samples)), false, 0, ""},
        {"a chunk longer than the file", riff(pcm + chunk("LIST", "ab", 5000) + chunk("data", "ab")), false,
         0, ""},
        {"a chunk running far past the end", riff(pcm + "LIST" + le(0xFFFFFFF0u, 4) + "x"), false, 0, ""},
        {"not RIFF", "RIFX" + riff(pcm).substr(4), false, 0, ""},
        {"empty", "", false, 0, ""},
        {"header alone", "RIFF\x24\0\0\0WAVEfmt "s, false, 0, ""},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = parseWave(c.bytes);
        // ASSERT ends the whole test at the first case whose outcome differs, so the cases after
        // it are not run.
        ASSERT_EQ(clip.has_value(), c.parsed);
        if (!clip)
            continue;
        EXPECT_EQ(clip->formatTag, c.tag);
        EXPECT_EQ(std::string(clip->samples), c.samples);
        // Every case that parses is built with 2 channels at 44100 Hz, so these hold for all of
        // them.
        EXPECT_EQ(clip->channels, 2);
        EXPECT_EQ(clip->sampleRate, 44100);
    }
}

} // namespace
} // namespace veil::platform::conformance
