/*
 * Acts on the Win32 backend as the user and the shell would, with real windows. Each action first
 * checks that the window and control can take input, then sends the message the system would send:
 * BM_CLICK, WM_COMMAND, WM_SYSCOMMAND, WM_DROPFILES, or the calls of OLE's drag loop. After that,
 * settle() runs the queued messages and rethrows what the program threw meanwhile. The driver
 * registers its scripted user as the runtime's responder and gives it back the driver's close()
 * and the runtime's manual clock. capture() copies a window's client area through WM_PRINTCLIENT.
 */
#include "platform/runtime/win32/tests/win32_driver.h"

#include "platform/runtime/win32/win32_common.h"
#include "platform/text/text.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

namespace veil::platform::conformance {

namespace {

// Throws std::bad_cast when the window was not built by the Win32 runtime.
Win32Window& w32(Window& window)
{
    return dynamic_cast<Win32Window&>(window);
}
const Win32Window& w32(const Window& window)
{
    return dynamic_cast<const Win32Window&>(window);
}

// The middle of a control, in its top-level window's client area.
POINT middleOf(HWND control, HWND top)
{
    // A client rectangle always starts at 0,0, so halving right and bottom gives the middle: an 80
    // x 20 control yields (40, 10), which is then mapped into the top window's client coordinates.
    RECT area{};
    GetClientRect(control, &area);
    POINT at{area.right / 2, area.bottom / 2};
    MapWindowPoints(control, top, &at, 1);
    return at;
}

// What another program hands OLE when the user drags a text: one Unicode text.
class TextData final : public IDataObject {
  public:
    explicit TextData(std::wstring text) : text_(std::move(text)) {}

    // Answers only for IUnknown and IDataObject, adding a reference for the pointer handed out.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The count is only kept; nothing is freed when it reaches zero.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; } // lives on the stack

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        // The size counts the closing NUL: "ab" needs 3 * 2 = 6 bytes.
        const std::size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (block == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(block), text_.c_str(), bytes);
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With no releasing object, the receiver frees the global block itself through
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // Only Unicode text in a global memory block is offered; any other format or medium is
        // refused.
        return format != nullptr && format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  private:
    std::wstring text_;
    // Starts at one, for the reference held by whoever made the object.
    std::atomic<ULONG> references_{1};
};

// The block the shell posts with WM_DROPFILES: a DROPFILES header, then each path
// ended by a NUL and the list by one more.
HGLOBAL shellDrop(const std::vector<Text>& paths, POINT at)
{
    // Paths "a" and "b" become "a\0b\0\0": five wide characters after the header.
    std::wstring list;
    for (const Text& path : paths) {
        list += win32::toWide(path);
        list += L'\0';
    }
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GHND gives a movable block that is zero-filled, so the header fields not set below stay
    // zero.
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is the list's offset from the start of the block. fWide says the paths are wide
    // characters, and fNC = FALSE puts pt in client coordinates.
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    header->fNC = FALSE;
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

// A popup menu the script never got to is closed after a while, so that a test that
// went wrong fails instead of waiting for a user.
void CALLBACK closeForgottenMenu(HWND, UINT, UINT_PTR, DWORD)
{
    // EndMenu closes whatever menu is active on this thread; with none open, the tick does
    // nothing.
    EndMenu();
}

} // namespace

// Runs every message already queued on this thread and returns without waiting for more.
void pumpMessages()
{
    MSG msg;
    // Bounded: a window that keeps asking to be painted does not hold a test forever.
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // WM_QUIT is posted again, so that the program's own loop still finds it instead of the
        // quit being lost here.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

Shot capture(HWND window)
{
    RECT area{};
    GetClientRect(window, &area);
    Shot shot;
    shot.width = area.right;
    shot.height = area.bottom;
    // A client area with no width or height yields a shot with no pixels.
    if (shot.width <= 0 || shot.height <= 0)
        return shot;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    // A negative height makes the rows top-down, so pixels[0] is the top-left pixel.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The window paints its client area, background included, into the memory bitmap. GdiFlush
    // makes sure the drawing has reached the bits before they are read.
    SendMessageW(window, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const auto* from = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(from, from + std::size_t(shot.width) * std::size_t(shot.height));
    // The unused top byte is cleared, so 0xFF112233 is compared as 0x112233.
    for (std::uint32_t& p : shot.pixels)
        p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return shot;
}

Win32Driver::Win32Driver()
    : rt_(Win32Runtime::Options{true}),
      user_(ScriptedUser::Hands{[this](Window& w) { close(w); },
                                [](const Window& w) { return core(w).destroyed(); }, rt_.manualClock()})
{
    // From here on, the runtime's modal services (files, answers, passwords, colours, modals) are
    // answered by user_ instead of a person.
    rt_.setResponder(&user_);
    // A thread timer with no window, every 5 seconds; its callback runs when a message loop
    // dispatches the timer message, the menu's own loop included.
    menuGuard_ = SetTimer(nullptr, 0, 5000, closeForgottenMenu);
}

Win32Driver::~Win32Driver()
{
    if (menuGuard_ != 0)
        KillTimer(nullptr, menuGuard_);
    // The runtime keeps no pointer to user_ once the driver goes.
    rt_.setResponder(nullptr);
}

// Call after every action, so that its effects and any error the program raised are seen before
// the action returns.
void Win32Driver::settle()
{
    pumpMessages();
    rt_.rethrowPending();
}

// The window's own view (control shown, and enabled when needEnabled) comes first, then the
// system's view of the top-level window.
bool Win32Driver::userCanReach(Win32Window& window, std::string_view role, bool needEnabled)
{
    if (!window.reachable(role, needEnabled))
        return false;
    // The system gives a disabled window no input: one under a modal window, say.
    return IsWindowEnabled(window.hwnd()) != FALSE;
}

void Win32Driver::click(Window& window, std::string_view role)
{
    Win32Window& w = w32(window);
    const ControlKind kind = w.control(role).kind();
    if (kind != ControlKind::CheckBox && kind != ControlKind::PictureButton)
        throw std::logic_error("cannot click control " + std::string(role));
    // Hidden controls take no clicks, and disabled ones none from the system.
    if (!userCanReach(w, role, true))
        return;
    // BM_CLICK makes the button behave as if clicked, so the program gets its usual notification.
    SendMessageW(w.controlHwnd(role), BM_CLICK, 0, 0);
    settle();
}

void Win32Driver::press(Window& window, std::string_view labelRole)
{
    Win32Window& w = w32(window);
    // Only the lookup matters here; its result is not used.
    w.label(labelRole);
    if (!userCanReach(w, labelRole, true))
        return;
    HWND label = w.controlHwnd(labelRole);
    RECT area{};
    GetClientRect(label, &area);
    // The middle of the label in its own client coordinates.
    const LPARAM at = MAKELPARAM(area.right / 2, area.bottom / 2);
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The button-down may already have destroyed the label, for example by closing its window; the
    // button-up is then not sent.
    if (IsWindow(label))
        SendMessageW(label, WM_LBUTTONUP, 0, at);
    settle();
}

void Win32Driver::type(Window& window, std::string_view editRole, const Text& text)
{
    Win32Window& w = w32(window);
    w.editBox(editRole);
    // A box that cannot have the focus cannot be typed in.
    if (!userCanReach(w, editRole, true))
        return;
    HWND box = w.controlHwnd(editRole);
    SetFocus(box);
    // Selecting all text first makes the replace swap the box's whole contents; TRUE lets the
    // change be undone.
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, EM_REPLACESEL, TRUE, LPARAM(win32::toWide(text).c_str()));
    settle();
}

void Win32Driver::pressKey(Window& window, std::string_view editRole, int keyCode)
{
    Win32Window& w = w32(window);
    w.editBox(editRole);
    if (!userCanReach(w, editRole, true))
        return;
    HWND box = w.controlHwnd(editRole);
    SetFocus(box);
    // lParam 1 is a repeat count of one. 0xC0000001 adds the previous-state and transition bits a
    // key-up carries.
    SendMessageW(box, WM_KEYDOWN, WPARAM(keyCode), 1);
    if (IsWindow(box))
        SendMessageW(box, WM_KEYUP, WPARAM(keyCode), LPARAM(0xC0000001));
    settle();
}

void Win32Driver::pickColor(Window& window, std::string_view pickerRole, Color color)
{
    Win32Window& w = w32(window);
    w.colorPicker(pickerRole);
    if (!userCanReach(w, pickerRole, true))
        return;
    // The click opens the color dialog, where the user picks `color`.
    user_.nextColor(color);
    SendMessageW(w.controlHwnd(pickerRole), BM_CLICK, 0, 0);
    settle();
}

void Win32Driver::selectMenu(Window& window, std::string_view itemRole)
{
    Win32Window& w = w32(window);
    const UINT id = w.menuItemId(itemRole);
    // A popup menu shows at the mouse, also over a window hidden in the tray; the menu
    // bar takes clicks only where the window does.
    const bool inPopup = static_cast<MenuItemState&>(w.menuItem(itemRole)).inPopup();
    // Menu-bar items are skipped when the window is hidden or disabled; popup items are not.
    if (!inPopup && (!w.shown() || !IsWindowEnabled(w.hwnd())))
        return;
    // A notification code of 0 in the high word marks the command as coming from a menu.
    SendMessageW(w.hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    settle();
}

void Win32Driver::dropFiles(Window& window, std::string_view controlRole, const std::vector<Text>& paths)
{
    if (paths.empty())
        throw std::logic_error("a drop of files needs at least one path");
    Win32Window& w = w32(window);
    HWND target = w.controlHwnd(controlRole);
    if (target == nullptr)
        throw std::logic_error("nothing can be dropped on " + std::string(controlRole));
    // The control only has to be shown, not enabled: the drop goes to the top-level window, not to
    // the control.
    if (!w.reachable(controlRole, false))
        return;
    // The shell sends its drop to a window that takes files, at the pointer.
    if (!(GetWindowLongW(w.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) || !IsWindowEnabled(w.hwnd()))
        return;
    HGLOBAL block = shellDrop(paths, middleOf(target, w.hwnd()));
    SendMessageW(w.hwnd(), WM_DROPFILES, WPARAM(block), 0); // the window frees it
    settle();
}

void Win32Driver::dropText(Window& window, std::string_view controlRole, const Text& text)
{
    Win32Window& w = w32(window);
    HWND target = w.controlHwnd(controlRole);
    if (target == nullptr)
        throw std::logic_error("nothing can be dropped on " + std::string(controlRole));
    if (!w.reachable(controlRole, false))
        return;
    // The window's registered OLE drop target; OLE would call it as a text is dragged over the
    // window.
    IDropTarget* drop = w.dropTarget();
    if (drop == nullptr)
        throw std::logic_error("window " + w.role() + " takes no OLE drops");
    // What OLE's drag loop calls as the pointer enters the window, stops over the
    // control and lets go there.
    POINT at = middleOf(target, w.hwnd());
    // OLE's drag calls take screen coordinates.
    ClientToScreen(w.hwnd(), &at);
    const POINTL point{at.x, at.y};
    TextData data(win32::toWide(text));
    // Each call may narrow the effect, so the offer of copy or move is made again before every
    // call.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    drop->DragEnter(&data, MK_LBUTTON, point, &effect);
    if (effect != DROPEFFECT_NONE) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        drop->DragOver(MK_LBUTTON, point, &effect);
    }
    // If the target refused the drag in DragEnter or DragOver, the drag leaves; otherwise the text
    // is dropped.
    if (effect == DROPEFFECT_NONE) {
        drop->DragLeave();
    } else {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        drop->Drop(&data, 0, point, &effect);
    }
    settle();
}

void Win32Driver::minimise(Window& window)
{
    Win32Window& w = w32(window);
    // A hidden window, or one with no minimise button, cannot be minimised by the user.
    if (!w.shown() || !w.design().minimizeButton)
        return;
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    settle();
}

void Win32Driver::maximise(Window& window)
{
    Win32Window& w = w32(window);
    // An already maximised window is left alone, as is one with no maximise button.
    if (!w.shown() || !w.design().maximizeButton || w.positionState() == PositionState::Maximised)
        return;
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    settle();
}

void Win32Driver::restore(Window& window)
{
    Win32Window& w = w32(window);
    // A window already in normal state has nothing to restore.
    if (!w.visible() || w.positionState() == PositionState::Normal)
        return;
    // From the task bar a minimized window comes back as it was, maximized or not.
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    settle();
}

void Win32Driver::resizeTo(Window& window, int outerWidth, int outerHeight)
{
    if (outerWidth < 0 || outerHeight < 0)
        throw std::logic_error("a window cannot be resized to a negative size");
    Win32Window& w = w32(window);
    // Only a shown, resizable window in normal state is resized.
    if (!w.shown() || !w.design().resizable || w.positionState() != PositionState::Normal)
        return;
    // The sizes are of the outer frame; the flags keep its position, its z-order and the active
    // window unchanged.
    SetWindowPos(w.hwnd(), nullptr, 0, 0, outerWidth, outerHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
}

void Win32Driver::activate(Window& window)
{
    Win32Window& w = w32(window);
    if (!w.shown())
        return;
    // Only the activation message is sent, as for a click on the window.
    SendMessageW(w.hwnd(), WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    settle();
}

void Win32Driver::trayEvent(Window& window, TrayEvent event)
{
    // What the shell sends the icon's window as the user handles the icon.
    HWND h = w32(window).hwnd();
    // Each mouse message goes to the window in lParam of the runtime's tray message, with 1 in
    // wParam.
    const auto tell = [&](UINT mouse) { SendMessageW(h, Win32Runtime::trayMessage, 1, LPARAM(mouse)); };
    switch (event) {
    case TrayEvent::LeftClick:
        tell(WM_LBUTTONDOWN);
        tell(WM_LBUTTONUP);
        break;
    case TrayEvent::LeftDoubleClick:
        tell(WM_LBUTTONDBLCLK);
        tell(WM_LBUTTONUP);
        break;
    case TrayEvent::RightUp:
        tell(WM_RBUTTONDOWN);
        tell(WM_RBUTTONUP);
        // A right click ends with WM_CONTEXTMENU after the button messages, as the shell's
        // sequence for that click.
        tell(WM_CONTEXTMENU);
        break;
    }
    settle();
}

void Win32Driver::close(Window& window)
{
    Win32Window& w = w32(window);
    if (!w.shown())
        return;
    SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
    settle();
}

Rect Win32Driver::placeOnScreen(const Window& window)
{
    return w32(window).placeOnScreen();
}

Size Win32Driver::screen()
{
    const Rect area = rt_.screenArea();
    return {area.width, area.height};
}

bool Win32Driver::waitCursor()
{
    // LoadCursorW hands back the system's shared wait cursor, so comparing the handles tells
    // whether it is the cursor showing.
    return GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
}

void Win32Driver::Win32User::popupMenuShown(Window&, std::string_view)
{
    // The system's menu window, on the screen while its loop waits for the user.
    HWND menu = FindWindowW(L"#32768", nullptr);
    // False when no menu window exists or it is hidden.
    popupOnScreen = menu != nullptr && IsWindowVisible(menu);
}

} // namespace veil::platform::conformance
