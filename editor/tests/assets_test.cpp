// Every embedded asset is there and decodes: the pictures as pictures of their size,
// the icon with its four sizes, the clips as short PCM WAVE sounds.
#include "editor_harness.h"
#include "platform/runtime/null/null_runtime.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace veil::editor::test {
namespace {

using platform::NullRuntime;

std::uint32_t le(const std::string& s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s.at(at + std::size_t(i)));
    return v;
}

// Decodes a picture the way the windows will: on a canvas of the null backend.
platform::Size decodedSize(const std::string& bytes)
{
    NullRuntime runtime;
    platform::WindowSpec design;
    design.role = "probe";
    platform::ControlSpec canvas;
    canvas.kind = platform::ControlKind::Canvas;
    canvas.role = "canvas";
    canvas.place = {0, 0, 100, 100};
    design.controls.push_back(canvas);
    platform::Window& window = runtime.createWindow(design);
    window.canvas("canvas").setPicture(bytes);
    return window.canvas("canvas").pictureSize();
}

TEST(EditorAssets, EveryResourceIsEmbedded)
{
    const Assets assets = Assets::load();
    for (const AssetEntry& entry : assetTable) {
        SCOPED_TRACE(str(entry.resource));
        EXPECT_GT((assets.*entry.field).size(), 100u);
    }
}

TEST(EditorAssets, ButtonPicturesAndBackgroundDecodeAtTheirPlacesSizes)
{
    const Assets a = Assets::load();
    const std::pair<const std::string*, platform::Size> pictures[] = {
        {&a.saveButton, {80, 30}},   {&a.saveAsButton, {80, 30}}, {&a.clearButton, {80, 30}},
        {&a.exportButton, {56, 30}}, {&a.unlockButton, {48, 24}}, {&a.aboutBackground, {375, 254}},
    };
    for (const auto& [bytes, size] : pictures) {
        ASSERT_GE(bytes->size(), 3u);
        EXPECT_EQ(bytes->substr(0, 3), "\xFF\xD8\xFF"); // JPEG
        EXPECT_EQ(decodedSize(*bytes), size);
    }
    std::set<std::string> distinct;
    for (const auto& [bytes, size] : pictures)
        distinct.insert(*bytes);
    EXPECT_EQ(distinct.size(), std::size(pictures));
}

// 16, 32 and 48 for titles, task bars and menus; 256 for Explorer's large views, kept
// as a PNG inside the file (its width and height bytes read 0) as Windows keeps it.
TEST(EditorAssets, TheIconHoldsSixteenThirtyTwoFortyEightAndTwoFiftySix)
{
    const std::string icon = Assets::load().icon;
    ASSERT_GE(icon.size(), 6u);
    EXPECT_EQ(le(icon, 0, 2), 0u); // reserved
    EXPECT_EQ(le(icon, 2, 2), 1u); // an icon, not a cursor
    ASSERT_EQ(le(icon, 4, 2), 4u);
    std::set<unsigned> sizes;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const unsigned side = static_cast<unsigned char>(icon.at(entry));
        sizes.insert(side == 0 ? 256 : side);
        EXPECT_EQ(le(icon, entry + 6, 2), 32u); // bits a pixel: with alpha
        const std::uint32_t length = le(icon, entry + 8, 4);
        const std::uint32_t offset = le(icon, entry + 12, 4);
        ASSERT_LE(std::uint64_t(offset) + length, icon.size());
        const std::string image = icon.substr(offset, length);
        if (side == 0) {
            EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1A\n");
            // IHDR's width and height, big-endian.
            EXPECT_EQ(image.substr(16, 8), std::string("\0\0\x01\0\0\0\x01\0", 8));
        } else {
            EXPECT_EQ(le(image, 0, 4), 40u); // a bitmap's header
        }
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 32, 48, 256}));
    const platform::Size decoded = decodedSize(icon);
    EXPECT_GT(decoded.width, 0);
    EXPECT_EQ(decoded.width, decoded.height);
}

struct Wave {
    unsigned format = 0;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    std::string data;
};

// Reads a RIFF WAVE clip chunk by chunk; fails the test on any damage.
Wave parseWave(const std::string& clip)
{
    Wave wave;
    EXPECT_EQ(clip.substr(0, 4), "RIFF");
    EXPECT_EQ(clip.substr(8, 4), "WAVE");
    EXPECT_EQ(le(clip, 4, 4) + 8, clip.size());
    std::size_t at = 12;
    while (at + 8 <= clip.size()) {
        const std::string id = clip.substr(at, 4);
        const std::uint32_t size = le(clip, at + 4, 4);
        EXPECT_LE(at + 8 + size, clip.size()) << id;
        if (id == "fmt ") {
            wave.format = le(clip, at + 8, 2);
            wave.channels = le(clip, at + 10, 2);
            wave.rate = le(clip, at + 12, 4);
            wave.bits = le(clip, at + 22, 2);
        } else if (id == "data") {
            wave.data = clip.substr(at + 8, size);
        }
        at += 8 + size + (size & 1);
    }
    return wave;
}

TEST(EditorAssets, SoundClipsAreShortAudiblePcmAndDistinct)
{
    const Assets a = Assets::load();
    const std::pair<const char*, const std::string*> clips[] = {
        {"error", &a.errorSound}, {"success", &a.successSound}, {"failure", &a.failureSound},
        {"clear", &a.clearSound}, {"unlock", &a.unlockSound},
    };
    std::set<std::string> distinct;
    for (const auto& [name, clip] : clips) {
        SCOPED_TRACE(name);
        distinct.insert(*clip);
        const Wave wave = parseWave(*clip);
        EXPECT_EQ(wave.format, 1u); // PCM
        EXPECT_EQ(wave.rate, 44100u);
        EXPECT_EQ(wave.bits, 16u);
        ASSERT_GE(wave.channels, 1u);
        const double seconds = double(wave.data.size()) / (wave.rate * wave.channels * (wave.bits / 8));
        EXPECT_GE(seconds, 0.6);
        EXPECT_LE(seconds, 1.0);
        int peak = 0;
        for (std::size_t i = 0; i + 1 < wave.data.size(); i += 2)
            peak = std::max(peak, std::abs(int(std::int16_t(le(wave.data, i, 2)))));
        EXPECT_GT(peak, 8000) << "too quiet to hear";
        EXPECT_LT(peak, 32767) << "clipped";
    }
    EXPECT_EQ(distinct.size(), std::size(clips));
}

} // namespace
} // namespace veil::editor::test
