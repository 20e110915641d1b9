#include "platform/runtime/win32/win32_runtime.h"

#include "platform/files.h"
#include "platform/runtime/handler_failure.h"
#include "platform/runtime/handler_nesting.h"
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
// A popup menu a script forgot to close is closed after this long.
constexpr UINT_PTR popupGuardTimer = 0x7EEF;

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

void CALLBACK closeForgottenMenu(HWND h, UINT, UINT_PTR id, DWORD)
{
    KillTimer(h, id);
    EndMenu();
}

class Win32MenuItem final : public MenuItem {
  public:
    Win32MenuItem(const MenuNode& node, HMENU menu, UINT id, bool inPopup, win32::Dispatch dispatch)
        : role_(node.role), menu_(menu), id_(id), inPopup_(inPopup), dispatch_(std::move(dispatch))
    {
        setChecked(node.checked);
    }
    const std::string& role() const override { return role_; }
    bool checked() const override { return checked_; }
    void setChecked(bool checked) override
    {
        // A check mark is the program's to set; the system never toggles it.
        checked_ = checked;
        CheckMenuItem(menu_, id_, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
    void onSelected(std::function<void()> handler) override { selected_ = std::move(handler); }
    void select()
    {
        if (selected_)
            dispatch_(selected_);
    }
    UINT id() const { return id_; }
    bool inPopup() const { return inPopup_; }

  private:
    std::string role_;
    HMENU menu_;
    UINT id_;
    bool inPopup_;
    win32::Dispatch dispatch_;
    bool checked_ = false;
    std::function<void()> selected_;
};

} // namespace

// What the runtime keeps; its windows reach it too.
struct Win32Runtime::Impl {
    Options options;
    std::vector<std::unique_ptr<Win32Window>> windows;
    win32::DialogResponder* responder = nullptr;
    std::function<void(const Text&)> urlOpener;

    std::int64_t clock = 0;
    HandlerNesting<Win32Window> nesting;
    std::exception_ptr pending;

    Win32Window* trayOwner = nullptr;
    HICON trayHicon = nullptr;
    bool trayVersion3 = false; // the shell sends WM_CONTEXTMENU for the context-menu key
    Text trayTip;
    Bytes trayIcon;
    bool trayAbsent = false;
    Text dialogFolder; // empty: the default

    bool waitCursor = false;
    bool oleStarted = false;
    bool announced = false;
    win32::SoundPlayer sounds;
};

// ---------------------------------------------------------------------------------
// Win32Window

struct Win32Window::State {
    State(Win32Runtime& rt, const WindowSpec& d) : runtime(rt), design(d) {}

    Win32Runtime& runtime;
    WindowSpec design;
    HWND top = nullptr;
    HWND owner = nullptr; // a modal window's owner, disabled while it is open
    HMENU bar = nullptr;
    std::vector<std::unique_ptr<Control>> controls;
    std::map<std::string, Control*, std::less<>> controlByRole;
    std::map<std::string, std::string, std::less<>> parentByRole;
    std::map<HWND, ControlBase*> controlByHwnd;
    std::vector<std::unique_ptr<Win32MenuItem>> items;
    std::map<std::string, Win32MenuItem*, std::less<>> itemByRole;
    std::map<UINT, Win32MenuItem*> itemById;
    std::map<std::string, HMENU, std::less<>> popupMenus;
    std::set<std::string> usedRoles;

    std::map<HWND, std::function<void(const Drop&)>> dropHandlers;
    IDropTarget* dropTarget = nullptr;
    bool dropRegistered = false;
    std::deque<std::pair<std::function<void(const Drop&)>, Drop>> queuedDrops;

    win32::IconPair icons;
    picture::Pixels background;

    bool opened = false;
    bool destroyed = false;
    bool active = false;
    std::optional<std::string> poppedUp;
    std::optional<std::string> tracking; // the popup menu the system's menu loop shows now
    HWND focus = nullptr;                // the control that had the keyboard focus
    bool afterDoubleClick = false;       // the tray's release that ends a double click
    std::function<void()> script;
    // How many handlers run around this window's own loop: 0 for a main window.
    int loopDepth = 0;

    // What the program was last told, to raise moved and resized on changes only.
    Size lastOuter;
    POINT lastPos{};
    bool lastMinimised = false;

    std::function<void()> created, moved, resized, activated, willDestroy;
    std::function<void(TrayEvent)> tray;

    void claimRole(const std::string& role)
    {
        if (role.empty())
            return;
        if (!usedRoles.insert(role).second)
            throw std::logic_error("window " + design.role + ": role " + role + " is used twice");
    }
};

Win32Window::Win32Window(Win32Runtime& runtime, const WindowSpec& design, HWND owner)
    : s_(std::make_unique<State>(runtime, design))
{
    State& s = *s_;
    const win32::Dispatch dispatch = [this](const std::function<void()>& handler) {
        s_->runtime.dispatch(*this, handler);
    };

    // Menus first: the bar is part of the window from its creation.
    UINT nextId = firstMenuId;
    auto addMenus = [&](auto& self, const std::vector<MenuNode>& nodes, HMENU into, bool inPopup) -> void {
        for (const MenuNode& node : nodes) {
            s.claimRole(node.role);
            if (!node.children.empty()) {
                HMENU menu = CreatePopupMenu();
                if (into != nullptr)
                    AppendMenuW(into, MF_POPUP | MF_STRING, UINT_PTR(menu), toWide(node.caption).c_str());
                else
                    s.popupMenus.emplace(node.role, menu);
                self(self, node.children, menu, inPopup);
                continue;
            }
            if (into == nullptr)
                throw std::logic_error("window " + design.role + ": popup menu " + node.role +
                                       " has no items");
            const UINT id = nextId++;
            AppendMenuW(into, MF_STRING, id, toWide(node.caption).c_str());
            s.items.push_back(std::make_unique<Win32MenuItem>(node, into, id, inPopup, dispatch));
            s.itemByRole.emplace(node.role, s.items.back().get());
            s.itemById.emplace(id, s.items.back().get());
        }
    };
    for (const ControlSpec& c : design.controls) {
        if (c.role.empty())
            throw std::logic_error("window " + design.role + ": a control has no role");
        s.claimRole(c.role);
    }
    if (!design.menuBar.empty()) {
        s.bar = CreateMenu();
        addMenus(addMenus, design.menuBar, s.bar, false);
    }
    addMenus(addMenus, design.popupMenus, nullptr, true);

    // The controls paint themselves, a transparent one asking its parent for what lies
    // beneath (WM_PRINTCLIENT), so that the window's own painting never covers them.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (design.minimizeButton)
        style |= WS_MINIMIZEBOX;
    if (design.maximizeButton)
        style |= WS_MAXIMIZEBOX;
    if (design.resizable)
        style |= WS_THICKFRAME;
    // At the table's place with its outer size: the frame, the title and the menu bar
    // take their share of it, as the tables were drawn for.
    s.top = CreateWindowExW(0, windowClass, toWide(design.title).c_str(), style, design.place.left,
                            design.place.top, design.place.width, design.place.height, owner, s.bar,
                            instance(), this);
    if (s.top == nullptr) {
        if (s.bar != nullptr)
            DestroyMenu(s.bar);
        for (const auto& [role, menu] : s.popupMenus)
            DestroyMenu(menu);
        throw std::system_error(int(GetLastError()), std::system_category(), "CreateWindowExW");
    }

    s.icons = win32::iconsOf(design.icon);
    if (s.icons.big != nullptr)
        SendMessageW(s.top, WM_SETICON, ICON_BIG, LPARAM(s.icons.big));
    if (s.icons.small != nullptr)
        SendMessageW(s.top, WM_SETICON, ICON_SMALL, LPARAM(s.icons.small));
    if (!design.background.empty())
        s.background = picture::decodePixels(design.background);

    win32::ControlHost host;
    host.dispatch = dispatch;
    host.topLevel = s.top;
    host.manualClock = runtime.manualClock() ? &runtime.clock() : nullptr;
    host.waitCursor = &runtime.waitCursorFlag();
    host.chooseColor = [this](Color current) { return s_->runtime.chooseColor(*this, current); };
    host.routeChildMessage = [this](HWND from, UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
        return routeChildMessage(from, msg, w, l, result);
    };
    for (const ControlSpec& c : design.controls) {
        auto control = win32::makeControl(c, s.top, host);
        if (HWND h = base(*control).hwnd())
            s.controlByHwnd.emplace(h, &base(*control));
        s.controlByRole.emplace(c.role, control.get());
        s.parentByRole.emplace(c.role, c.parent);
        s.controls.push_back(std::move(control));
    }
    // Controls that lie inside another one move into its window.
    for (const ControlSpec& c : design.controls) {
        if (c.parent.empty())
            continue;
        auto parent = s.controlByRole.find(c.parent);
        if (parent == s.controlByRole.end() || base(*parent->second).hwnd() == nullptr || c.parent == c.role)
            throw std::logic_error("window " + design.role + ": control " + c.role + " lies in unknown " +
                                   c.parent);
        Control& child = *s.controlByRole.at(c.role);
        if (HWND h = base(child).hwnd()) {
            SetParent(h, base(*parent->second).hwnd());
            child.setPlace(child.place());
            child.setVisible(child.visible());
        }
    }
    // Later rows lie over earlier ones: a notice over the text it covers.
    for (const auto& control : s.controls)
        if (HWND h = base(*control).hwnd())
            SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (const auto& control : s.controls)
        base(*control).clientResized();

    // Drops come to the top level, which hands them on by position: the system gives
    // a disabled control none.
    s.dropTarget = win32::makeDropTarget(
        s.top, [this](POINT at) { return dropHandlerAt(at) != nullptr; },
        [this](POINT at, const Drop& drop) { queueDrop(at, drop); });
    s.dropRegistered = RegisterDragDrop(s.top, s.dropTarget) == S_OK;

    s.lastOuter = {design.place.width, design.place.height};
    s.lastPos = {design.place.left, design.place.top};
}

Win32Window::~Win32Window()
{
    State& s = *s_;
    if (s.top != nullptr && s.dropRegistered)
        RevokeDragDrop(s.top);
    if (s.dropTarget != nullptr)
        s.dropTarget->Release();
    // Controls inside others go first: they come later in the table.
    while (!s.controls.empty())
        s.controls.pop_back();
    s.items.clear();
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

const std::string& Win32Window::role() const
{
    return s_->design.role;
}
Text Win32Window::title() const
{
    return s_->design.title;
}
Bytes Win32Window::icon() const
{
    return s_->design.icon;
}
const WindowSpec& Win32Window::design() const
{
    return s_->design;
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
bool Win32Window::destroyed() const
{
    return s_->destroyed;
}
bool Win32Window::active() const
{
    return s_->active;
}
std::optional<std::string> Win32Window::poppedUpMenu() const
{
    return s_->poppedUp;
}

bool Win32Window::visible() const
{
    return !s_->destroyed && IsWindowVisible(s_->top);
}

void Win32Window::setVisible(bool visible)
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
    ShowWindow(s_->top, visible ? SW_SHOW : SW_HIDE);
    if (!visible)
        s_->active = false;
}

Size Win32Window::outerSize() const
{
    if (IsIconic(s_->top))
        return s_->lastOuter;
    RECT r;
    GetWindowRect(s_->top, &r);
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

bool Win32Window::shown() const
{
    return visible() && !IsIconic(s_->top);
}

void Win32Window::centre()
{
    const Rect area = s_->runtime.screenArea();
    const Size outer = outerSize();
    SetWindowPos(s_->top, nullptr, area.left + (area.width - outer.width) / 2,
                 area.top + (area.height - outer.height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::setPositionState(PositionState state)
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
    if (!visible())
        return;
    switch (state) {
    case PositionState::Minimised:
        ShowWindow(s_->top, SW_MINIMIZE);
        break;
    case PositionState::Maximised:
        ShowWindow(s_->top, SW_MAXIMIZE);
        break;
    case PositionState::Normal:
    case PositionState::Centred:
        // A window minimised from maximised comes back maximised first.
        if (IsIconic(s_->top))
            ShowWindow(s_->top, SW_RESTORE);
        if (IsZoomed(s_->top))
            ShowWindow(s_->top, SW_RESTORE);
        if (state == PositionState::Centred)
            centre();
        break;
    }
    geometryChanged();
}

void Win32Window::geometryChanged()
{
    State& s = *s_;
    if (!s.opened || s.destroyed || s.top == nullptr)
        return;
    const bool minimised = IsIconic(s.top) != FALSE;
    RECT r;
    GetWindowRect(s.top, &r);
    // Minimised, a window lies off the screen at the size of its button: the program
    // keeps the place and size it had.
    const Size outer = minimised ? s.lastOuter : Size{r.right - r.left, r.bottom - r.top};
    const POINT pos = minimised ? s.lastPos : POINT{r.left, r.top};
    const bool resized = outer != s.lastOuter;
    const bool moved = pos.x != s.lastPos.x || pos.y != s.lastPos.y || minimised != s.lastMinimised;
    s.lastOuter = outer;
    s.lastPos = pos;
    s.lastMinimised = minimised;
    if (minimised)
        s.active = false;
    if (resized)
        s.runtime.dispatch(*this, s.resized);
    if (moved && !s.destroyed)
        s.runtime.dispatch(*this, s.moved);
}

void Win32Window::closeRequested()
{
    if (s_->destroyed)
        return;
    s_->runtime.dispatch(*this, [this] { destroy(); });
}

void Win32Window::runTrayHandler(TrayEvent event)
{
    if (s_->destroyed)
        return;
    const auto handler = s_->tray;
    s_->runtime.dispatch(*this, [&] {
        if (handler)
            handler(event);
    });
}

void Win32Window::destroy()
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
    s_->runtime.requestDestroy(*this);
}

Control& Win32Window::control(std::string_view role)
{
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no control " + std::string(role));
    return *it->second;
}

MenuItem& Win32Window::menuItem(std::string_view role)
{
    auto it = s_->itemByRole.find(role);
    if (it == s_->itemByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no menu item " + std::string(role));
    return *it->second;
}

HWND Win32Window::controlHwnd(std::string_view role) const
{
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no control " + std::string(role));
    return base(*it->second).hwnd();
}

HMENU Win32Window::popupMenuHandle(std::string_view role) const
{
    auto it = s_->popupMenus.find(role);
    if (it == s_->popupMenus.end())
        throw std::logic_error("window " + s_->design.role + " has no popup menu " + std::string(role));
    return it->second;
}

UINT Win32Window::menuItemId(std::string_view itemRole) const
{
    auto it = s_->itemByRole.find(itemRole);
    if (it == s_->itemByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no menu item " + std::string(itemRole));
    return it->second->id();
}

bool Win32Window::inPopupMenu(std::string_view itemRole) const
{
    auto it = s_->itemByRole.find(itemRole);
    return it != s_->itemByRole.end() && it->second->inPopup();
}

bool Win32Window::reachable(std::string_view role, bool needEnabled) const
{
    if (!shown())
        return false;
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        return false;
    // A control inside a hidden or disabled one is out of reach as well.
    const Control* c = it->second;
    for (std::size_t depth = 0; c != nullptr && depth <= s_->controls.size(); ++depth) {
        if (!c->visible() || (needEnabled && !c->enabled()))
            return false;
        const std::string& parent = s_->parentByRole.at(c->role());
        if (parent.empty())
            return true;
        auto p = s_->controlByRole.find(parent);
        c = p == s_->controlByRole.end() ? nullptr : p->second;
    }
    return false;
}

void Win32Window::popupMenu(std::string_view role)
{
    HMENU menu = popupMenuHandle(role);
    State& s = *s_;
    s.poppedUp = std::string(role);
    POINT at{};
    GetCursorPos(&at);
    // The menu goes when the user clicks elsewhere only if its window is in front, also
    // a window hidden in the tray.
    SetForegroundWindow(s.top);
    s.tracking = std::string(role);
    if (s.runtime.responder() != nullptr)
        SetTimer(s.top, popupGuardTimer, 5000, closeForgottenMenu);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, s.top, nullptr);
    KillTimer(s.top, popupGuardTimer);
    s.tracking.reset();
    PostMessageW(s.top, WM_NULL, 0, 0);
}

void Win32Window::bindDropTarget(std::string_view controlRole, std::function<void(const Drop&)> handler)
{
    Control& target = control(controlRole); // throws for a role the table lacks
    HWND h = base(target).hwnd();
    if (h == nullptr)
        throw std::logic_error("control " + target.role() + " cannot take drops");
    if (handler)
        s_->dropHandlers[h] = std::move(handler);
    else
        s_->dropHandlers.erase(h);
    DragAcceptFiles(s_->top, s_->dropHandlers.empty() ? FALSE : TRUE);
}

const std::function<void(const Drop&)>* Win32Window::dropHandlerAt(POINT at) const
{
    const State& s = *s_;
    // A window under a modal one takes no drops, as it takes no clicks.
    if (s.destroyed || !IsWindowVisible(s.top) || !IsWindowEnabled(s.top))
        return nullptr;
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
    // A control inside another passes a drop on to the outer one's target.
    for (HWND w = h; w != nullptr && w != s.top; w = GetParent(w)) {
        auto it = s.dropHandlers.find(w);
        if (it != s.dropHandlers.end())
            return &it->second;
    }
    return nullptr;
}

void Win32Window::queueDrop(POINT at, const Drop& drop)
{
    const auto* handler = dropHandlerAt(at);
    if (handler == nullptr)
        return;
    // Handled once the drop is over: its handler may open a message box, which must not
    // keep the dragging program waiting.
    s_->queuedDrops.emplace_back(*handler, drop);
    PostMessageW(s_->top, dropMessage, 0, 0);
}

void Win32Window::onCreated(std::function<void()> handler)
{
    s_->created = std::move(handler);
}
void Win32Window::onMoved(std::function<void()> handler)
{
    s_->moved = std::move(handler);
}
void Win32Window::onResized(std::function<void()> handler)
{
    s_->resized = std::move(handler);
}
void Win32Window::onActivated(std::function<void()> handler)
{
    s_->activated = std::move(handler);
}
void Win32Window::onTrayEvent(std::function<void(TrayEvent)> handler)
{
    s_->tray = std::move(handler);
}
void Win32Window::onWillDestroy(std::function<void()> handler)
{
    s_->willDestroy = std::move(handler);
}

std::vector<Win32Window::DrawnText> Win32Window::drawnTexts(std::string_view canvasRole) const
{
    auto it = s_->controlByRole.find(canvasRole);
    if (it == s_->controlByRole.end() || it->second->kind() != ControlKind::Canvas)
        throw std::logic_error("window " + s_->design.role + " has no canvas " + std::string(canvasRole));
    std::vector<DrawnText> out;
    for (const auto& d : win32::canvasTexts(*it->second))
        out.push_back({d.x, d.y, d.text});
    return out;
}

HWND Win32Window::nextTabStop(HWND from, bool backwards) const
{
    std::vector<HWND> stops;
    for (const auto& control : s_->controls) {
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
    State& s = *s_;
    switch (msg) {
    case WM_COMMAND: {
        auto it = s.controlByHwnd.find(reinterpret_cast<HWND>(l));
        if (it == s.controlByHwnd.end() || s.destroyed)
            return false;
        it->second->command(HIWORD(w));
        result = 0;
        return true;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        auto it = s.controlByHwnd.find(reinterpret_cast<HWND>(l));
        if (it == s.controlByHwnd.end())
            return false;
        HBRUSH brush = it->second->colors(reinterpret_cast<HDC>(w));
        if (brush == nullptr)
            return false;
        result = reinterpret_cast<LRESULT>(brush);
        return true;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        auto it = s.controlByHwnd.find(item->hwndItem);
        if (it == s.controlByHwnd.end() || !it->second->drawItem(*item))
            return false;
        result = TRUE;
        return true;
    }
    case WM_SETCURSOR:
        if (s.runtime.waitCursorFlag()) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            result = TRUE;
            return true;
        }
        return false;
    default:
        return false;
    }
}

LRESULT Win32Window::message(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    State& s = *s_;
    if (s.top == nullptr)
        s.top = h;
    switch (msg) {
    case WM_COMMAND:
        if (l == 0) {
            // A menu's item (an accelerator's would come with 1).
            auto it = s.itemById.find(LOWORD(w));
            if (HIWORD(w) == 0 && it != s.itemById.end() && !s.destroyed)
                it->second->select();
            return 0;
        }
        [[fallthrough]];
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_DRAWITEM:
    case WM_SETCURSOR: {
        LRESULT result = 0;
        if (routeChildMessage(h, msg, w, l, result))
            return result;
        break;
    }
    case WM_TIMER:
        for (const auto& control : s.controls)
            if (control->kind() == ControlKind::Timer && win32::timerId(*control) == w) {
                if (!s.destroyed)
                    win32::timerFired(*control);
                return 0;
            }
        break;
    case WM_SIZE:
        for (const auto& control : s.controls)
            base(*control).clientResized();
        geometryChanged();
        // What the resized handler moved is painted anew once the window has its new size.
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return 0;
    case WM_MOVE:
        geometryChanged();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(w) == WA_INACTIVE) {
            s.active = false;
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(s.top, focus))
                s.focus = focus;
            return 0;
        }
        if (s.opened && !s.destroyed) {
            s.active = true;
            // The keyboard goes back where it was, as in a dialog; at first to the first
            // control that takes it.
            if (!IsIconic(s.top)) {
                if (s.focus == nullptr || !IsWindow(s.focus) || !IsChild(s.top, s.focus))
                    s.focus = nextTabStop(nullptr, false);
                SetFocus(s.focus != nullptr && IsChild(s.top, s.focus) ? s.focus : s.top);
            }
            s.runtime.dispatch(*this, s.activated);
            return 0;
        }
        break;
    case WM_CLOSE:
        // The close box destroys the window through the program's own path.
        closeRequested();
        return 0;
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
        // The window's colour, and its picture from the top left when it has one.
        HDC dc = reinterpret_cast<HDC>(w);
        RECT area;
        GetClientRect(h, &area);
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        win32::drawPixels(dc, 0, 0, s.background, GetSysColor(COLOR_BTNFACE));
        return msg == WM_ERASEBKGND ? 1 : 0;
    }
    case WM_DROPFILES: {
        auto files = reinterpret_cast<HDROP>(w);
        POINT at{};
        DragQueryPoint(files, &at);
        const auto drop = win32::dropOf(files);
        DragFinish(files);
        const auto* handler = drop ? dropHandlerAt(at) : nullptr;
        if (handler != nullptr) {
            const auto deliver = *handler;
            s.runtime.dispatch(*this, [&] { deliver(*drop); });
        }
        return 0;
    }
    case dropMessage:
        while (!s.queuedDrops.empty() && !s.destroyed) {
            auto [handler, drop] = std::move(s.queuedDrops.front());
            s.queuedDrops.pop_front();
            s.runtime.dispatch(*this, [&] { handler(drop); });
        }
        return 0;
    case Win32Runtime::trayMessage:
        s.runtime.trayMessageFor(*this, l);
        return 0;
    case scriptMessage:
        if (auto script = std::exchange(s.script, nullptr))
            script();
        return 0;
    case WM_ENTERIDLE:
        // A script's turn in a popup menu: it looks, then the menu closes.
        if (w == MSGF_MENU && s.tracking && s.runtime.responder() != nullptr) {
            const std::string role = *std::exchange(s.tracking, std::nullopt);
            try {
                s.runtime.responder()->popupMenuShown(*this, role);
            } catch (...) {
                s.runtime.keepPending(std::current_exception());
            }
            EndMenu();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        break;
    default:
        if (msg == taskbarCreatedMessage() && msg != 0) {
            s.runtime.shellRestarted();
            return 0;
        }
        break;
    }
    return DefWindowProcW(h, msg, w, l);
}

// ---------------------------------------------------------------------------------
// Win32Runtime

Win32Runtime::Win32Runtime() : Win32Runtime(Options{}) {}

Win32Runtime::Win32Runtime(Options options) : impl_(std::make_unique<Impl>())
{
    impl_->options = options;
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
    if (impl_->trayOwner != nullptr)
        setTrayIcon(*impl_->trayOwner, {}, {});
    if (impl_->waitCursor)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    impl_->windows.clear();
    if (impl_->oleStarted)
        OleUninitialize();
}

bool Win32Runtime::manualClock() const
{
    return impl_->options.manualClock;
}
const std::int64_t& Win32Runtime::clock() const
{
    return impl_->clock;
}
const bool& Win32Runtime::waitCursorFlag() const
{
    return impl_->waitCursor;
}
win32::DialogResponder* Win32Runtime::responder() const
{
    return impl_->responder;
}

void Win32Runtime::runNested(const std::function<void()>& handler)
{
    impl_->nesting.run(handler, [this](Win32Window& window) { destroyNow(window); });
}

void Win32Runtime::dispatch(Win32Window& from, const std::function<void()>& handler)
{
    std::exception_ptr failure;
    try {
        runNested(handler);
        return;
    } catch (const ScriptMissing&) {
        keepPending(std::current_exception());
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler's work ends here; the window and what it shows stay.
    try {
        Win32Window* owner = &from;
        if (owner->destroyed() && !impl_->windows.empty())
            owner = impl_->windows.front().get();
        const Text title = impl_->windows.empty() ? Text() : impl_->windows.front()->title();
        runNested([&] { reportHandlerFailure(*this, *owner, title, failure); });
    } catch (...) {
        keepPending(std::current_exception());
    }
}

void Win32Runtime::keepPending(std::exception_ptr failure)
{
    // No exception passes through the system's message dispatch: the first one is kept
    // and thrown again where a test (or run()) asks for it, and every loop of ours ends.
    if (!impl_->pending)
        impl_->pending = std::move(failure);
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void Win32Runtime::rethrowPending()
{
    if (auto pending = std::exchange(impl_->pending, nullptr))
        std::rethrow_exception(pending);
}

void Win32Runtime::requestDestroy(Win32Window& window)
{
    if (window.s_->destroyed)
        return;
    if (impl_->nesting.ask(window, window.s_->loopDepth))
        runNested({}); // no handler runs in its loop: it acts now
}

void Win32Runtime::destroyNow(Win32Window& window)
{
    Win32Window::State& s = *window.s_;
    if (s.destroyed)
        return;
    const auto handler = s.willDestroy;
    runNested(handler);
    s.destroyed = true;
    s.active = false;
    for (const auto& control : s.controls)
        if (control->kind() == ControlKind::Timer)
            win32::stopTimer(*control);
    if (impl_->trayOwner == &window)
        setTrayIcon(window, {}, {});
    // The owner takes input again before the modal window goes, so that it is the one
    // the system activates next.
    if (s.owner != nullptr && IsWindow(s.owner))
        EnableWindow(s.owner, TRUE);
    ShowWindow(s.top, SW_HIDE);
    // A loop waiting for the next message looks again.
    PostMessageW(s.top, WM_NULL, 0, 0);
}

void Win32Runtime::freeWindow(Win32Window& window)
{
    impl_->nesting.forget(window);
    if (impl_->trayOwner == &window)
        setTrayIcon(window, {}, {});
    std::erase_if(impl_->windows, [&](const std::unique_ptr<Win32Window>& w) { return w.get() == &window; });
}

Win32Window& Win32Runtime::makeWindow(const WindowSpec& design, HWND owner)
{
    impl_->windows.push_back(std::unique_ptr<Win32Window>(new Win32Window(*this, design, owner)));
    return *impl_->windows.back();
}

Window& Win32Runtime::createWindow(const WindowSpec& design)
{
    return makeWindow(design, nullptr);
}

void Win32Runtime::open(Window& window)
{
    auto& w = dynamic_cast<Win32Window&>(window);
    if (w.s_->destroyed)
        throw std::logic_error("window " + w.role() + " is destroyed");
    if (w.s_->opened)
        throw std::logic_error("window " + w.role() + " is opened twice");
    w.s_->opened = true;
    runNested(w.s_->created);
    if (w.s_->destroyed)
        return;
    // Showing activates the window: its activated event comes now.
    ShowWindow(w.s_->top, SW_SHOW);
    SetForegroundWindow(w.s_->top);
    UpdateWindow(w.s_->top);
    if (!impl_->announced) {
        impl_->announced = true;
        announceReady();
    }
}

void Win32Runtime::runLoopUntil(const std::function<bool()>& done, Win32Window* modal)
{
    MSG msg;
    while (!done() && !impl_->pending) {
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

int Win32Runtime::run(Window& main)
{
    auto& w = dynamic_cast<Win32Window&>(main);
    rethrowPending();
    if (w.destroyed())
        return 0;
    runLoopUntil([&] { return w.destroyed(); }, nullptr);
    rethrowPending();
    return 0;
}

void Win32Runtime::pumpMessages()
{
    MSG msg;
    // Bounded: a window that keeps asking to be painted does not hold a test forever.
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Runtime::showModal(Window& owner, const WindowSpec& design,
                             const std::function<void(Window&)>& bind)
{
    auto* o = dynamic_cast<Win32Window*>(&owner);
    HWND ownerHwnd = o != nullptr && !o->destroyed() ? o->hwnd() : nullptr;
    Win32Window& w = makeWindow(design, ownerHwnd);
    w.s_->owner = ownerHwnd;
    // Its loop runs inside the handler that opened it: a close request made in there
    // acts when the handler in there returns, while the opener still waits here.
    w.s_->loopDepth = impl_->nesting.depth();
    std::exception_ptr failure;
    try {
        if (bind)
            bind(w);
        // The owner takes no input while it is open.
        if (ownerHwnd != nullptr)
            EnableWindow(ownerHwnd, FALSE);
        open(w);
        if (!w.destroyed()) {
            if (impl_->responder != nullptr) {
                // The scripted user acts from inside the window's own loop, as messages do.
                w.s_->script = [this, &w, &failure] {
                    try {
                        impl_->responder->modalWindow(w);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!w.destroyed())
                        destroyNow(w);
                };
                PostMessageW(w.hwnd(), scriptMessage, 0, 0);
            }
            runLoopUntil([&] { return w.destroyed(); }, &w);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!w.destroyed())
        destroyNow(w);
    freeWindow(w);
    if (ownerHwnd != nullptr && IsWindow(ownerHwnd))
        EnableWindow(ownerHwnd, TRUE);
    if (failure)
        std::rethrow_exception(failure);
    if (o != nullptr && o->shown())
        SetForegroundWindow(o->hwnd());
}

std::size_t Win32Runtime::windowCount() const
{
    return impl_->windows.size();
}

namespace {

HWND ownerOf(Window& owner)
{
    auto* w = dynamic_cast<Win32Window*>(&owner);
    return w != nullptr && !w->destroyed() ? w->hwnd() : nullptr;
}

} // namespace

std::optional<Text> Win32Runtime::openFileDialog(Window& owner, const Text& title, const Text& filter)
{
    std::optional<Text> chosen =
        impl_->responder != nullptr
            ? impl_->responder->fileDialog(false, title, filter)
            : win32::showFileDialog(ownerOf(owner), false, title, filter, dialogFolder());
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

std::optional<Text> Win32Runtime::saveFileDialog(Window& owner, const Text& title, const Text& filter)
{
    std::optional<Text> chosen =
        impl_->responder != nullptr
            ? impl_->responder->fileDialog(true, title, filter)
            : win32::showFileDialog(ownerOf(owner), true, title, filter, dialogFolder());
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

Answer Win32Runtime::messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons)
{
    if (impl_->responder != nullptr)
        return impl_->responder->messageBox(text, title, buttons);
    return win32::showMessageBox(ownerOf(owner), text, title, buttons);
}

std::optional<Text> Win32Runtime::passwordDialog(Window& owner, const Text& prompt, const Text& title)
{
    if (impl_->responder != nullptr)
        return impl_->responder->passwordDialog(prompt, title);
    return win32::showPasswordDialog(ownerOf(owner), prompt, title);
}

std::optional<Color> Win32Runtime::chooseColor(Win32Window& owner, Color current)
{
    if (impl_->responder != nullptr)
        return impl_->responder->colorDialog(current);
    return win32::showColorDialog(ownerOf(owner), current);
}

namespace {

NOTIFYICONDATAW trayData(HWND window)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return data;
}

} // namespace

void Win32Runtime::setTrayIcon(Window& owner, const Bytes& icon, const Text& tip)
{
    Impl& i = *impl_;
    auto removeShown = [&] {
        if (i.trayOwner == nullptr)
            return;
        NOTIFYICONDATAW data = trayData(i.trayOwner->hwnd());
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (i.trayHicon != nullptr)
            DestroyIcon(i.trayHicon);
        i.trayHicon = nullptr;
        i.trayOwner = nullptr;
        i.trayTip.clear();
        i.trayIcon.clear();
    };
    auto* window = dynamic_cast<Win32Window*>(&owner);
    if (icon.empty() || window == nullptr) {
        removeShown();
        return;
    }
    if (!trayAvailable())
        return;
    if (i.trayOwner != window)
        removeShown();
    HICON hicon = win32::iconOf(icon, GetSystemMetrics(SM_CXSMICON));
    if (hicon == nullptr)
        return;
    NOTIFYICONDATAW data = trayData(window->hwnd());
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = trayMessage;
    data.hIcon = hicon;
    const std::wstring wide = toWide(tip);
    wcsncpy(data.szTip, wide.c_str(), std::size(data.szTip) - 1);
    bool shown = false;
    if (i.trayOwner == nullptr) {
        shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (shown) {
            // The shell then tells a right click and the context-menu key alike.
            data.uVersion = NOTIFYICON_VERSION;
            i.trayVersion3 = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
        }
    } else {
        shown = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }
    if (!shown) {
        DestroyIcon(hicon);
        return;
    }
    if (i.trayHicon != nullptr)
        DestroyIcon(i.trayHicon);
    i.trayHicon = hicon;
    i.trayOwner = window;
    i.trayTip = tip;
    i.trayIcon = icon;
}

void Win32Runtime::shellRestarted()
{
    Impl& i = *impl_;
    if (i.trayOwner == nullptr || i.trayHicon == nullptr)
        return;
    NOTIFYICONDATAW data = trayData(i.trayOwner->hwnd());
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = trayMessage;
    data.hIcon = i.trayHicon;
    const std::wstring wide = toWide(i.trayTip);
    wcsncpy(data.szTip, wide.c_str(), std::size(data.szTip) - 1);
    if (Shell_NotifyIconW(NIM_ADD, &data)) {
        data.uVersion = NOTIFYICON_VERSION;
        i.trayVersion3 = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
    }
}

void Win32Runtime::trayMessageFor(Win32Window& window, LPARAM event)
{
    if (impl_->trayOwner != &window || window.destroyed())
        return;
    switch (LOWORD(event)) {
    case WM_LBUTTONUP:
        // The release that ends a double click is no click of its own.
        if (std::exchange(window.s_->afterDoubleClick, false))
            return;
        window.runTrayHandler(TrayEvent::LeftClick);
        return;
    case WM_LBUTTONDBLCLK:
        window.s_->afterDoubleClick = true;
        window.runTrayHandler(TrayEvent::LeftDoubleClick);
        return;
    case WM_CONTEXTMENU:
        window.runTrayHandler(TrayEvent::RightUp);
        return;
    case WM_RBUTTONUP:
        // A shell that sends no WM_CONTEXTMENU after it.
        if (!impl_->trayVersion3)
            window.runTrayHandler(TrayEvent::RightUp);
        return;
    default:
        return;
    }
}

bool Win32Runtime::trayAvailable() const
{
    // The shell's task bar holds the notification area.
    return !impl_->trayAbsent && FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

void Win32Runtime::setTrayAbsent(bool absent)
{
    if (absent && impl_->trayOwner != nullptr)
        setTrayIcon(*impl_->trayOwner, {}, {});
    impl_->trayAbsent = absent;
}

bool Win32Runtime::trayShown() const
{
    return impl_->trayOwner != nullptr;
}

Text Win32Runtime::trayTip() const
{
    return impl_->trayTip;
}

Bytes Win32Runtime::trayIcon() const
{
    return impl_->trayIcon;
}

void Win32Runtime::playSound(const Bytes& wav)
{
    impl_->sounds.play(wav);
}

void Win32Runtime::setWaitCursor(bool on)
{
    if (on == impl_->waitCursor)
        return;
    impl_->waitCursor = on;
    // Now, and at every WM_SETCURSOR while it is on.
    SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

bool Win32Runtime::waitCursor() const
{
    return impl_->waitCursor;
}

void Win32Runtime::openUrl(const Text& address)
{
    if (impl_->urlOpener) {
        impl_->urlOpener(address);
        return;
    }
    // Failures are silent: there is nothing the user could do about them here.
    ShellExecuteW(nullptr, L"open", toWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool Win32Runtime::startProgram(const Text& path)
{
    return platform::startProgram(path);
}

Text Win32Runtime::programDirectory() const
{
    return platform::programDirectory();
}

void Win32Runtime::setDialogFolder(const Text& folder)
{
    impl_->dialogFolder = folder;
}

Text Win32Runtime::dialogFolder() const
{
    if (!impl_->dialogFolder.empty())
        return impl_->dialogFolder;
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

void Win32Runtime::setDialogResponder(win32::DialogResponder* responder)
{
    impl_->responder = responder;
}

void Win32Runtime::setUrlOpener(std::function<void(const Text&)> opener)
{
    impl_->urlOpener = std::move(opener);
}

void Win32Runtime::advance(int ms)
{
    if (!impl_->options.manualClock)
        throw std::logic_error("advance() needs the manual clock");
    if (ms < 0)
        throw std::logic_error("the clock cannot run backwards");
    const std::int64_t until = impl_->clock + ms;
    for (;;) {
        Control* next = nullptr;
        win32::ManualTick nextTick{};
        for (const auto& window : impl_->windows) {
            if (window->destroyed())
                continue;
            for (const auto& control : window->s_->controls) {
                if (control->kind() != ControlKind::Timer)
                    continue;
                const auto tick = win32::manualDue(*control);
                if (!tick || tick->due > until)
                    continue;
                if (next == nullptr || tick->due < nextTick.due ||
                    (tick->due == nextTick.due && tick->serial < nextTick.serial)) {
                    next = control.get();
                    nextTick = *tick;
                }
            }
        }
        if (next == nullptr)
            break;
        impl_->clock = std::max(impl_->clock, nextTick.due);
        win32::manualFire(*next);
    }
    impl_->clock = std::max(impl_->clock, until);
}

Win32Window& Win32Runtime::window(std::string_view role)
{
    for (auto it = impl_->windows.rbegin(); it != impl_->windows.rend(); ++it)
        if ((*it)->role() == role)
            return **it;
    throw std::logic_error("no window " + std::string(role) + " was built");
}

Rect Win32Runtime::screenArea() const
{
    RECT area{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

} // namespace veil::platform
