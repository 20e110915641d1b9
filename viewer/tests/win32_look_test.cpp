// How the viewer's window looks on the Win32 backend: what only the system's glyphs
// can show.
#include "layout_steps.h"
#include "platform/runtime/win32/win32_runtime.h"
#include "viewer_harness.h"

#include <windows.h>

#include <commctrl.h>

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

// A child window's place in its parent's client area.
platform::Rect placeInParent(HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The child windows themselves, at every step of the layout: inside the system's client
// area, each where its control's place says (the text box with its scroll bar), the
// status bar along the bottom with its parts inside it.
TEST_F(Look, EveryControlOfTheLayoutStaysInsideTheClientArea)
{
    load(plain("over and beside the picture"));
    view();
    auto& window = static_cast<platform::Win32Window&>(viewer->window());
    for (const LayoutStep& step : layoutSteps) {
        SCOPED_TRACE(step.name);
        takeStep(*w, runtime, step);
        RECT client{};
        GetClientRect(window.hwnd(), &client);
        ASSERT_EQ(w->clientSize(), (platform::Size{client.right, client.bottom}));
        for (const FormulaPlace& c : formulaPlaces(step)) {
            SCOPED_TRACE(c.role);
            const platform::Rect shown = placeInParent(window.controlHwnd(c.role));
            EXPECT_EQ(shown, place(c.role));
            EXPECT_LE(shown.left + shown.width, std::max<int>(client.right, shown.left));
            EXPECT_LE(shown.top + shown.height, std::max<int>(client.bottom, shown.top));
        }
        HWND bar = window.controlHwnd(role::statusBar);
        const platform::Rect barShown = placeInParent(bar);
        EXPECT_EQ(barShown.left + barShown.width, client.right);
        EXPECT_EQ(barShown.top + barShown.height, client.bottom);
        int rights[3] = {};
        ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 3, LPARAM(rights)), 3);
        for (const int right : rights)
            EXPECT_LE(right, barShown.width) << "a part ends past the bar";
    }
}

} // namespace
} // namespace veil::viewer::test
