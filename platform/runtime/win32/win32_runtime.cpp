#include "platform/runtime/win32/win32_runtime.h"

#include "platform/files/files.h"
#include "platform/runtime/win32/win32_common.h"
#include "platform/runtime/win32/win32_controls.h"
#include "platform/runtime/win32/win32_dialogs.h"
#include "platform/runtime/win32/win32_drop.h"
#include "platform/runtime/win32/win32_sound.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace veil::platform {

using win32::base;
using win32::ControlBase;
using win32::fromWide;
using win32::toWide;

namespace {

constexpr wchar_t windowClass[] = L"VeilWindow";
// Drops taken by OLE, handled once the drag is over.
constexpr UINT dropMessage = WM_APP + 1;
// A modal window's scripted user, run from inside the window's own loop.
constexpr UINT scriptMessage = WM_APP + 3;
constexpr UINT firstMenuId = 1000;

HINSTANCE instance()
{
    return GetModuleHandleW(nullptr);
}

// The shell's message when the task bar comes back (its process restarted): the tray
// icon is to be added again.
UINT taskbarCreatedMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    if (auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(h, GWLP_USERDATA)))
        return window->message(h, msg, w, l);
    return DefWindowProcW(h, msg, w, l);
}

void registerWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW top{};
        top.cbSize = sizeof top;
        top.lpfnWndProc = windowProc;
        top.hInstance = instance();
        top.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        top.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        top.lpszClassName = windowClass;
        return RegisterClassExW(&top) != 0;
    }();
    if (!registered)
        throw std::system_error(int(GetLastError()), std::system_category(), "RegisterClassExW");
}

// Tab and Shift+Tab move the keyboard from control to control, as in a dialog, except
// in a text box of several lines, which takes a tab as text.
bool tabMovesFocus(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || msg.hwnd == nullptr ||
        (GetKeyState(VK_CONTROL) & 0x8000) != 0)
        return false;
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    wchar_t name[16] = {};
    if (top == nullptr || top == msg.hwnd || !GetClassNameW(top, name, 16) ||
        std::wcscmp(name, windowClass) != 0)
        return false;
    if (GetClassNameW(msg.hwnd, name, 16) && _wcsicmp(name, L"Edit") == 0 &&
        (GetWindowLongW(msg.hwnd, GWL_STYLE) & ES_MULTILINE))
        return false;
    const auto* window = reinterpret_cast<const Win32Window*>(GetWindowLongPtrW(top, GWLP_USERDATA));
    HWND next =
        window != nullptr ? window->nextTabStop(msg.hwnd, (GetKeyState(VK_SHIFT) & 0x8000) != 0) : nullptr;
    if (next == nullptr || next == msg.hwnd)
        return false;
    SetFocus(next);
    if (GetClassNameW(next, name, 16) && _wcsicmp(name, L"Edit") == 0)
        SendMessageW(next, EM_SETSEL, 0, -1);
    return true;
}

class Win32MenuItem final : public MenuItemState {
  public:
    Win32MenuItem(const MenuNode& node, HMENU menu, UINT id, bool inPopup, Dispatch dispatch)
        : MenuItemState(node, inPopup, std::move(dispatch)), menu_(menu), id_(id)
    {
        showChecked();
    }
    UINT id() const { return id_; }

  protected:
    // The system never toggles the mark itself.
    void showChecked() override
    {
        CheckMenuItem(menu_, id_, MF_BYCOMMAND | (checked() ? MF_CHECKED : MF_UNCHECKED));
    }

  private:
    HMENU menu_;
    UINT id_;
};

NOTIFYICONDATAW trayData(HWND window)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return data;
}

} // namespace

// What the runtime keeps besides the core's.
struct Win32Runtime::Impl {
    HICON trayHicon = nullptr;
    bool trayVersion3 = false; // the shell sends WM_CONTEXTMENU for the context-menu key
    bool oleStarted = false;
    bool announced = false;
    win32::SoundPlayer sounds;
};

// ---------------------------------------------------------------------------------
// Win32Window

struct Win32Window::State {
    HWND top = nullptr;
    HWND owner = nullptr; // a modal window's owner, disabled while it is open
    HMENU bar = nullptr;
    std::map<HWND, std::string> roleByHwnd;
    std::map<UINT, Win32MenuItem*> itemById;
    std::map<std::string, UINT, std::less<>> idByRole;
    std::map<std::string, HMENU, std::less<>> popupMenus;

    IDropTarget* dropTarget = nullptr;
    bool dropRegistered = false;
    std::deque<std::pair<std::string, Drop>> queuedDrops; // by the control dropped on

    win32::IconPair icons;
    picture::Pixels background;

    Size client;                         // the client area's size when it was last not minimised
    std::optional<std::string> tracking; // the popup menu the system's menu loop shows now
    HWND focus = nullptr;                // the control that had the keyboard focus
    bool afterDoubleClick = false;       // the tray's release that ends a double click
    std::function<void()> script;        // the scripted user's turn in a modal window
};

namespace {

Win32Window& win32Window(BaseWindow& window)
{
    return static_cast<Win32Window&>(window);
}

} // namespace

Win32Window::Win32Window(Win32Runtime& runtime, const WindowSpec& design, HWND owner)
    : BaseWindow(runtime, design), s_(std::make_unique<State>())
{
    s_->owner = owner;
    // Menus first: the bar is part of the window from its creation.
    buildMenuBar();
    createNativeWindow(owner);
    buildChildWindows();
}

void Win32Window::buildMenuBar()
{
    State& s = *s_;
    if (!design().menuBar.empty())
        s.bar = CreateMenu();
    UINT nextId = firstMenuId;
    buildMenus<HMENU>(
        s.bar, nullptr,
        [this](const MenuNode& node, HMENU into) {
            HMENU menu = CreatePopupMenu();
            if (into != nullptr)
                AppendMenuW(into, MF_POPUP | MF_STRING, UINT_PTR(menu), toWide(node.caption).c_str());
            else
                s_->popupMenus.emplace(node.role, menu);
            return menu;
        },
        [this, &nextId](const MenuNode& node, HMENU into, bool inPopup) {
            const UINT id = nextId++;
            AppendMenuW(into, MF_STRING, id, toWide(node.caption).c_str());
            auto item = std::make_unique<Win32MenuItem>(node, into, id, inPopup, dispatcher());
            s_->itemById.emplace(id, item.get());
            s_->idByRole.emplace(node.role, id);
            return item;
        });
}

void Win32Window::createNativeWindow(HWND owner)
{
    State& s = *s_;
    const WindowSpec& d = design();
    // The controls paint themselves, a transparent one asking its parent for what lies
    // beneath (WM_PRINTCLIENT), so that the window's own painting never covers them.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.minimizeButton)
        style |= WS_MINIMIZEBOX;
    if (d.maximizeButton)
        style |= WS_MAXIMIZEBOX;
    if (d.resizable)
        style |= WS_THICKFRAME;
    // At the table's place with its outer size: the frame, the title and the menu bar
    // take their share of it, as the tables were drawn for.
    s.top = CreateWindowExW(0, windowClass, toWide(d.title).c_str(), style, d.place.left, d.place.top,
                            d.place.width, d.place.height, owner, s.bar, instance(), this);
    if (s.top == nullptr) {
        if (s.bar != nullptr)
            DestroyMenu(s.bar);
        for (const auto& [role, menu] : s.popupMenus)
            DestroyMenu(menu);
        throw std::system_error(int(GetLastError()), std::system_category(), "CreateWindowExW");
    }
    s.icons = win32::iconsOf(d.icon);
    if (s.icons.big != nullptr)
        SendMessageW(s.top, WM_SETICON, ICON_BIG, LPARAM(s.icons.big));
    if (s.icons.small != nullptr)
        SendMessageW(s.top, WM_SETICON, ICON_SMALL, LPARAM(s.icons.small));
    if (!d.background.empty())
        s.background = picture::decodePixels(d.background);
}

void Win32Window::buildChildWindows()
{
    State& s = *s_;
    win32::WindowHost host;
    host.topLevel = s.top;
    host.waitCursor = [this] { return runtime().waitCursor(); };
    host.routeChildMessage = [this](HWND from, UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
        return routeChildMessage(from, msg, w, l, result);
    };
    buildControls([&](const ControlSpec& c) {
        auto control = win32::makeControl(c, s.top, controlContext(), host);
        if (HWND h = base(*control).hwnd())
            s.roleByHwnd.emplace(h, c.role);
        return control;
    });
    // Controls that lie inside another one move into its window.
    for (const ControlSpec& c : design().controls) {
        if (c.parent.empty())
            continue;
        HWND parent = controlHwnd(c.parent);
        if (parent == nullptr)
            throw std::logic_error("window " + design().role + ": control " + c.role + " lies in unknown " +
                                   c.parent);
        Control& child = control(c.role);
        if (HWND h = controlHwnd(c.role)) {
            SetParent(h, parent);
            child.setPlace(child.place());
            child.setVisible(child.visible());
        }
    }
    // Later rows lie over earlier ones: a notice over the text it covers.
    for (const auto& control : controls())
        if (HWND h = base(*control).hwnd())
            SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (const auto& control : controls())
        base(*control).clientResized();
    // Drops come to the top level, which hands them on by position: the system gives
    // a disabled control none.
    s.dropTarget = win32::makeDropTarget(
        s.top,
        [this](POINT at) {
            const auto role = controlAt(at);
            return role && dropTargetFor(*role) != nullptr;
        },
        [this](POINT at, const Drop& drop) { queueDrop(at, drop); });
    s.dropRegistered = RegisterDragDrop(s.top, s.dropTarget) == S_OK;
}

Win32Window::~Win32Window()
{
    State& s = *s_;
    if (s.top != nullptr && s.dropRegistered)
        RevokeDragDrop(s.top);
    if (s.dropTarget != nullptr)
        s.dropTarget->Release();
    freeControls();
    if (s.top != nullptr) {
        SetWindowLongPtrW(s.top, GWLP_USERDATA, 0);
        DestroyWindow(s.top); // and the menu bar with it
    }
    for (const auto& [role, menu] : s.popupMenus)
        DestroyMenu(menu);
    if (s.icons.big != nullptr)
        DestroyIcon(s.icons.big);
    if (s.icons.small != nullptr)
        DestroyIcon(s.icons.small);
}

HWND Win32Window::hwnd() const
{
    return s_->top;
}
HMENU Win32Window::menuBar() const
{
    return s_->bar;
}
IDropTarget* Win32Window::dropTarget() const
{
    return s_->dropTarget;
}

bool Win32Window::nativeVisible() const
{
    return IsWindowVisible(s_->top) != FALSE;
}

void Win32Window::showVisible(bool visible)
{
    ShowWindow(s_->top, visible ? SW_SHOW : SW_HIDE);
    if (!visible)
        setActive(false);
}

Size Win32Window::outerSize() const
{
    if (IsIconic(s_->top))
        return toldOuterSize();
    RECT r;
    GetWindowRect(s_->top, &r);
    return {r.right - r.left, r.bottom - r.top};
}

Size Win32Window::clientSize() const
{
    // Minimised, the client area is the button's: the one it had stays.
    if (IsIconic(s_->top))
        return s_->client;
    RECT r{};
    GetClientRect(s_->top, &r);
    return {r.right - r.left, r.bottom - r.top};
}

Rect Win32Window::placeOnScreen() const
{
    RECT r;
    GetWindowRect(s_->top, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

PositionState Win32Window::positionState() const
{
    if (IsIconic(s_->top))
        return PositionState::Minimised;
    if (IsZoomed(s_->top))
        return PositionState::Maximised;
    return PositionState::Normal;
}

void Win32Window::center()
{
    const Rect area = static_cast<Win32Runtime&>(runtime()).screenArea();
    const Size outer = outerSize();
    SetWindowPos(s_->top, nullptr, area.left + (area.width - outer.width) / 2,
                 area.top + (area.height - outer.height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::showPositionState(PositionState state)
{
    switch (state) {
    case PositionState::Minimised:
        ShowWindow(s_->top, SW_MINIMIZE);
        break;
    case PositionState::Maximised:
        ShowWindow(s_->top, SW_MAXIMIZE);
        break;
    case PositionState::Normal:
    case PositionState::Centred:
        // A window minimized from maximized comes back maximized first.
        if (IsIconic(s_->top))
            ShowWindow(s_->top, SW_RESTORE);
        if (IsZoomed(s_->top))
            ShowWindow(s_->top, SW_RESTORE);
        if (state == PositionState::Centred)
            center();
        break;
    }
    geometryMayHaveChanged();
}

// Minimised, a window lies off the screen at the size of its button: the core keeps the
// place and size it had.
void Win32Window::geometryMayHaveChanged()
{
    if (s_->top == nullptr)
        return;
    const Rect place = placeOnScreen();
    if (!IsIconic(s_->top))
        s_->client = clientSize();
    geometryChanged({place.width, place.height}, place.left, place.top, IsIconic(s_->top) != FALSE);
}

HWND Win32Window::controlHwnd(std::string_view role) const
{
    const Control* c = findControl(role);
    if (c == nullptr)
        throw std::logic_error("window " + this->role() + " has no control " + std::string(role));
    return base(*c).hwnd();
}

HMENU Win32Window::popupMenuHandle(std::string_view role) const
{
    auto it = s_->popupMenus.find(role);
    if (it == s_->popupMenus.end())
        throw std::logic_error("window " + this->role() + " has no popup menu " + std::string(role));
    return it->second;
}

UINT Win32Window::menuItemId(std::string_view itemRole) const
{
    auto it = s_->idByRole.find(itemRole);
    if (it == s_->idByRole.end())
        throw std::logic_error("window " + role() + " has no menu item " + std::string(itemRole));
    return it->second;
}

void Win32Window::showPopupMenu(std::string_view role)
{
    State& s = *s_;
    HMENU menu = popupMenuHandle(role);
    POINT at{};
    GetCursorPos(&at);
    // The menu goes when the user clicks elsewhere only if its window is in front, also
    // a window hidden in the tray.
    SetForegroundWindow(s.top);
    s.tracking = std::string(role);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, s.top, nullptr);
    s.tracking.reset();
    PostMessageW(s.top, WM_NULL, 0, 0);
}

void Win32Window::dropTargetChanged(Control& control)
{
    if (base(control).hwnd() == nullptr)
        throw std::logic_error("control " + control.role() + " cannot take drops");
    bool any = false;
    for (const auto& c : controls())
        any = any || dropTargetBound(c->role());
    DragAcceptFiles(s_->top, any ? TRUE : FALSE);
}

std::optional<std::string> Win32Window::controlAt(POINT at) const
{
    const State& s = *s_;
    // A window under a modal one takes no drops, as it takes no clicks.
    if (destroyed() || !IsWindowVisible(s.top) || !IsWindowEnabled(s.top))
        return std::nullopt;
    // The deepest visible control under the point, disabled ones included.
    HWND h = s.top;
    POINT p = at;
    for (int depth = 0; depth < 16; ++depth) {
        HWND child = ChildWindowFromPointEx(h, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (child == nullptr || child == h)
            break;
        MapWindowPoints(h, child, &p, 1);
        h = child;
    }
    for (HWND w = h; w != nullptr && w != s.top; w = GetParent(w))
        if (auto it = s.roleByHwnd.find(w); it != s.roleByHwnd.end())
            return it->second;
    return std::nullopt;
}

void Win32Window::queueDrop(POINT at, const Drop& drop)
{
    const auto role = controlAt(at);
    if (!role || dropTargetFor(*role) == nullptr)
        return;
    // Handled once the drop is over: its handler may open a message box, which must not
    // keep the dragging program waiting.
    s_->queuedDrops.emplace_back(*role, drop);
    PostMessageW(s_->top, dropMessage, 0, 0);
}

HWND Win32Window::nextTabStop(HWND from, bool backwards) const
{
    std::vector<HWND> stops;
    for (const auto& control : controls()) {
        HWND h = base(*control).hwnd();
        if (h != nullptr && (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(h) &&
            IsWindowEnabled(h))
            stops.push_back(h);
    }
    if (stops.empty())
        return nullptr;
    auto at = std::find(stops.begin(), stops.end(), from);
    if (at == stops.end())
        return backwards ? stops.back() : stops.front();
    const std::size_t i = std::size_t(at - stops.begin());
    return stops[(i + (backwards ? stops.size() - 1 : 1)) % stops.size()];
}

bool Win32Window::routeChildMessage(HWND, UINT msg, WPARAM w, LPARAM l, LRESULT& result)
{
    const auto controlOf = [this](HWND h) -> win32::ControlBase* {
        auto it = s_->roleByHwnd.find(h);
        return it == s_->roleByHwnd.end() ? nullptr : &base(control(it->second));
    };
    switch (msg) {
    case WM_COMMAND: {
        win32::ControlBase* c = controlOf(reinterpret_cast<HWND>(l));
        if (c == nullptr || destroyed())
            return false;
        c->command(HIWORD(w));
        result = 0;
        return true;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        win32::ControlBase* c = controlOf(reinterpret_cast<HWND>(l));
        HBRUSH brush = c != nullptr ? c->colors(reinterpret_cast<HDC>(w)) : nullptr;
        if (brush == nullptr)
            return false;
        result = reinterpret_cast<LRESULT>(brush);
        return true;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        win32::ControlBase* c = controlOf(item->hwndItem);
        if (c == nullptr || !c->drawItem(*item))
            return false;
        result = TRUE;
        return true;
    }
    case WM_SETCURSOR:
        if (!runtime().waitCursor())
            return false;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        result = TRUE;
        return true;
    default:
        return false;
    }
}

// The window is activated or not: the keyboard goes back where it was, as in a dialog;
// at first to the first control that takes it.
bool Win32Window::activated(bool active)
{
    State& s = *s_;
    if (!active) {
        deactivated();
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(s.top, focus))
            s.focus = focus;
        return true;
    }
    if (!opened() || destroyed())
        return false;
    if (!IsIconic(s.top)) {
        // A control disabled meanwhile takes no keys: a locked text box does not know it
        // is disabled (its look), so the keyboard must not go back to it.
        if (s.focus == nullptr || !IsWindow(s.focus) || !IsChild(s.top, s.focus) || !IsWindowEnabled(s.focus))
            s.focus = nextTabStop(nullptr, false);
        SetFocus(s.focus != nullptr && IsChild(s.top, s.focus) ? s.focus : s.top);
    }
    activatedByUser();
    return true;
}

LRESULT Win32Window::message(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (s_->top == nullptr)
        s_->top = h;
    LRESULT result = 0;
    if (routeOwnMessage(h, msg, w, l, result))
        return result;
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    return DefWindowProcW(h, msg, w, l);
}

bool Win32Window::routeOwnMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result)
{
    result = 0;
    switch (msg) {
    case WM_COMMAND:
        // A control's, or a menu item's (an accelerator's would come with 1).
        if (l != 0)
            return routeChildMessage(h, msg, w, l, result);
        if (HIWORD(w) == 0)
            menuItemChosen(LOWORD(w));
        return true;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_DRAWITEM:
    case WM_SETCURSOR:
        return routeChildMessage(h, msg, w, l, result);
    case WM_TIMER:
        return timerTicked(w);
    case WM_SIZE:
        sized();
        return true;
    case WM_MOVE:
        geometryMayHaveChanged();
        return true;
    case WM_ACTIVATE:
        return activated(LOWORD(w) != WA_INACTIVE);
    case WM_CLOSE:
        // The close box destroys the window through the program's own path.
        closeRequested();
        return true;
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
        paintBackground(reinterpret_cast<HDC>(w));
        result = msg == WM_ERASEBKGND ? 1 : 0;
        return true;
    case WM_DROPFILES:
        filesDropped(reinterpret_cast<HDROP>(w));
        return true;
    case dropMessage:
        deliverQueuedDrops();
        return true;
    case Win32Runtime::trayMessage:
        static_cast<Win32Runtime&>(runtime()).trayMessageFor(*this, l);
        return true;
    case scriptMessage:
        if (auto script = std::exchange(s_->script, nullptr))
            script();
        return true;
    case WM_ENTERIDLE:
        return w == MSGF_MENU && popupMenuIdle();
    default:
        if (msg != taskbarCreatedMessage() || msg == 0)
            return false;
        static_cast<Win32Runtime&>(runtime()).shellRestarted();
        return true;
    }
}

void Win32Window::menuItemChosen(UINT id)
{
    auto it = s_->itemById.find(id);
    if (it != s_->itemById.end() && !destroyed())
        it->second->userSelected();
}

bool Win32Window::timerTicked(WPARAM id)
{
    for (const auto& control : controls())
        if (control->kind() == ControlKind::Timer && win32::timerId(*control) == id) {
            static_cast<TimerState&>(*control).tick();
            return true;
        }
    return false;
}

void Win32Window::sized()
{
    for (const auto& control : controls())
        base(*control).clientResized();
    geometryMayHaveChanged();
    // What the resized handler moved is painted anew once the window has its new size.
    RedrawWindow(s_->top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The window's color, and its picture from the top left when it has one.
void Win32Window::paintBackground(HDC dc)
{
    RECT area;
    GetClientRect(s_->top, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    win32::drawPixels(dc, 0, 0, s_->background, GetSysColor(COLOR_BTNFACE));
}

void Win32Window::filesDropped(HDROP files)
{
    POINT at{};
    DragQueryPoint(files, &at);
    const auto drop = win32::dropOf(files);
    DragFinish(files);
    if (const auto role = drop ? controlAt(at) : std::nullopt)
        deliverDrop(*role, *drop);
}

void Win32Window::deliverQueuedDrops()
{
    while (!s_->queuedDrops.empty() && !destroyed()) {
        auto [role, drop] = std::move(s_->queuedDrops.front());
        s_->queuedDrops.pop_front();
        deliverDrop(role, drop);
    }
}

// The scripted user's turn in a popup menu: it looks, then the menu closes.
bool Win32Window::popupMenuIdle()
{
    auto& rt = static_cast<Win32Runtime&>(runtime());
    if (!s_->tracking || rt.responder() == nullptr)
        return false;
    try {
        rt.responder()->popupMenuShown(*this, *std::exchange(s_->tracking, std::nullopt));
    } catch (...) {
        rt.keepPending(std::current_exception());
    }
    EndMenu();
    return true;
}

// ---------------------------------------------------------------------------------
// Win32Runtime

Win32Runtime::Win32Runtime() : Win32Runtime(Options{}) {}

Win32Runtime::Win32Runtime(Options options) : BaseRuntime(options, false), impl_(std::make_unique<Impl>())
{
    // Drag and drop, the shell and the imaging component need OLE on this thread.
    impl_->oleStarted = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    registerWindowClass();
    win32::registerControlClasses();
}

Win32Runtime::~Win32Runtime()
{
    if (BaseWindow* owner = tray().owner)
        setTrayIcon(*owner, {}, {});
    if (waitCursor())
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    freeAllWindows();
    if (impl_->oleStarted)
        OleUninitialize();
}

std::unique_ptr<BaseWindow> Win32Runtime::makeWindow(const WindowSpec& design, BaseWindow* owner)
{
    HWND ownerHwnd = owner != nullptr ? win32Window(*owner).hwnd() : nullptr;
    return std::unique_ptr<BaseWindow>(new Win32Window(*this, design, ownerHwnd));
}

void Win32Runtime::showOpened(BaseWindow& window)
{
    HWND top = win32Window(window).hwnd();
    // Showing activates the window: its activated event comes now.
    ShowWindow(top, SW_SHOW);
    SetForegroundWindow(top);
    UpdateWindow(top);
    if (!impl_->announced) {
        impl_->announced = true;
        announceReady();
    }
}

void Win32Runtime::runLoopUntil(const std::function<bool()>& done, Win32Window* modal)
{
    MSG msg;
    while (!done() && !pending()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(msg.wParam)); // for the loop outside this one
            break;
        }
        if (got == -1)
            break;
        // Escape closes a modal window, as it closes a dialog.
        if (modal != nullptr && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE &&
            (msg.hwnd == modal->hwnd() || IsChild(modal->hwnd(), msg.hwnd))) {
            modal->closeRequested();
            continue;
        }
        if (tabMovesFocus(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Runtime::runUntilDestroyed(BaseWindow& main)
{
    runLoopUntil([&] { return main.destroyed(); }, nullptr);
}

void Win32Runtime::modalOpening(BaseWindow&, BaseWindow* owner)
{
    // The owner takes no input while it is open.
    if (owner != nullptr)
        EnableWindow(win32Window(*owner).hwnd(), FALSE);
}

void Win32Runtime::runModalLoop(BaseWindow& modal, const std::function<void()>& script)
{
    Win32Window& w = win32Window(modal);
    if (script) {
        // The scripted user acts from inside the window's own loop, as messages do.
        w.s_->script = script;
        PostMessageW(w.hwnd(), scriptMessage, 0, 0);
    }
    runLoopUntil([&] { return w.destroyed(); }, &w);
}

void Win32Runtime::modalClosed(BaseWindow* owner, bool failed)
{
    if (owner == nullptr)
        return;
    HWND h = win32Window(*owner).hwnd();
    EnableWindow(h, TRUE);
    if (!failed && owner->shown())
        SetForegroundWindow(h);
}

void Win32Runtime::windowDestroyed(BaseWindow& window)
{
    Win32Window::State& s = *win32Window(window).s_;
    // The owner takes input again before the modal window goes, so that it is the one
    // the system activates next.
    if (s.owner != nullptr && IsWindow(s.owner))
        EnableWindow(s.owner, TRUE);
    // A menu of the window still tracked (open, or its title in the bar highlighted) has
    // a loop of the system's own running, inside which the close request came: it ends,
    // or our loops would never look again. Wine's loop ends on a WM_CANCELMODE in the
    // queue, also where no menu is open to cancel.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    if (GetGUIThreadInfo(GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMENUMODE) != 0 &&
        (gui.hwndMenuOwner == s.top || gui.hwndMenuOwner == nullptr)) {
        EndMenu();
        SendMessageW(s.top, WM_CANCELMODE, 0, 0);
        PostMessageW(s.top, WM_CANCELMODE, 0, 0);
    }
    ShowWindow(s.top, SW_HIDE);
    // A loop waiting for the next message looks again.
    PostMessageW(s.top, WM_NULL, 0, 0);
}

void Win32Runtime::wakeLoops()
{
    // No exception passes through the system's message dispatch: every loop of ours
    // ends, and the failure is thrown again where a test (or run()) asks for it.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

namespace {

HWND hwndOf(BaseWindow* owner)
{
    return owner != nullptr ? win32Window(*owner).hwnd() : nullptr;
}

} // namespace

std::optional<Text> Win32Runtime::systemFileDialog(BaseWindow* owner, bool save, const Text& title,
                                                   const Text& filter)
{
    return win32::showFileDialog(hwndOf(owner), save, title, filter, dialogFolder());
}

Answer Win32Runtime::systemMessageBox(BaseWindow* owner, const Text& text, const Text& title, Buttons buttons)
{
    return win32::showMessageBox(hwndOf(owner), text, title, buttons);
}

std::optional<Text> Win32Runtime::systemPasswordDialog(BaseWindow* owner, const Text& prompt,
                                                       const Text& title)
{
    return win32::showPasswordDialog(hwndOf(owner), prompt, title);
}

std::optional<Color> Win32Runtime::systemColorDialog(BaseWindow* owner, Color current)
{
    return win32::showColorDialog(hwndOf(owner), current);
}

bool Win32Runtime::showTrayIcon(BaseWindow& owner, const Bytes& icon, const Text& tip, bool replacing)
{
    HICON hicon = win32::iconOf(icon, GetSystemMetrics(SM_CXSMICON));
    if (hicon == nullptr)
        return false;
    NOTIFYICONDATAW data = trayData(win32Window(owner).hwnd());
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = trayMessage;
    data.hIcon = hicon;
    const std::wstring wide = toWide(tip);
    wcsncpy(data.szTip, wide.c_str(), std::size(data.szTip) - 1);
    bool shown = false;
    if (!replacing) {
        shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (shown) {
            // The shell then tells a right click and the context-menu key alike.
            data.uVersion = NOTIFYICON_VERSION;
            impl_->trayVersion3 = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
        }
    } else {
        shown = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }
    if (!shown) {
        DestroyIcon(hicon);
        return false;
    }
    if (impl_->trayHicon != nullptr)
        DestroyIcon(impl_->trayHicon);
    impl_->trayHicon = hicon;
    return true;
}

void Win32Runtime::removeTrayIcon(BaseWindow& owner)
{
    NOTIFYICONDATAW data = trayData(win32Window(owner).hwnd());
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (impl_->trayHicon != nullptr)
        DestroyIcon(impl_->trayHicon);
    impl_->trayHicon = nullptr;
}

void Win32Runtime::shellRestarted()
{
    BaseWindow* owner = tray().owner;
    if (owner == nullptr || impl_->trayHicon == nullptr)
        return;
    NOTIFYICONDATAW data = trayData(win32Window(*owner).hwnd());
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = trayMessage;
    data.hIcon = impl_->trayHicon;
    const std::wstring wide = toWide(tray().tip);
    wcsncpy(data.szTip, wide.c_str(), std::size(data.szTip) - 1);
    if (Shell_NotifyIconW(NIM_ADD, &data)) {
        data.uVersion = NOTIFYICON_VERSION;
        impl_->trayVersion3 = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
    }
}

void Win32Runtime::trayMessageFor(Win32Window& window, LPARAM event)
{
    switch (LOWORD(event)) {
    case WM_LBUTTONUP:
        // The release that ends a double click is no click of its own.
        if (std::exchange(window.s_->afterDoubleClick, false))
            return;
        trayEvent(window, TrayEvent::LeftClick);
        return;
    case WM_LBUTTONDBLCLK:
        window.s_->afterDoubleClick = true;
        trayEvent(window, TrayEvent::LeftDoubleClick);
        return;
    case WM_CONTEXTMENU:
        trayEvent(window, TrayEvent::RightUp);
        return;
    case WM_RBUTTONUP:
        // A shell that sends no WM_CONTEXTMENU after it.
        if (!impl_->trayVersion3)
            trayEvent(window, TrayEvent::RightUp);
        return;
    default:
        return;
    }
}

bool Win32Runtime::nativeTrayAvailable() const
{
    // The shell's task bar holds the notification area.
    return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

void Win32Runtime::systemPlaySound(const Bytes& wav)
{
    impl_->sounds.play(wav);
}

void Win32Runtime::showWaitCursor(bool on)
{
    // Now, and at every WM_SETCURSOR while it is on.
    SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void Win32Runtime::systemOpenUrl(const Text& address)
{
    // Failures are silent: there is nothing the user could do about them here.
    ShellExecuteW(nullptr, L"open", toWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

Text Win32Runtime::defaultDialogFolder() const
{
    // Left alone, a dialog opens in the working folder, which is the program's own.
    for (const KNOWNFOLDERID* id : {&FOLDERID_Pictures, &FOLDERID_Profile}) {
        wchar_t* path = nullptr;
        const HRESULT found = SHGetKnownFolderPath(*id, 0, nullptr, &path);
        std::wstring folder = SUCCEEDED(found) && path != nullptr ? path : L"";
        CoTaskMemFree(path);
        const DWORD attributes =
            folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return win32::storedPath(folder);
    }
    return {};
}

Rect Win32Runtime::screenArea() const
{
    RECT area{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

} // namespace veil::platform
