#include "platform/runtime/win32/tests/win32_driver.h"

#include "platform/runtime/win32/win32_common.h"
#include "platform/text.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

namespace veil::platform::conformance {

namespace {

Win32Window& w32(Window& window)
{
    return dynamic_cast<Win32Window&>(window);
}
const Win32Window& w32(const Window& window)
{
    return dynamic_cast<const Win32Window&>(window);
}

std::string quoted(const Text& text)
{
    return "\"" + text::toUtf8(text) + "\"";
}

// The middle of a control, in its top-level window's client area.
POINT middleOf(HWND control, HWND top)
{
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
    ULONG STDMETHODCALLTYPE Release() override { return --references_; } // lives on the stack

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        const std::size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (block == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(block), text_.c_str(), bytes);
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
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
    std::atomic<ULONG> references_{1};
};

// The block the shell posts with WM_DROPFILES: a DROPFILES header, then each path
// ended by a NUL and the list by one more.
HGLOBAL shellDrop(const std::vector<Text>& paths, POINT at)
{
    std::wstring list;
    for (const Text& path : paths) {
        list += win32::toWide(path);
        list += L'\0';
    }
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    header->fNC = FALSE;
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

} // namespace

Shot capture(HWND window)
{
    RECT area{};
    GetClientRect(window, &area);
    Shot shot;
    shot.width = area.right;
    shot.height = area.bottom;
    if (shot.width <= 0 || shot.height <= 0)
        return shot;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(window, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const auto* from = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(from, from + std::size_t(shot.width) * std::size_t(shot.height));
    for (std::uint32_t& p : shot.pixels)
        p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return shot;
}

Win32Driver::Win32Driver() : rt_(Win32Runtime::Options{true})
{
    rt_.setDialogResponder(this);
    rt_.setUrlOpener([this](const Text& address) { urls_.push_back(address); });
}

Win32Driver::~Win32Driver() = default;

void Win32Driver::settle()
{
    rt_.pumpMessages();
    rt_.rethrowPending();
}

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
    SendMessageW(w.controlHwnd(role), BM_CLICK, 0, 0);
    settle();
}

void Win32Driver::press(Window& window, std::string_view labelRole)
{
    Win32Window& w = w32(window);
    w.label(labelRole);
    if (!userCanReach(w, labelRole, true))
        return;
    HWND label = w.controlHwnd(labelRole);
    RECT area{};
    GetClientRect(label, &area);
    const LPARAM at = MAKELPARAM(area.right / 2, area.bottom / 2);
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, at);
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
    // The click opens the colour dialog, where the user picks `color`.
    pickedColor_ = color;
    SendMessageW(w.controlHwnd(pickerRole), BM_CLICK, 0, 0);
    pickedColor_.reset();
    settle();
}

void Win32Driver::selectMenu(Window& window, std::string_view itemRole)
{
    Win32Window& w = w32(window);
    const UINT id = w.menuItemId(itemRole);
    // A popup menu shows at the mouse, also over a window hidden in the tray; the menu
    // bar takes clicks only where the window does.
    if (!w.inPopupMenu(itemRole) && (!w.shown() || !IsWindowEnabled(w.hwnd())))
        return;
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
    IDropTarget* drop = w.dropTarget();
    if (drop == nullptr)
        throw std::logic_error("window " + w.role() + " takes no OLE drops");
    // What OLE's drag loop calls as the pointer enters the window, stops over the
    // control and lets go there.
    POINT at = middleOf(target, w.hwnd());
    ClientToScreen(w.hwnd(), &at);
    const POINTL point{at.x, at.y};
    TextData data(win32::toWide(text));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    drop->DragEnter(&data, MK_LBUTTON, point, &effect);
    if (effect != DROPEFFECT_NONE) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        drop->DragOver(MK_LBUTTON, point, &effect);
    }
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
    if (!w.shown() || !w.design().minimizeButton)
        return;
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    settle();
}

void Win32Driver::maximise(Window& window)
{
    Win32Window& w = w32(window);
    if (!w.shown() || !w.design().maximizeButton || w.positionState() == PositionState::Maximised)
        return;
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    settle();
}

void Win32Driver::restore(Window& window)
{
    Win32Window& w = w32(window);
    if (!w.visible() || w.positionState() == PositionState::Normal)
        return;
    // From the task bar a minimised window comes back as it was, maximised or not.
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    settle();
}

void Win32Driver::resizeTo(Window& window, int outerWidth, int outerHeight)
{
    if (outerWidth < 0 || outerHeight < 0)
        throw std::logic_error("a window cannot be resized to a negative size");
    Win32Window& w = w32(window);
    if (!w.shown() || !w.design().resizable || w.positionState() != PositionState::Normal)
        return;
    SetWindowPos(w.hwnd(), nullptr, 0, 0, outerWidth, outerHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
}

void Win32Driver::activate(Window& window)
{
    Win32Window& w = w32(window);
    if (!w.shown())
        return;
    SendMessageW(w.hwnd(), WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    settle();
}

void Win32Driver::trayEvent(Window& window, TrayEvent event)
{
    // What the shell sends the icon's window as the user handles the icon.
    HWND h = w32(window).hwnd();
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

void Win32Driver::advance(int ms)
{
    rt_.advance(ms);
    rt_.rethrowPending();
}

std::optional<std::string> Win32Driver::failureOf(const std::function<void()>& action)
{
    try {
        action();
        rt_.rethrowPending();
    } catch (const ScriptMissing& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

bool Win32Driver::destroyed(const Window& window)
{
    return w32(window).destroyed();
}
bool Win32Driver::active(const Window& window)
{
    return w32(window).active();
}

std::vector<DrawnText> Win32Driver::drawnTexts(Window& window, std::string_view canvasRole)
{
    std::vector<DrawnText> out;
    for (const auto& d : w32(window).drawnTexts(canvasRole))
        out.push_back({d.x, d.y, d.text});
    return out;
}

std::optional<std::string> Win32Driver::poppedUpMenu(const Window& window)
{
    return w32(window).poppedUpMenu();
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

std::optional<bool> Win32Driver::waitCursor()
{
    return GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
}

std::optional<Text> Win32Driver::fileDialog(bool save, const Text& title, const Text& filter)
{
    dialogs_.push_back({save ? DialogKind::SaveFile : DialogKind::OpenFile, title, filter});
    if (files_.empty())
        throw ScriptMissing(std::string(save ? "save-file" : "open-file") + " dialog " + quoted(title) +
                            " (filter " + quoted(filter) + ") opened with no file scripted (nextFile)");
    auto chosen = std::move(files_.front());
    files_.pop_front();
    return chosen;
}

Answer Win32Driver::messageBox(const Text& text, const Text& title, Buttons buttons)
{
    const std::string which = "message box " + quoted(title) + ": " + quoted(text);
    if (answers_.empty())
        throw ScriptMissing(which + " shown with no answer scripted (nextAnswer)");
    const Scripted scripted = answers_.front();
    answers_.pop_front();
    const bool fits =
        scripted.answer == Answer::Closed ||
        (buttons == Buttons::Ok ? scripted.answer == Answer::Ok
                                : scripted.answer == Answer::Yes || scripted.answer == Answer::No);
    if (!fits)
        throw ScriptMissing(which + " has no such button (nextAnswer)");
    messages_.push_back({text, title, buttons});
    // The box runs its own message loop: timers keep ticking while it is open.
    if (scripted.advanceMs > 0)
        rt_.advance(scripted.advanceMs);
    return scripted.answer;
}

std::optional<Text> Win32Driver::passwordDialog(const Text& prompt, const Text& title)
{
    dialogs_.push_back({DialogKind::Password, title, prompt});
    if (passwords_.empty())
        throw ScriptMissing("password dialog " + quoted(title) + ": " + quoted(prompt) +
                            " opened with no password scripted (nextPassword)");
    auto typed = std::move(passwords_.front());
    passwords_.pop_front();
    return typed;
}

std::optional<Color> Win32Driver::colorDialog(Color)
{
    if (!pickedColor_)
        throw ScriptMissing("colour dialog opened with no colour scripted (pickColor)");
    return pickedColor_;
}

void Win32Driver::modalWindow(Window& window)
{
    dialogs_.push_back({DialogKind::Modal, window.title(), {}});
    if (modals_.empty())
        throw ScriptMissing("modal window " + window.role() + " " + quoted(window.title()) +
                            " opened with nothing scripted for it (nextModal)");
    auto actions = std::move(modals_.front());
    modals_.pop_front();
    if (actions)
        actions(window);
    // Then the user closes it with its close box, unless the actions did.
    if (!destroyed(window))
        close(window);
    if (!destroyed(window))
        ADD_FAILURE() << "modal window " << window.role() << " stayed open after the user closed it";
}

void Win32Driver::popupMenuShown(Window&, std::string_view)
{
    // The system's menu window, on the screen while its loop waits for the user.
    HWND menu = FindWindowW(L"#32768", nullptr);
    popupOnScreen_ = menu != nullptr && IsWindowVisible(menu);
}

} // namespace veil::platform::conformance
