// The rules both programs share: extensions, the size caption, where the guide is
// found, and the about window's table.
#include "common/about.h"
#include "common/rules.h"
#include "platform/files/files.h"
#include "platform/runtime/null/null_runtime.h"
#include "testing/fixtures.h"
#include "testing/stored_paths.h"

#include <gtest/gtest.h>

namespace veil::common::test {
namespace {

struct ExtensionRow {
    std::string path;
    std::string extension;
};

TEST(CommonRules, ExtensionIsThePartAfterTheLastDotAtACharacterStart)
{
    const ExtensionRow rows[] = {
        {"C:\\pics\\a.jpg", "jpg"},
        {"/tmp/archive.tar.bmp", "bmp"},
        {"photo.", ""},
        {"nodot", "nodot"},
        {"/a.dir/file", "dir/file"},
        {"a.jpg\r\nb.jpg\r\n", "jpg\r\n"},
        {"", ""},
        // 图.jpg: a dot behind a two-byte character.
        {"\xCD\xBC.jpg", "jpg"},
    };
    for (const ExtensionRow& row : rows)
        EXPECT_EQ(extensionOf(row.path), row.extension) << row.path;
}

TEST(CommonRules, SizeCaptionUsesTheMultiplicationSign)
{
    EXPECT_EQ(sizeCaption({640, 480}), "640\xA1\xC1"
                                       "480");
    EXPECT_EQ(sizeCaption({0, 0}), "0\xA1\xC1"
                                   "0");
}

struct GuidePlaceRow {
    const char* what;
    bool besideTheProgram;
    bool inTheInstalledShareFolder;
    const char* expectedFolder; // under the scratch folder
};

// The guide's address in `folder` under the scratch folder, as the browser gets it.
std::string guideIn(const veil::testing::ScratchDir& dir, const std::filesystem::path& folder)
{
    const std::filesystem::path file = (dir.path() / folder / "veil-guide.html").make_preferred();
    return platform::fileAddress(veil::testing::storedPathOf(file));
}

// The build tree keeps the guide beside the programs; an install keeps it in
// share/veil beside the programs' bin folder.
TEST(AboutGuide, IsLookedUpBesideTheProgramFirstThenInTheInstalledShareFolder)
{
    const GuidePlaceRow rows[] = {
        {"beside only", true, false, "usr/bin"},
        {"in both: the program's own", true, true, "usr/bin"},
        {"installed only", false, true, "usr/share/veil"},
        {"nowhere: the address beside the program", false, false, "usr/bin"},
    };
    for (const GuidePlaceRow& row : rows) {
        const veil::testing::ScratchDir dir;
        std::filesystem::create_directories(dir / "usr/bin");
        std::filesystem::create_directories(dir / "usr/share/veil");
        if (row.besideTheProgram)
            veil::testing::writeFile(dir / "usr/bin/veil-guide.html", "<html></html>");
        if (row.inTheInstalledShareFolder)
            veil::testing::writeFile(dir / "usr/share/veil/veil-guide.html", "<html></html>");
        platform::NullRuntime runtime;
        runtime.setProgramDirectory(veil::testing::storedPathOf((dir.path() / "usr/bin").make_preferred()));
        EXPECT_EQ(guideAddress(runtime), guideIn(dir, row.expectedFolder)) << row.what;
    }
}

TEST(AboutGuide, AShareFolderBesideAnythingButTheProgramsParentIsNotTaken)
{
    // Only <program folder>/../share/veil: not a share folder inside the program folder.
    const veil::testing::ScratchDir dir;
    std::filesystem::create_directories(dir / "bin/share/veil");
    veil::testing::writeFile(dir / "bin/share/veil/veil-guide.html", "<html></html>");
    platform::NullRuntime runtime;
    runtime.setProgramDirectory(veil::testing::storedPathOf(dir / "bin"));
    EXPECT_EQ(guideAddress(runtime), guideIn(dir, "bin"));
}

TEST(AboutGuide, AProgramInAChineseFolderGivesTheGuidesUtf8Address)
{
    // 图 in the stored code page is U+56FE, E5 9B BE in UTF-8.
    const veil::testing::ScratchDir dir;
    const std::filesystem::path folder = dir.path() / veil::testing::pathOf("\xE5\x9B\xBE");
    std::filesystem::create_directories(folder);
    veil::testing::writeFile(folder / "veil-guide.html", "<html></html>");
    platform::NullRuntime runtime;
    runtime.setProgramDirectory(veil::testing::storedPathOf(folder));
    const std::string address = guideAddress(runtime);
    EXPECT_NE(address.find("/%E5%9B%BE/veil-guide.html"), std::string::npos) << address;
    EXPECT_EQ(address, guideIn(dir, veil::testing::pathOf("\xE5\x9B\xBE")));
}

TEST(AboutWindowTable, PlacedOverThePictureWithATransparentHandCursorLabel)
{
    const platform::WindowSpec design = aboutWindowSpec("icon bytes", "background bytes", "caption");
    EXPECT_EQ(design.role, role::aboutWindow);
    EXPECT_EQ(design.title, "");
    EXPECT_EQ(design.place, (platform::Rect{50, 50, 375, 254}));
    EXPECT_EQ(design.background, "background bytes");
    EXPECT_EQ(design.icon, "icon bytes");
    ASSERT_EQ(design.controls.size(), 1u);
    const platform::ControlSpec& label = design.controls[0];
    EXPECT_EQ(label.role, role::aboutLabel);
    EXPECT_EQ(label.kind, platform::ControlKind::Label);
    EXPECT_EQ(label.place, (platform::Rect{64, 96, 240, 72}));
    EXPECT_TRUE(label.transparent);
    EXPECT_TRUE(label.handCursor);
    EXPECT_EQ(label.text, "caption");
}

} // namespace
} // namespace veil::common::test
