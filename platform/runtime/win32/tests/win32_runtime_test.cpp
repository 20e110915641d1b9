// What only the Win32 backend has to get right: windows at their designed outer size
// with the system's own frame, texts in UTF-16 on the screen, file filters, the real
// message loop with its timers and dialogs, pictures on the canvas, icons, menus and
// the shell's tray.
#include "platform/runtime/picture_wic.h"
#include "platform/runtime/tests/editor_like.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "platform/runtime/win32/tests/win32_driver.h"
#include "platform/runtime/win32/win32_common.h"
#include "platform/runtime/win32/win32_controls.h"
#include "platform/runtime/win32/win32_dialogs.h"
#include "platform/runtime/win32/win32_runtime.h"
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace veil::platform {
namespace {

using conformance::controlSpec;
using conformance::editorLike;
using conformance::menuNode;
using conformance::Win32Driver;
using conformance::windowSpec;

// Texts are stored as code-page bytes. The tests compare this constant against the UTF-16 literal
// written beside it, so the bytes and that literal must stay in step.
const Text encrypt = "\xBC\xD3\xC3\xDC\xA3\xBA"; // 加密：
// Converting this sequence needs code page 54936. The test that uses it skips on systems that lack
// that code page.
const Text grinning = "\x94\x39\xFC\x36";        // U+1F600, four bytes in GB18030

// The downcast holds only because every caller passes a Win32Runtime, either directly or as the
// driver's runtime(). The window is opened before it is returned, so callers always get a window
// that is already shown.
Win32Window& opened(Runtime& rt, const WindowSpec& design)
{
    auto& w = static_cast<Win32Window&>(rt.createWindow(design));
    rt.open(w);
    return w;
}

std::wstring textOf(HWND h)
{
    // The extra slot holds the terminating null that GetWindowTextW writes. Without it, the last
    // character would be cut off.
    std::wstring text(std::size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    // GetWindowTextW returns the count of characters copied, not counting the null. Resizing to
    // that count trims the buffer to the text itself: "ab" gives a buffer of 3, a count of 2 and a
    // result of "ab". On failure the count is 0, so the result is empty.
    text.resize(std::size_t(GetWindowTextW(h, text.data(), int(text.size()))));
    return text;
}

Rect placeInParent(HWND h)
{
    // Zero-initialised, so a failed GetWindowRect yields an all-zero rectangle rather than
    // garbage.
    RECT r{};
    GetWindowRect(h, &r);
    // MapWindowPoints with a count of 2 treats the RECT as its two corner POINTs. Both corners
    // move from screen coordinates into the parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    // Converts to the runtime's Rect form of left, top, width, height.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TEST(Win32WindowFrame, TheTablesOuterSizeIsTheWindowsAndItsFrameTakesItsShare)
{
    Win32Driver driver;
    const WindowSpec design = editorLike();
    Win32Window& w = opened(driver.runtime(), design);
    // editorLike places the window at 50,50 with an outer size of 710 x 479. The outer size
    // includes the system frame, so it must match the design exactly.
    EXPECT_EQ(w.placeOnScreen(), (Rect{50, 50, 710, 479}));
    EXPECT_EQ(w.outerSize(), (Size{710, 479}));
    // The client area is what the system's frame, title bar and menu bar leave.
    const LONG style = GetWindowLongW(w.hwnd(), GWL_STYLE);
    RECT frame{0, 0, 0, 0};
    // TRUE tells AdjustWindowRectEx to count the menu bar. Starting from an empty rectangle, the
    // result's width and height are exactly what the frame, title and menu take.
    AdjustWindowRectEx(&frame, DWORD(style), TRUE, DWORD(GetWindowLongW(w.hwnd(), GWL_EXSTYLE)));
    RECT client{};
    GetClientRect(w.hwnd(), &client);
    // The client width is the outer width minus the frame's horizontal share. If the frame took 16
    // pixels, for example, client.right would be 694.
    EXPECT_EQ(client.right, 710 - (frame.right - frame.left));
    EXPECT_EQ(client.bottom, 479 - (frame.bottom - frame.top));
    // The editor's border is fixed, with a minimise button only.
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    for (const ControlSpec& row : design.controls) {
        // The status bar is skipped here because the system control positions itself. Its own test
        // checks where it lands.
        if (row.kind == ControlKind::StatusBar)
            continue; // keeps to the bottom edge, below
        SCOPED_TRACE(row.role);
        const Rect shown = placeInParent(w.controlHwnd(row.role));
        // Every other control must sit at its designed place, measured in the parent's client
        // coordinates.
        EXPECT_EQ(shown, row.place);
        EXPECT_LE(shown.top + shown.height, client.bottom);
        EXPECT_LE(shown.left + shown.width, client.right);
    }
}

TEST(Win32WindowFrame, ASizableWindowHasTheSizingBorderAndBothButtons)
{
    Win32Driver driver;
    WindowSpec design = editorLike();
    design.resizable = true;
    design.maximizeButton = true;
    Win32Window& w = opened(driver.runtime(), design);
    const LONG style = GetWindowLongW(w.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    // Making the window sizable must not change the designed outer size.
    EXPECT_EQ(w.outerSize(), (Size{710, 479}));
}

TEST(Win32WindowFrame, TheStatusBarKeepsToTheBottomWithEachPaneAsWideAsTheProgramSays)
{
    Win32Driver driver;
    WindowSpec design = editorLike();
    design.resizable = true;
    Win32Window& w = opened(driver.runtime(), design);
    StatusBar& bar = w.statusBar("statusBar");
    bar.addPane(100);
    bar.addPane(520);
    bar.addPane(80);
    bar.setPaneText(1, encrypt);
    // The resize goes through the driver, as a user's drag would, so the runtime's resize handling
    // runs.
    driver.resizeTo(w, 800, 600);
    ASSERT_EQ(w.outerSize(), (Size{800, 600}));
    RECT client{};
    GetClientRect(w.hwnd(), &client);
    const Rect shown = placeInParent(w.controlHwnd("statusBar"));
    // After the resize the bar's bottom edge must meet the client area's bottom, and the bar must
    // span the full client width.
    EXPECT_EQ(shown.top + shown.height, client.bottom);
    EXPECT_EQ(shown.width, client.right);
    int rights[4] = {};
    // SB_GETPARTS fills up to 4 right edges and returns the count of panes. Three panes were
    // added, so it must return 3.
    ASSERT_EQ(SendMessageW(w.controlHwnd("statusBar"), SB_GETPARTS, 4, LPARAM(rights)), 3);
    // Each pane's right edge is the running sum of the widths: 100, then 100 + 520 = 620, then 620
    // + 80 = 700.
    EXPECT_EQ(rights[0], 100);
    EXPECT_EQ(rights[1], 620);
    EXPECT_EQ(rights[2], 700);
    // statusPaneShown reads the wide text the system control displays, so this checks the
    // code-page conversion on screen.
    EXPECT_EQ(win32::statusPaneShown(w.control("statusBar"), 1), L"加密：");
    // The program's place is what it set, whatever the system's control shows.
    EXPECT_EQ(w.control("statusBar").place(), (Rect{0, 409, 704, 20}));
}

TEST(Win32Text, StoredCodePageTextsAreShownInUtf16)
{
    Win32Driver driver;
    Win32Window& w = opened(driver.runtime(), editorLike());
    EXPECT_EQ(textOf(w.hwnd()), L"加密：");
    EXPECT_EQ(textOf(w.controlHwnd("passwordLabel")), L"加密：");
    wchar_t caption[32] = {};
    // Position 0 of the menu bar is the caption of the first top-level menu.
    GetMenuStringW(w.menuBar(), 0, caption, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(caption), L"菜单");
    // Here the item is looked up by the command id the runtime gave its role, not by position.
    GetMenuStringW(w.menuBar(), w.menuItemId("addMenuItem"), caption, 32, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"add");

    // The single byte 80 is the euro sign of the GBK writers that use it; line breaks
    // are CR LF, as the edit control has them.
    EditBox& box = w.editBox("textBox");
    // The CR LF pair passes through unchanged. Only the code-page bytes are widened.
    box.setText("a\x80\r\nb");
    EXPECT_EQ(textOf(w.controlHwnd("textBox")), L"a\u20AC\r\nb");
    // What the user typed comes back as stored bytes.
    SetWindowTextW(w.controlHwnd("textBox"), L"one\r\ntwo\r\n加密");
    // Reading back converts the edit control's UTF-16 text into stored bytes, so text typed in the
    // control round-trips.
    EXPECT_EQ(box.text(), "one\r\ntwo\r\n\xBC\xD3\xC3\xDC");
}

TEST(Win32Text, CharactersOutsideGbkSurviveTheTripToTheScreen)
{
    // GB18030 is the only code page that gives such characters a stored form.
    if (!IsValidCodePage(54936))
        GTEST_SKIP() << "this system lacks code page 54936 (GB18030), as Wine 8 does: characters outside GBK "
                        "have no stored form here";
    Win32Driver driver;
    Win32Window& w = opened(driver.runtime(), editorLike());
    // The four stored bytes must reach the screen as the single surrogate pair for U+1F600.
    w.editBox("textBox").setText("a" + grinning);
    EXPECT_EQ(textOf(w.controlHwnd("textBox")), L"a\U0001F600");
    // Typing goes through the driver as keyboard input, and the bytes read back must equal the
    // bytes typed.
    driver.type(w, "textBox", grinning + "\r\n" + encrypt);
    EXPECT_EQ(w.editBox("textBox").text(), grinning + "\r\n" + encrypt);
}

TEST(Win32Text, EditBoxesAreTheSystemsOwnWithTheirKind)
{
    Win32Driver driver;
    Win32Window& w = opened(driver.runtime(), editorLike());
    const LONG multi = GetWindowLongW(w.controlHwnd("textBox"), GWL_STYLE);
    EXPECT_TRUE(multi & ES_MULTILINE);
    EXPECT_TRUE(multi & WS_VSCROLL);
    const LONG masked = GetWindowLongW(w.controlHwnd("passwordBox"), GWL_STYLE);
    EXPECT_TRUE(masked & ES_PASSWORD);
    EXPECT_FALSE(masked & ES_MULTILINE);
    // A text longer than an edit control takes by default (32767 characters), in lines
    // (Wine's control takes minutes to break one line that long).
    Text longText;
    // 500 lines of 78 characters plus CR LF make 500 x 80 = 40000 characters, above the default
    // 32767.
    for (int line = 0; line < 500; ++line)
        longText += Text(78, 'x') + "\r\n";
    w.editBox("textBox").setText(longText);
    // All 40000 characters must be in the control, so setText has to lift the edit control's
    // default limit.
    EXPECT_EQ(GetWindowTextLengthW(w.controlHwnd("textBox")), 40000);
    // Typing adds one character, for 40001 in all, and all of them must be read back.
    driver.type(w, "textBox", longText + "y");
    EXPECT_EQ(w.editBox("textBox").text(), longText + "y");
}

// One conversion case: a stored-text filter made of label|pattern pairs, and the wide,
// double-null-terminated list the file dialogs expect.
struct FilterCase {
    Text filter;
    std::wstring expected;
};

TEST(Win32Dialogs, FiltersBecomeTheListTheFileDialogsTake)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded nulls, because a std::wstring built from a plain pointer
    // would stop at the first one. In a well-formed list, each label and pattern ends in a null
    // and one more null ends the list. A text without a pattern, a text with an empty pattern, and
    // an empty text all give an empty string.
    const std::vector<FilterCase> cases = {
        {"*.jpg|*.jpg", L"*.jpg\0*.jpg\0\0"s},
        {"*.jpg|*.jpg|*.bmp|*.bmp|*.ico|*.ico", L"*.jpg\0*.jpg\0*.bmp\0*.bmp\0*.ico\0*.ico\0\0"s},
        {"Pictures|*.jpg;*.bmp", L"Pictures\0*.jpg;*.bmp\0\0"s},
        {"\xCD\xBC\xC6\xAC|*.jpg", L"图片\0*.jpg\0\0"s},
        {"no pattern", L""s},
        {"text|", L""s},
        {"", L""s},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(win32::fileDialogFilter(c.filter), c.expected);
    }
}

TEST(Win32Dialogs, FileDialogsStartInTheUsersPicturesNeverInTheProgramsFolder)
{
    // A bare runtime is enough, since no window or scripted user is involved.
    Win32Runtime rt;
    const Text folder = rt.dialogFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(win32::toWide(folder))));
    // The starting folder must never be the program's own folder. Setting a folder replaces it
    // exactly as given.
    EXPECT_NE(folder, rt.programDirectory());
    rt.setDialogFolder("C:\\pictures");
    EXPECT_EQ(rt.dialogFolder(), "C:\\pictures");
}

// --- The real message loop ----------------------------------------------------------

Window* safetyNet = nullptr;

// A thread timer with a null window, started once as a safety net. It kills itself first, so it
// cannot fire a second time.
void CALLBACK endTheTest(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    // It destroys the window only if the test left it alive, which is what lets run() return
    // instead of hanging.
    if (safetyNet != nullptr && !static_cast<Win32Window*>(safetyNet)->destroyed())
        safetyNet->destroy();
}

TEST(Win32Loop, RunEndsWhenATimerHandlerDestroysTheMainWindow)
{
    Win32Runtime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "closeTimer"));
    Window& w = rt.createWindow(design);
    int ticks = 0;
    // Starts true, so the test fails unless the handler overwrote it. Destruction requested inside
    // a handler must be deferred until the handler returns.
    bool destroyedInHandler = true;
    w.timer("closeTimer").onTick([&] {
        ++ticks;
        w.destroy();
        destroyedInHandler = static_cast<Win32Window&>(w).destroyed();
    });
    int willDestroy = 0;
    w.onWillDestroy([&] { ++willDestroy; });
    rt.open(w);
    // The period is set after open, so the first tick comes from the real message loop inside
    // run().
    w.timer("closeTimer").setPeriod(10);
    // A safety net: the test fails rather than hanging if run() never returns.
    safetyNet = &w;
    // Ten seconds is far longer than the 10 ms tick, so this timer fires only if run() fails to
    // end on its own.
    const UINT_PTR net = SetTimer(nullptr, 0, 10000, endTheTest);
    EXPECT_EQ(rt.run(w), 0);
    KillTimer(nullptr, net);
    safetyNet = nullptr;
    // Exactly one tick shows the timer was stopped once the window was destroyed.
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(destroyedInHandler);
    EXPECT_EQ(willDestroy, 1);
    EXPECT_FALSE(w.visible());
    EXPECT_FALSE(IsWindowVisible(static_cast<Win32Window&>(w).hwnd()));
}

// The visible dialogs (#32770) of this thread: message boxes, the file, color and
// password dialogs.
std::vector<HWND> dialogsOfThisThread()
{
    // EnumThreadWindows visits only this thread's top-level windows. Each dialog the runtime shows
    // is one of them.
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM list) -> BOOL {
            wchar_t name[16] = {};
            // A 16-character buffer holds "#32770" and its null. Longer class names are truncated
            // and cannot match.
            GetClassNameW(h, name, 16);
            if (IsWindowVisible(h) && std::wcscmp(name, L"#32770") == 0)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
            // Returning TRUE continues the enumeration, so every visible dialog is collected.
            return TRUE;
        },
        LPARAM(&found));
    return found;
}

// The words a dialog shows the user: its title, its labels' and its buttons' texts.
std::vector<std::wstring> wordsOn(HWND dialog)
{
    // The title goes in first, so words[0] is always the dialog's title.
    std::vector<std::wstring> words{textOf(dialog)};
    // EnumChildWindows also visits the children of children, so labels inside group boxes are
    // found too.
    EnumChildWindows(
        dialog,
        [](HWND h, LPARAM list) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(h, name, 16);
            // Class names are compared without regard to case, so both spellings of Static and
            // Button count.
            const bool word = _wcsicmp(name, L"Static") == 0 || _wcsicmp(name, L"Button") == 0;
            if (word && IsWindowVisible(h)) {
                const std::wstring text = textOf(h);
                // Controls with no text, such as empty frames, add no words.
                if (!text.empty())
                    reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(text);
            }
            return TRUE;
        },
        LPARAM(&words));
    return words;
}

void pressButton(HWND dialog, int id)
{
    // Posting rather than sending lets this return at once. The click is then handled by the
    // dialog's own loop. The control's handle goes in lParam, as it does with a real click.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// The user's turn in a modal dialog a test opened with no script: once it is on the
// screen, from inside its own loop.
std::function<void(HWND)> userTurn;
bool turnTaken = false;

// A thread timer is dispatched by whichever message loop this thread is running. A modal dialog's
// own loop therefore calls this while the dialog is up.
void CALLBACK lookForDialog(HWND, UINT, UINT_PTR, DWORD)
{
    const auto dialogs = dialogsOfThisThread();
    // No dialog is on screen yet, so it waits for the next 50 ms tick.
    if (dialogs.empty())
        return;
    // The first dialog found gets the scripted turn, exactly once.
    if (!turnTaken) {
        turnTaken = true;
        userTurn(dialogs.front());
        return;
    }
    // Still there after the user's turn: the way out every dialog has.
    for (HWND h : dialogs)
        pressButton(h, GetDlgItem(h, IDNO) != nullptr ? IDNO : IDCANCEL);
}

// show must run a message loop, as a modal dialog does. Otherwise the poll timer never fires and
// no turn is taken.
void withRealDialog(const std::function<void()>& show, std::function<void(HWND)> turn)
{
    userTurn = std::move(turn);
    turnTaken = false;
    // The poll is started before show, because show does not return until the dialog has gone.
    const UINT_PTR poll = SetTimer(nullptr, 0, 50, lookForDialog);
    show();
    // The poll is killed after show returns, so it cannot act on a later test's dialogs.
    KillTimer(nullptr, poll);
    EXPECT_TRUE(turnTaken) << "no dialog was shown";
}

TEST(Win32Loop, AHandlerThatThrowsShowsARealMessageBoxAndTheLoopGoesOn)
{
    Win32Runtime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "failTimer"));
    Window& w = rt.createWindow(design);
    int ticks = 0;
    w.timer("failTimer").onTick([&] {
        // Only the first tick throws. The runtime must catch the throw and show a message box, and
        // the second tick then ends the run.
        if (++ticks == 1)
            throw std::runtime_error("handler failed");
        w.destroy();
    });
    rt.open(w);
    w.timer("failTimer").setPeriod(5);
    std::vector<std::wstring> words;
    HWND boxOwner = nullptr;
    // The message box appears from inside run(). The turn records its words and owner, then
    // answers OK.
    withRealDialog([&] { rt.run(w); },
                   [&](HWND box) {
                       words = wordsOn(box);
                       boxOwner = GetWindow(box, GW_OWNER);
                       pressButton(box, IDOK);
                   });
    // The box must be owned by the main window, so it stays above it.
    EXPECT_EQ(boxOwner, static_cast<Win32Window&>(w).hwnd());
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], L"加密："); // titled like the main window
    EXPECT_NE(std::find(words.begin(), words.end(), L"操作未能完成：程序内部出错。"), words.end());
    // At least two ticks show that the loop kept dispatching after the handler threw.
    EXPECT_GE(ticks, 2);
}

TEST(Win32Loop, AModalWindowKeepsItsOwnerDisabledAndRunsItsOwnLoopUntilDestroyed)
{
    Win32Runtime rt;
    Win32Window& owner = opened(rt, editorLike());
    // A separate window design with an empty title, shown as a modal window over the editor.
    WindowSpec about = windowSpec("aboutWindow", "", {50, 50, 375, 254});
    about.background = veil::testing::tinyJpeg(375, 254);
    about.minimizeButton = false;
    about.controls.push_back(controlSpec(ControlKind::Timer, "closeTimer"));
    bool ownerTookInput = true;
    HWND ownerOfModal = nullptr;
    rt.showModal(owner, about, [&](Window& w) {
        // The timer starts once the modal window exists, so its tick comes from the modal window's
        // own loop.
        w.onCreated([&w] { w.timer("closeTimer").setPeriod(10); });
        w.timer("closeTimer").onTick([&] {
            // Captured while the modal window is up. The owner must be disabled at that moment.
            ownerTookInput = IsWindowEnabled(owner.hwnd()) != FALSE;
            ownerOfModal = GetWindow(static_cast<Win32Window&>(w).hwnd(), GW_OWNER);
            w.destroy();
        });
    });
    EXPECT_FALSE(ownerTookInput);
    EXPECT_EQ(ownerOfModal, owner.hwnd());
    // Once showModal has returned, the owner is enabled again.
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    // The modal window is freed on return, so looking it up by name throws.
    EXPECT_THROW(conformance::windowNamed(rt, "aboutWindow"), std::logic_error); // freed
    EXPECT_FALSE(owner.destroyed());
}

TEST(Win32Loop, EscapeClosesAModalWindowAsItClosesADialog)
{
    Win32Runtime rt;
    Win32Window& owner = opened(rt, editorLike());
    WindowSpec about = windowSpec("aboutWindow", "", {50, 50, 375, 254});
    about.controls.push_back(controlSpec(ControlKind::Timer, "keyTimer"));
    int willDestroy = 0;
    rt.showModal(owner, about, [&](Window& w) {
        w.onCreated([&w] { w.timer("keyTimer").setPeriod(10); });
        w.timer("keyTimer").onTick([&w] {
            // The timer is stopped first, so Escape is posted only once.
            w.timer("keyTimer").setPeriod(0);
            // The key the user presses, as the system queues it.
            PostMessageW(static_cast<Win32Window&>(w).hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
        });
        w.onWillDestroy([&] { ++willDestroy; });
    });
    // One destroy shows that Escape closed the window and that showModal returned.
    EXPECT_EQ(willDestroy, 1);
}

TEST(Win32Loop, ATickOnItsWayWhenTheTimerStoppedIsDropped)
{
    Win32Runtime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "noticeTimer"));
    Win32Window& w = opened(rt, design);
    Timer& timer = w.timer("noticeTimer");
    int ticks = 0;
    timer.onTick([&] { ++ticks; });
    const auto tickOnItsWay = [&] {
        // Posts a WM_TIMER carrying the runtime's id for this control, as if the system had
        // already queued a tick.
        PostMessageW(w.hwnd(), WM_TIMER, win32::timerId(w.control("noticeTimer")), 0);
    };
    // KillTimer leaves a WM_TIMER already queued where it is.
    timer.setPeriod(60000);
    tickOnItsWay();
    // The timer is stopped while a tick is still queued. The runtime must drop that tick.
    timer.setPeriod(0);
    conformance::pumpMessages();
    EXPECT_EQ(ticks, 0);
    // After a restart, a queued tick is handled again, once.
    timer.setPeriod(60000);
    tickOnItsWay();
    conformance::pumpMessages();
    EXPECT_EQ(ticks, 1);
}

// The window manager's close request arrives while the system's own menu loop tracks
// the window's menu bar: the user opened a menu, or only highlighted its title.
struct MenuLoopCase {
    std::string name;
    std::vector<WORD> keys; // what the user pressed, through the system's input
};

// Shared between the timer callbacks and the test, because thread timer callbacks get no context
// of their own.
struct MenuLoopWatch {
    HWND window = nullptr;
    bool inMenuLoop = false; // when the close request came
    bool stuck = false;      // the run had to be ended from outside
};
MenuLoopWatch* menuLoopWatch = nullptr;

bool inMenuLoop()
{
    // Zero-initialised, with cbSize set below. GetGUIThreadInfo needs that size, and a failed call
    // counts as not in the menu loop.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    return GetGUIThreadInfo(GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMENUMODE) != 0;
}

// Runs once, 400 ms after the keys. It records whether the window is in the menu loop, then asks
// it to close.
void CALLBACK askToClose(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    menuLoopWatch->inMenuLoop = inMenuLoop();
    // As Wine hands on the window manager's WM_DELETE_WINDOW.
    PostMessageW(menuLoopWatch->window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The safety net: it runs only if the run did not end first. It marks the case stuck and forces
// the menu loop to end.
void CALLBACK endTheMenuLoop(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    menuLoopWatch->stuck = true;
    EndMenu();
    PostMessageW(menuLoopWatch->window, WM_CANCELMODE, 0, 0);
}

// SendInput goes through the system's input queue, so the keys reach the foreground window just as
// a user's would.
void pressKeys(const std::vector<WORD>& keys)
{
    for (WORD key : keys) {
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = key;
        // Each key is a down followed by an up in the same batch, so no key is left held.
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
    }
}

TEST(Win32Loop, ACloseRequestWhileTheMenuBarIsTrackedEndsTheRunAtOnce)
{
    // F10 highlights the menu bar, Down opens the first menu, and Escape closes that menu while
    // leaving its title highlighted.
    const std::vector<MenuLoopCase> cases = {
        {"a menu's title highlighted", {VK_F10}},
        {"a menu open", {VK_F10, VK_DOWN}},
        {"a menu opened, then closed with Escape, its title left highlighted", {VK_F10, VK_DOWN, VK_ESCAPE}},
    };
    for (const MenuLoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh runtime and window, so no state carries over between cases.
        Win32Runtime rt;
        Win32Window& w = opened(rt, editorLike());
        int willDestroy = 0;
        w.onWillDestroy([&] { ++willDestroy; });
        MenuLoopWatch watch{w.hwnd()};
        menuLoopWatch = &watch;
        // The window must be in the foreground, or SendInput's keys go elsewhere.
        SetForegroundWindow(w.hwnd());
        pressKeys(c.keys);
        // Asked once the keys have taken the window into the menu loop.
        const UINT_PTR ask = SetTimer(nullptr, 0, 400, askToClose);
        const UINT_PTR net = SetTimer(nullptr, 0, 6000, endTheMenuLoop);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(rt.run(w), 0);
        const auto took = std::chrono::steady_clock::now() - start;
        KillTimer(nullptr, ask);
        KillTimer(nullptr, net);
        menuLoopWatch = nullptr;
        EXPECT_TRUE(watch.inMenuLoop) << "the keys did not take the window into the menu loop";
        EXPECT_FALSE(watch.stuck) << "the run went on in the menu loop after the window was gone";
        // Two seconds is well under the 6 s net, so the close ended the run, not the net.
        EXPECT_LT(took, std::chrono::milliseconds(2000));
        EXPECT_EQ(willDestroy, 1);
        EXPECT_FALSE(IsWindowVisible(w.hwnd()));
        // After the run, the thread must have left the menu loop.
        EXPECT_FALSE(inMenuLoop());
    }
}

TEST(Win32Loop, TabMovesTheKeyboardInTheTablesOrderButATextBoxOfLinesTakesIt)
{
    Win32Runtime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "keyTimer"));
    // The window is created but not yet opened, so the timer handler is in place before the loop
    // starts.
    Win32Window& w = static_cast<Win32Window&>(rt.createWindow(design));
    std::vector<HWND> focused;
    std::vector<HWND> order;
    int step = 0;
    w.timer("keyTimer").onTick([&] {
        focused.push_back(GetFocus());
        // The keys the user presses, as the system queues them for the control that has
        // the keyboard.
        if (++step <= 3) {
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
            return;
        }
        // From nothing, the first stop is the text box, and the password box follows it. From the
        // password box, the order wraps back to the text box. Going backwards from the text box
        // also wraps, to the password box.
        order = {w.nextTabStop(nullptr, false), w.nextTabStop(w.controlHwnd("textBox"), false),
                 w.nextTabStop(w.controlHwnd("passwordBox"), false),
                 w.nextTabStop(w.controlHwnd("textBox"), true)};
        w.destroy();
    });
    rt.open(w);
    w.timer("keyTimer").setPeriod(20);
    rt.run(w);
    // The text box first, the password box next; the text box of lines keeps its Tab.
    const std::vector<HWND> expected = {w.controlHwnd("textBox"), w.controlHwnd("textBox"),
                                        w.controlHwnd("textBox"), w.controlHwnd("textBox")};
    EXPECT_EQ(focused, expected);
    HWND text = w.controlHwnd("textBox");
    HWND password = w.controlHwnd("passwordBox");
    EXPECT_EQ(order, (std::vector<HWND>{text, password, text, password}));
}

TEST(Win32Loop, TabLeavesAOneLineBox)
{
    Win32Runtime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "keyTimer"));
    Win32Window& w = static_cast<Win32Window&>(rt.createWindow(design));
    std::vector<HWND> focused;
    int step = 0;
    w.timer("keyTimer").onTick([&] {
        // The first tick moves the keyboard into the one-line password box before recording.
        if (step == 0)
            SetFocus(w.controlHwnd("passwordBox"));
        focused.push_back(GetFocus());
        // One Tab is posted, then the second tick records where focus went and destroys the
        // window.
        if (++step <= 1)
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
        else
            w.destroy();
    });
    rt.open(w);
    w.timer("keyTimer").setPeriod(20);
    rt.run(w);
    EXPECT_EQ(focused, (std::vector<HWND>{w.controlHwnd("passwordBox"), w.controlHwnd("textBox")}));
}

// --- Painting -----------------------------------------------------------------------

constexpr std::uint32_t white = 0xFFFFFF;

TEST(Win32Canvas, APictureIsShownFittedAndCentred)
{
    Win32Driver driver;
    Win32Window& w = opened(driver.runtime(), editorLike());
    // 656 x 200, twice the canvas's width: shown 328 x 100, in the middle.
    w.canvas("pictureCanvas").setPicture(veil::testing::tinyJpeg(656, 200));
    const conformance::Shot shot = conformance::capture(w.controlHwnd("pictureCanvas"));
    ASSERT_EQ(shot.width, 328);
    ASSERT_EQ(shot.height, 399);
    // Row 20 lies above row 149 and row 380 lies below row 248, so both must show the white
    // background.
    EXPECT_EQ(shot.at(164, 20), white);  // above the picture
    EXPECT_EQ(shot.at(164, 380), white); // below it
    EXPECT_NE(shot.at(164, 199), white); // the picture
    EXPECT_NE(shot.at(2, 199), white);   // it spans the width
    // pictureSize reports the stored picture's size, not the scaled size shown.
    EXPECT_EQ(w.canvas("pictureCanvas").pictureSize(), (Size{656, 200}));
}

TEST(Win32Canvas, DrawnTextsArePaintedOverThePicture)
{
    Win32Driver driver;
    Win32Window& w = opened(driver.runtime(), editorLike());
    Canvas& canvas = w.canvas("pictureCanvas");
    // Captured before drawing, so only pixels the text changed are counted.
    const conformance::Shot before = conformance::capture(w.controlHwnd("pictureCanvas"));
    canvas.drawText(134, 199, "\xBD\xAB\xCD\xBC"); // 将图
    const conformance::Shot after = conformance::capture(w.controlHwnd("pictureCanvas"));
    int inked = 0;
    // Scans a 30 x 16 box from the text's origin, counting pixels that were white before and are
    // not white after.
    for (int y = 199; y < 199 + 16; ++y)
        for (int x = 134; x < 134 + 30; ++x)
            inked += after.at(x, y) != white && before.at(x, y) == white;
    EXPECT_GT(inked, 10) << "no glyphs where the text was drawn";
}

struct OrientationCase {
    int orientation;
    // Which corner of the stored picture each corner shown comes from: top left, top
    // right, bottom left, bottom right (0 to 3 in that order).
    std::array<int, 4> from;
};

TEST(Win32Pictures, APhotosOrientationTurnsOrMirrorsItAsShown)
{
    // 24 x 16: three blocks by two, whose corners have four shades of their own.
    const std::string upright = veil::testing::tinyJpeg(24, 16);
    // Decoded without any orientation tag, as the reference for the corners.
    const picture::Pixels stored = picture::decodePixels(upright);
    ASSERT_EQ(stored.width, 24);
    ASSERT_EQ(stored.height, 16);
    // Each corner is sampled two pixels in from both edges.
    const auto corners = [](const picture::Pixels& p) {
        const auto at = [&](int x, int y) {
            return p.bgra[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
        };
        return std::array<std::uint32_t, 4>{at(2, 2), at(p.width - 3, 2), at(2, p.height - 3),
                                            at(p.width - 3, p.height - 3)};
    };
    const auto original = corners(stored);
    // The four corners must all differ, or a swap or mirror could go unnoticed.
    ASSERT_EQ(std::set<std::uint32_t>(original.begin(), original.end()).size(), 4u);
    // Orientation 1 leaves the picture as stored. Orientation 2 mirrors it left to right, so the
    // top left shown comes from the stored top right (1). Orientation 3 turns it half round, so
    // the top left comes from the stored bottom right (3).
    const std::vector<OrientationCase> cases = {
        {1, {0, 1, 2, 3}}, {2, {1, 0, 3, 2}}, {3, {3, 2, 1, 0}}, {4, {2, 3, 0, 1}},
        {5, {0, 2, 1, 3}}, {6, {2, 0, 3, 1}}, {7, {3, 1, 2, 0}}, {8, {1, 3, 0, 2}},
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string photo = veil::testing::withExifOrientation(upright, c.orientation);
        // Orientations 5 to 8 swap width and height, so 24 x 16 is shown as 16 x 24.
        const bool turned = c.orientation >= 5;
        // probe reports the size as shown, without decoding any pixels.
        EXPECT_EQ(picture::probe(photo), (turned ? Size{16, 24} : Size{24, 16}));
        const picture::Pixels shown = picture::decodePixels(photo);
        ASSERT_EQ(shown.width, turned ? 16 : 24);
        ASSERT_EQ(shown.height, turned ? 24 : 16);
        const auto seen = corners(shown);
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(seen[std::size_t(corner)], original[std::size_t(c.from[std::size_t(corner)])])
                << corner;
        // At a size as shown, too: the scale comes before the turn.
        const picture::Pixels small = picture::decodePixels(photo, turned ? Size{8, 12} : Size{12, 8});
        EXPECT_EQ(small.width, turned ? 8 : 12);
        EXPECT_EQ(small.height, turned ? 12 : 8);
    }
}

TEST(Win32Labels, ANoticeIsAFramedBoxWithItsTextInTheMiddle)
{
    Win32Driver driver;
    WindowSpec design = editorLike();
    ControlSpec notice = controlSpec(ControlKind::Label, "noticeLabel", {408, 198, 192, 66});
    notice.centred = true;
    notice.framed = true;
    notice.text = "\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6"; // 保存成功
    design.controls.push_back(notice);
    Win32Window& w = opened(driver.runtime(), design);
    const conformance::Shot shot = conformance::capture(w.controlHwnd("noticeLabel"));
    ASSERT_EQ(shot.width, 192);
    ASSERT_EQ(shot.height, 66);
    // A border of its own, unlike the inside (a corner no text reaches).
    const std::uint32_t inside = shot.at(6, 58);
    // Column 0 and row 65 are the notice's outer edges, and each must differ from the inside.
    EXPECT_NE(shot.at(0, 58), inside);
    EXPECT_NE(shot.at(6, 65), inside);
    // An inside of COLOR_BTNFACE would mean the label painted nothing of its own.
    EXPECT_NE(inside, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) << "the window's own grey: a hole, not a notice";
    // The text in the middle, within a few pixels.
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    // Finds the bounding box of every dark pixel, meaning an average channel below 128. It skips a
    // two-pixel border so the frame is not counted.
    for (int y = 2; y < shot.height - 2; ++y)
        for (int x = 2; x < shot.width - 2; ++x) {
            const std::uint32_t p = shot.at(x, y);
            const int grey = int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            if (grey < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, left) << "no text in the notice";
    // The centre of the text must lie within 4 pixels of 96 and 33, which are half of 192 and half
    // of 66.
    EXPECT_LE(std::abs((left + right) / 2 - 96), 4) << left << ".." << right;
    EXPECT_LE(std::abs((top + bottom) / 2 - 33), 4) << top << ".." << bottom;
}

TEST(Win32Painting, AControlMovedWhenTheWindowGrowsIsPaintedWhereItLands)
{
    Win32Driver driver;
    WindowSpec design = editorLike();
    design.resizable = true;
    design.maximizeButton = true;
    ControlSpec button = controlSpec(ControlKind::PictureButton, "openButton", {146, 360, 80, 32});
    button.picture = veil::testing::tinyJpeg(80, 32);
    design.controls.push_back(button);
    Win32Window& w = opened(driver.runtime(), design);
    // As the viewer keeps its buttons above the bottom edge.
    w.onResized([&] { w.control("openButton").move(w.outerSize().width / 2, w.outerSize().height - 121); });
    driver.maximise(w);
    ASSERT_EQ(w.positionState(), PositionState::Maximised);
    // UpdateWindow forces the pending paint now, and the pump then lets the moved controls paint.
    UpdateWindow(w.hwnd());
    conformance::pumpMessages();
    // What the screen shows in the middle of the button's new place: its picture, not
    // the window's grey.
    RECT at{};
    GetWindowRect(w.controlHwnd("openButton"), &at);
    // Reading from the screen's DC checks what is actually shown there, not just what the control
    // would paint.
    HDC screen = GetDC(nullptr);
    int picture = 0;
    // Samples every fourth pixel along the button's middle row, inset by 4 pixels from each side.
    for (int x = at.left + 4; x < at.right - 4; x += 4)
        picture += (GetPixel(screen, x, (at.top + at.bottom) / 2) & 0xFFFFFF) !=
                   (GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    ReleaseDC(nullptr, screen);
    EXPECT_GT(picture, 10) << "the button was not painted at " << at.left << "," << at.top;
}

TEST(Win32Icons, TheWindowCarriesTheIconsOwnImagesAtTheSystemsTwoSizes)
{
    Win32Driver driver;
    WindowSpec design = editorLike();
    // An icon file with three images, of which the window should pick those matching the system's
    // two sizes.
    design.icon = veil::testing::multiSizeIco({16, 32, 48});
    EXPECT_EQ(win32::iconImageCount(design.icon), 3);
    Win32Window& w = opened(driver.runtime(), design);
    // GetIconInfo creates bitmaps the caller must delete. The side is taken from the colour
    // bitmap, or from the mask when there is none. A null icon or a failed call gives 0.
    const auto sideOf = [](HICON icon) {
        ICONINFO info{};
        if (icon == nullptr || !GetIconInfo(icon, &info))
            return 0;
        BITMAP bitmap{};
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return int(bitmap.bmWidth);
    };
    // The large icon must match SM_CXICON and the small one SM_CXSMICON.
    EXPECT_EQ(sideOf(reinterpret_cast<HICON>(SendMessageW(w.hwnd(), WM_GETICON, ICON_BIG, 0))),
              GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(sideOf(reinterpret_cast<HICON>(SendMessageW(w.hwnd(), WM_GETICON, ICON_SMALL, 0))),
              GetSystemMetrics(SM_CXSMICON));
}

// --- Menus and the tray ---------------------------------------------------------------

TEST(Win32Menus, APopupMenuIsTheSystemsOwnOnTheScreenAndCarriesItsCheckMarks)
{
    Win32Driver driver;
    Win32Window& w = opened(driver.runtime(), editorLike());
    w.menuItem("showMenuItem").setChecked(true);
    // Through the driver, the scripted user notes whether the system showed this menu when its
    // turn came.
    w.popupMenu("trayMenu");
    EXPECT_TRUE(driver.popupMenuWasOnScreen());
    EXPECT_EQ(w.poppedUpMenu(), "trayMenu");
    HMENU menu = w.popupMenuHandle("trayMenu");
    // The check marks are read from the system's own menu handle, not from the runtime's state.
    EXPECT_TRUE(GetMenuState(menu, w.menuItemId("showMenuItem"), MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, w.menuItemId("exitMenuItem"), MF_BYCOMMAND) & MF_CHECKED);
    // Unchecking the item afterwards must update the same handle.
    w.menuItem("showMenuItem").setChecked(false);
    EXPECT_FALSE(GetMenuState(menu, w.menuItemId("showMenuItem"), MF_BYCOMMAND) & MF_CHECKED);
}

TEST(Win32Tray, TheIconIsTheShellsWhileItIsShown)
{
    Win32Driver driver;
    Win32Runtime& rt = driver.win32();
    if (!rt.trayAvailable())
        GTEST_SKIP() << "the shell here has no notification area";
    WindowSpec design = editorLike();
    design.icon = veil::testing::multiSizeIco({16, 32});
    Win32Window& w = opened(rt, design);
    // The shell finds an icon by window and uID. NIM_MODIFY succeeds only while it holds an icon
    // with that window and uID 1.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = w.hwnd();
    data.uID = 1;
    // Only the tip is touched, so the probe changes nothing else about the icon.
    data.uFlags = NIF_TIP;
    // The shell changes only an icon it holds.
    rt.setTrayIcon(w, design.icon, "Veilpic");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    // An empty icon removes it from the shell, after which NIM_MODIFY must fail.
    rt.setTrayIcon(w, Bytes(), Text());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
    // Without a task bar there is no tray, and nothing is added to it.
    rt.setTrayAbsent(true);
    EXPECT_FALSE(rt.trayAvailable());
    rt.setTrayIcon(w, design.icon, "Veilpic");
    EXPECT_EQ(rt.tray().owner, nullptr);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
}

// --- The system's dialogs -------------------------------------------------------------

TEST(Win32Dialogs, ThePasswordDialogMasksWhatIsTypedAndGivesItBackOnOk)
{
    Win32Runtime rt;
    Win32Window& w = opened(rt, editorLike());
    // Away from the screen's middle, where the template alone would put the dialog.
    SetWindowPos(w.hwnd(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    bool masked = false;
    std::vector<std::wstring> words;
    std::optional<Text> typed;
    RECT owner{}, shown{};
    GetWindowRect(w.hwnd(), &owner);
    withRealDialog([&] { typed = rt.passwordDialog(w, "\xC7\xEB\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB", encrypt); },
                   [&](HWND dialog) {
                       GetWindowRect(dialog, &shown);
                       words = wordsOn(dialog);
                       // The runtime's id for the dialog's edit box. The turn types into it
                       // directly.
                       HWND edit = GetDlgItem(dialog, win32::passwordEditId);
                       masked = (GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD) != 0;
                       SetWindowTextW(edit, L"秘密 pw");
                       pressButton(dialog, IDOK);
                   });
    EXPECT_TRUE(masked);
    // The dialog's centre must lie within a pixel of the owner's centre, on both axes.
    EXPECT_NEAR((shown.left + shown.right) / 2, (owner.left + owner.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
    // The wide text typed must come back converted to stored bytes.
    EXPECT_EQ(typed, "\xC3\xD8\xC3\xDC pw");
    // The title comes first, then the prompt, then the two buttons' texts, in the order they were
    // enumerated.
    EXPECT_EQ(words, (std::vector<std::wstring>{L"加密：", L"请输入密码", L"确定", L"取消"}));

    // Cancel must give no value even though text was typed.
    withRealDialog([&] { typed = rt.passwordDialog(w, "p", "t"); },
                   [&](HWND dialog) {
                       SetWindowTextW(GetDlgItem(dialog, win32::passwordEditId), L"lost");
                       pressButton(dialog, IDCANCEL);
                   });
    EXPECT_EQ(typed, std::nullopt);
}

TEST(Win32Dialogs, TheSystemsDialogsSpeakChinese)
{
    Win32Runtime rt;
    WindowSpec design = editorLike();
    // A colour picker is added, because clicking it is the only way to open the colour dialog.
    design.controls.push_back(controlSpec(ControlKind::ColorPicker, "textColorPicker", {655, 8, 40, 16}));
    Win32Window& w = opened(rt, design);
    const std::vector<std::pair<std::string, std::function<void()>>> dialogs = {
        {"open-file", [&] { rt.openFileDialog(w, "\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE", "*.jpg|*.jpg"); }},
        {"save-file", [&] { rt.saveFileDialog(w, "\xB5\xBC\xB3\xF6", "*.txt|*.txt"); }},
        {"message box", [&] { rt.messageBox(w, "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3", Buttons::YesNo); }},
        {"password", [&] { rt.passwordDialog(w, "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"); }},
        {"color", [&] { SendMessageW(w.controlHwnd("textColorPicker"), BM_CLICK, 0, 0); }},
    };
    // A word in lower case; an abbreviation such as RGB is the same in Chinese.
    const std::wregex english(L"[A-Za-z]*[a-z]{2,}");
    for (const auto& [name, show] : dialogs) {
        SCOPED_TRACE(name);
        std::vector<std::wstring> words;
        withRealDialog(show, [&](HWND dialog) {
            words = wordsOn(dialog);
            // A Yes/No message box has no Cancel button, so No is its way out. The other dialogs
            // close with Cancel.
            pressButton(dialog, GetDlgItem(dialog, IDNO) != nullptr ? IDNO : IDCANCEL);
        });
        ASSERT_FALSE(words.empty());
        for (const std::wstring& word : words)
            EXPECT_FALSE(std::regex_search(word, english)) << text::toUtf8(win32::fromWide(word));
    }
}

} // namespace
} // namespace veil::platform
