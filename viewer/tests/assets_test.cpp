// Every embedded asset of the viewer is there: its own pictures and icon, the clips in
// their formats, and the files it shares with the editor, the same bytes.
#include "editor/assets.h"
#include "viewer/assets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace veil::viewer::test {
namespace {

unsigned le(const std::string& s, std::size_t at, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s.at(at + std::size_t(i)));
    return v;
}

TEST(ViewerAssets, EveryResourceIsEmbeddedAndThePicturesDiffer)
{
    const Assets a = Assets::load();
    for (const AssetEntry& entry : assetTable) {
        SCOPED_TRACE(std::string(entry.resource));
        EXPECT_GT((a.*entry.field).size(), 100u);
    }
    const std::set<std::string> buttons{a.openButton, a.editButton, a.exitButton, a.viewDecrypt,
                                        a.viewView,   a.viewNoData, a.viewBack};
    EXPECT_EQ(buttons.size(), 7u);
    for (const std::string& picture : buttons)
        EXPECT_EQ(picture.substr(0, 3), "\xFF\xD8\xFF"); // JPEG
    const editor::Assets e = editor::Assets::load();
    EXPECT_NE(a.icon, e.icon); // its own icon
    EXPECT_EQ(a.aboutBackground, e.aboutBackground);
    EXPECT_EQ(a.successSound, e.successSound);
    EXPECT_EQ(a.unlockSound, e.unlockSound);
}

// The sizes the editor's icon has: 256, for Explorer's large views, as a PNG inside.
TEST(ViewerAssets, TheIconHoldsSixteenThirtyTwoFortyEightAndTwoFiftySix)
{
    const std::string icon = Assets::load().icon;
    ASSERT_GE(icon.size(), 6u);
    ASSERT_EQ(le(icon, 4, 2), 4u);
    std::set<unsigned> sizes;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const unsigned side = static_cast<unsigned char>(icon.at(entry));
        sizes.insert(side == 0 ? 256 : side);
        const unsigned offset = le(icon, entry + 12, 4);
        ASSERT_LT(offset + 8, icon.size());
        EXPECT_EQ(icon.substr(offset, 8) == "\x89PNG\r\n\x1A\n", side == 0) << side;
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 32, 48, 256}));
}

TEST(ViewerAssets, TheClipsAreStereoWavesOfTheirKind)
{
    const Assets a = Assets::load();
    struct Clip {
        const char* name;
        const std::string* bytes;
        unsigned format; // 1: PCM, 0x55: MPEG layer-3
    };
    const Clip clips[] = {{"warning", &a.warningSound, 1},
                          {"loaded", &a.loadedSound, 1},
                          {"back", &a.backSound, 1},
                          {"denied", &a.deniedSound, 0x55}};
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const std::string& wav = *clip.bytes;
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le(wav, 20, 2), clip.format);
        EXPECT_EQ(le(wav, 22, 2), 2u);     // channels
        EXPECT_EQ(le(wav, 24, 4), 44100u); // samples per second
    }
}

} // namespace
} // namespace veil::viewer::test
