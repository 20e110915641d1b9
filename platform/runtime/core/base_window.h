#pragma once
// A window of any backend: its table, the controls and menu items built from it by
// role, its handlers and where it stands (opened, destroyed, active, the handler depth
// its loop runs at). Everything that is not the window system's is done here once; a
// backend derives, builds its native window in its constructor through the builders
// below, implements the hooks, and reports what the window system tells it through the
// event calls.
#include "platform/runtime/core/controls.h"
#include "platform/runtime/runtime.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veil::platform {

class BaseRuntime;

using DropHandler = std::function<void(const Drop&)>;

class BaseWindow : public Window {
  public:
    ~BaseWindow() override;
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    // --- Window ---
    const std::string& role() const final { return design_.role; }
    Text title() const final { return design_.title; }
    Bytes icon() const final { return design_.icon; }
    bool visible() const final { return !destroyed_ && nativeVisible(); }
    void setVisible(bool visible) final;
    void setPositionState(PositionState state) final;
    void destroy() final;
    Control& control(std::string_view role) final;
    MenuItem& menuItem(std::string_view role) final;
    void popupMenu(std::string_view role) final;
    void bindDropTarget(std::string_view controlRole, DropHandler handler) final;
    void giveFiles(std::string_view controlRole, const std::vector<Text>& paths) final;
    void onCreated(std::function<void()> handler) final { created_ = std::move(handler); }
    void onMoved(std::function<void()> handler) final { moved_ = std::move(handler); }
    void onResized(std::function<void()> handler) final { resized_ = std::move(handler); }
    void onActivated(std::function<void()> handler) final { activated_ = std::move(handler); }
    void onTrayEvent(std::function<void(TrayEvent)> handler) final { tray_ = std::move(handler); }
    void onWillDestroy(std::function<void()> handler) final { willDestroy_ = std::move(handler); }

    // --- Where it stands ---
    const WindowSpec& design() const { return design_; }
    // Its outer place on the screen, frame included.
    virtual Rect placeOnScreen() const = 0;
    bool opened() const { return opened_; }
    bool destroyed() const { return destroyed_; }
    bool active() const { return active_; }
    // Visible and not minimized: what the user can reach.
    bool shown() const { return visible() && positionState() != PositionState::Minimised; }
    // Shown, and the control with every control it lies in visible (and enabled).
    bool reachable(std::string_view role, bool needEnabled) const;
    // The menu popupMenu() showed last.
    const std::optional<std::string>& poppedUpMenu() const { return poppedUp_; }
    // Where a drop on the control goes: its own target, or else the one of the nearest
    // control it lies in; nullptr when none is bound.
    const DropHandler* dropTargetFor(std::string_view controlRole) const;
    // Whether the control has a target of its own.
    bool dropTargetBound(std::string_view controlRole) const { return dropTargets_.count(controlRole) != 0; }
    // The controls in the table's order.
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    const std::string& parentOf(std::string_view controlRole) const;
    // nullptr for a role the table lacks.
    const Control* findControl(std::string_view role) const
    {
        auto it = controlByRole_.find(role);
        return it == controlByRole_.end() ? nullptr : it->second;
    }

    // --- What the window system tells ---
    // The user activated it (or the system did as it showed it).
    void activatedByUser();
    void deactivated() { active_ = false; }
    // The close box: destroys the window through the program's own path.
    void closeRequested();
    // Hands a drop on the control to the target it goes to, if any.
    void deliverDrop(std::string_view controlRole, const Drop& drop);
    // The outer size and place as the window system has them now, and whether it is
    // minimized: moved (also on minimizing) and resized are raised on changes only.
    // Minimized, a window keeps the size and place it had.
    void geometryChanged(Size outer, int left, int top, bool minimized);

  protected:
    BaseWindow(BaseRuntime& runtime, const WindowSpec& design);
    BaseRuntime& runtime() const { return runtime_; }
    void requireAlive() const;
    // Frees the controls and menu items ahead of the native window they live in.
    void freeControls();

    // --- Building, from the backend's constructor ---
    // What each control is given: the window's dispatch, the clock, the color dialog.
    ControlContext controlContext();
    Dispatch dispatcher();
    // Builds every control of the table through `make` (ControlSpec -> unique_ptr<Control>),
    // once each role is known to be unique, and checks that every control lies in one
    // that exists.
    template <class Make> void buildControls(Make&& make);
    // Builds the menu bar's nodes into `bar` and the hidden menus' into `top`:
    // `addMenu(node, into)` makes a menu and gives what its nodes go into,
    // `addItem(node, into, inPopup)` makes an item (a unique_ptr<MenuItemState>).
    template <class Into, class AddMenu, class AddItem>
    void buildMenus(Into bar, Into top, AddMenu&& addMenu, AddItem&& addItem);
    // The user's view of it changed: these raise the events.
    void setActive(bool active) { active_ = active; }
    void raiseActivated();
    void raiseMoved();
    void raiseResized();
    // The outer size the program was last told of, and whether the window was minimized
    // then: a minimized window keeps reporting that size.
    Size toldOuterSize() const { return lastOuter_; }
    bool toldMinimized() const { return lastMinimized_; }

    // --- Native hooks ---
    virtual bool nativeVisible() const = 0;
    virtual void showVisible(bool visible) = 0;
    // Only while visible.
    virtual void showPositionState(PositionState state) = 0;
    virtual void showPopupMenu(std::string_view role) = 0;
    // A drop target was bound to (or taken from) the control.
    virtual void dropTargetChanged(Control& /*control*/) {}

  private:
    friend class BaseRuntime;
    void claimRole(const std::string& role);
    template <class Into, class AddMenu, class AddItem>
    void addMenus(const std::vector<MenuNode>& nodes, Into into, bool inPopup, bool popupTop,
                  AddMenu& addMenu, AddItem& addItem);

    BaseRuntime& runtime_;
    WindowSpec design_;
    std::vector<std::unique_ptr<Control>> controls_; // in table order
    std::map<std::string, Control*, std::less<>> controlByRole_;
    std::map<std::string, std::string, std::less<>> parentByRole_; // empty: the window
    std::vector<std::unique_ptr<MenuItemState>> items_;
    std::map<std::string, MenuItemState*, std::less<>> itemByRole_;
    std::set<std::string, std::less<>> menus_;      // nodes with children: not selectable
    std::set<std::string, std::less<>> popupMenus_; // the hidden top-level menus
    std::set<std::string, std::less<>> usedRoles_;
    std::map<std::string, DropHandler, std::less<>> dropTargets_;

    int loopDepth_ = 0; // how many handlers run around this window's own loop
    bool opened_ = false;
    bool destroyed_ = false;
    bool active_ = false;
    std::optional<std::string> poppedUp_;
    // What the program was last told, to raise moved and resized on changes only.
    Size lastOuter_;
    int lastLeft_ = 0;
    int lastTop_ = 0;
    bool lastMinimized_ = false;

    std::function<void()> created_, moved_, resized_, activated_, willDestroy_;
    std::function<void(TrayEvent)> tray_;
};

template <class Make> void BaseWindow::buildControls(Make&& make)
{
    std::set<std::string_view> roles;
    for (const ControlSpec& c : design_.controls) {
        if (c.role.empty())
            throw std::logic_error("window " + design_.role + ": a control has no role");
        claimRole(c.role);
        roles.insert(c.role);
    }
    for (const ControlSpec& c : design_.controls)
        if (!c.parent.empty() && (!roles.count(c.parent) || c.parent == c.role))
            throw std::logic_error("window " + design_.role + ": control " + c.role + " lies in unknown " +
                                   c.parent);
    for (const ControlSpec& c : design_.controls) {
        std::unique_ptr<Control> control = make(c);
        controlByRole_.emplace(c.role, control.get());
        parentByRole_.emplace(c.role, c.parent);
        controls_.push_back(std::move(control));
    }
}

template <class Into, class AddMenu, class AddItem>
void BaseWindow::buildMenus(Into bar, Into top, AddMenu&& addMenu, AddItem&& addItem)
{
    addMenus(design_.menuBar, bar, false, false, addMenu, addItem);
    addMenus(design_.popupMenus, top, true, true, addMenu, addItem);
}

template <class Into, class AddMenu, class AddItem>
void BaseWindow::addMenus(const std::vector<MenuNode>& nodes, Into into, bool inPopup, bool popupTop,
                          AddMenu& addMenu, AddItem& addItem)
{
    for (const MenuNode& node : nodes) {
        claimRole(node.role);
        if (!node.children.empty()) {
            menus_.insert(node.role);
            if (popupTop)
                popupMenus_.insert(node.role);
            addMenus(node.children, addMenu(node, into), inPopup, false, addMenu, addItem);
            continue;
        }
        if (popupTop)
            throw std::logic_error("window " + design_.role + ": popup menu " + node.role + " has no items");
        auto item = addItem(node, into, inPopup);
        itemByRole_.emplace(node.role, item.get());
        items_.push_back(std::move(item));
    }
}

} // namespace veil::platform
