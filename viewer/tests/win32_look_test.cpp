// How the viewer's window looks on the Win32 backend: what only the system's glyphs
// can show.
#include "platform/runtime/win32/win32_runtime.h"
#include "viewer_harness.h"

#include <windows.h>

#include <string>

namespace veil::viewer::test {
namespace {

using Look = ViewerTest;

TEST_F(Look, TheWrongPasswordNoticeShowsItsCaptionWholeInItsBoldBox)
{
    load(sealed("secret", "pw"));
    viewWith("wrong");
    HWND label = static_cast<platform::Win32Window&>(viewer->window()).controlHwnd(role::noticeLabel);
    ASSERT_TRUE(IsWindowVisible(label));
    auto* font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    LOGFONTW shape{};
    ASSERT_NE(GetObjectW(font, sizeof shape, &shape), 0);
    EXPECT_GE(shape.lfWeight, FW_BOLD);
    EXPECT_EQ(shape.lfHeight, -19);
    std::wstring caption(std::size_t(GetWindowTextLengthW(label)) + 1, L'\0');
    caption.resize(std::size_t(GetWindowTextW(label, caption.data(), int(caption.size()))));
    ASSERT_FALSE(caption.empty());
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT box{};
    GetClientRect(label, &box);
    // Inside its frame and margin.
    EXPECT_LE(extent.cx, box.right - 10);
    EXPECT_LE(extent.cy, box.bottom - 10);
}

} // namespace
} // namespace veil::viewer::test
