// How the editor's windows look on the Win32 backend: what only the system's glyphs
// and real painting can show (the null backend draws nothing).
#include "editor_harness.h"
#include "platform/runtime/win32/tests/win32_driver.h"
#include "platform/runtime/win32/win32_runtime.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace veil::editor::test {
namespace {

using platform::Win32Window;

// Allocates one wide char more than the reported length so GetWindowTextW has room for its
// terminator, then shrinks to the count it copied. For a 5-character title that means a buffer of
// 6, a copy of 5, and a resize to 5. A failed copy returns 0 and leaves the string empty.
std::wstring textOf(HWND h)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(h, text.data(), int(text.size()))));
    return text;
}

HWND hwndOf(platform::Window& window, std::string_view role)
{
    // The static_cast assumes the window comes from the Win32 backend; controlHwnd then maps the
    // role to that control's native handle.
    return static_cast<Win32Window&>(window).controlHwnd(role);
}

using Look = EditorTest;

TEST_F(Look, TheAboutWindowShowsItsFourLinesWholeInsideItsLabel)
{
    int linesShown = 0;
    int heightNeeded = 0;
    std::vector<int> widths;
    std::wstring title = L"?";
    // The callback runs while the About window is open as a modal. Its results are captured by
    // reference and only checked after selectMenu returns.
    runtime.nextModal([&](UserWindow& about) {
        HWND label = hwndOf(about.window(), role::aboutLabel);
        const std::wstring text = textOf(label);
        HDC dc = GetDC(label);
        // Selects the label's own font so the widths and heights measured below match what the
        // label draws; the old object is put back before the DC is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        // Splits on CRLF, and the `<=` lets a final segment be counted. For "a\r\nb", the first
        // pass measures "a" and moves start to 3, and the second measures "b" and moves start to
        // 5. A text ending in CRLF adds one empty line, and an empty text counts as one line.
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(L"\r\n", start);
            if (end == std::wstring::npos)
                end = text.size();
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.data() + start, int(end - start), &extent);
            widths.push_back(int(extent.cx));
            ++linesShown;
            // Steps over the two characters of the separator; after the last segment this moves
            // start past the end and stops the loop.
            start = end + 2;
        }
        // DT_CALCRECT only measures: the width stays fixed at 240 and DrawTextW writes the wrapped
        // height into bottom, as a multiline edit control would lay it out, with '&' kept literal.
        RECT box{0, 0, 240, 0};
        DrawTextW(dc, text.c_str(), int(text.size()), &box,
                  DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        heightNeeded = int(box.bottom);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        // The title given, which is none: the system shows no program name instead.
        title = textOf(static_cast<Win32Window&>(about.window()).hwnd());
    });
    w->selectMenu(role::aboutMenuItem);
    EXPECT_EQ(linesShown, 4);
    for (const int width : widths)
        EXPECT_LE(width, 240) << "a line wraps";
    EXPECT_LE(heightNeeded, 72) << "the last line is cut off";
    EXPECT_EQ(title, L"");
}

TEST_F(Look, ANoticeIsAFramedBoxWithItsTextInTheMiddle)
{
    load(bare());
    saveInPlace();
    ASSERT_TRUE(noticeShown());
    const platform::conformance::Shot shot =
        platform::conformance::capture(hwndOf(editor->window(), role::noticeLabel));
    ASSERT_EQ(shot.width, 192);
    ASSERT_EQ(shot.height, 66);
    // A border of its own, unlike the inside (a corner no text reaches).
    const std::uint32_t inside = shot.at(6, 58);
    EXPECT_NE(shot.at(0, 58), inside);
    EXPECT_NE(shot.at(6, 65), inside);
    // The top byte of the COLORREF is masked off so only the colour bytes are compared with the
    // captured pixel.
    EXPECT_NE(inside, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) << "the window's own grey: a hole, not a notice";
    // The text in the middle, within a few pixels.
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    // Scans inside a 2-pixel margin and keeps the bounding box of dark pixels, taken as the text.
    for (int y = 2; y < shot.height - 2; ++y)
        for (int x = 2; x < shot.width - 2; ++x) {
            const std::uint32_t p = shot.at(x, y);
            // A pixel is dark when the mean of its channels is below 128; for example 0x404040
            // gives (64+64+64)/3 = 64 and counts.
            if (int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3 < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, left) << "no text in the notice";
    // 96 and 33 are half of the 192 by 66 capture; the middle of the dark box may be off by at
    // most 4 pixels either way.
    EXPECT_LE(std::abs((left + right) / 2 - 96), 4) << left << ".." << right;
    EXPECT_LE(std::abs((top + bottom) / 2 - 33), 4) << top << ".." << bottom;
}

TEST_F(Look, ALockedTextBoxShowsItsTextInItsColourOnTheReadOnlyGrey)
{
    // The colour is picked before the sealed picture is loaded, so the locked box must still draw
    // in it.
    w->pickColor(role::textColorPicker, {200, 30, 40});
    load(sealed("hidden", "pw"));
    HWND box = hwndOf(editor->window(), role::textBox);
    ASSERT_FALSE(IsWindowEnabled(box));
    // Imported into the locked box.
    w->dropText(role::textBox, "IMPORTED WORDS WRITTEN BOLDLY");
    const platform::conformance::Shot shot = platform::conformance::capture(box);
    ASSERT_GT(shot.width, 16);
    ASSERT_GT(shot.height, 16);
    bool coloured = false;
    for (const std::uint32_t p : shot.pixels) {
        const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
        // Any pixel within a channel distance of 40 of the picked colour counts. For example (210,
        // 25, 35) gives 10+5+5 = 20.
        coloured = coloured || std::abs(r - 200) + std::abs(g - 30) + std::abs(b - 40) < 40;
    }
    EXPECT_TRUE(coloured) << "the text is not in the colour picked";
    // Below the one line of text: the grey of a read-only box.
    const COLORREF grey = GetSysColor(COLOR_BTNFACE);
    // Rebuilds the COLORREF as 0xRRGGBB to match the capture's pixel layout. The pixel 4 in from
    // the bottom-left lies below the one line of text.
    EXPECT_EQ(shot.at(4, shot.height - 4),
              std::uint32_t(GetRValue(grey)) << 16 | GetGValue(grey) << 8 | GetBValue(grey));
}

} // namespace
} // namespace veil::editor::test
