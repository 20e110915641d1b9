/*
 * Keeps the backend-independent state of one window: its table, lookups from role to control, menu
 * item, parent and drop handler, and the opened, destroyed and active flags the runtime also sets.
 * The program's calls check that the window is alive and pass the visible work to the backend's
 * hooks. Window-system events enter through activatedByUser, closeRequested, deliverDrop and
 * geometryChanged, are ignored once the window is destroyed, and run their handlers through the
 * runtime's dispatch, so a failure becomes a message box.
 */
#include "platform/runtime/core/base_window.h"

#include "platform/runtime/core/base_runtime.h"

namespace veil::platform {

// The last geometry starts as the table's place, so the first geometryChanged raises resized or
// moved only where the real window differs from it.
BaseWindow::BaseWindow(BaseRuntime& runtime, const WindowSpec& design)
    : runtime_(runtime), design_(design), lastOuter_{design.place.width, design.place.height},
      lastLeft_(design.place.left), lastTop_(design.place.top)
{
}

BaseWindow::~BaseWindow()
{
    freeControls();
}

// The ones inside others (later in the table) before those they lie in, then the menu
// items.
void BaseWindow::freeControls()
{
    // The role maps point into the controls and items, so they are emptied before those are freed.
    controlByRole_.clear();
    itemByRole_.clear();
    while (!controls_.empty())
        controls_.pop_back();
    items_.clear();
}

void BaseWindow::requireAlive() const
{
    if (destroyed_)
        throw std::logic_error("window " + design_.role + " is destroyed");
}

void BaseWindow::claimRole(const std::string& role)
{
    // An unnamed part claims nothing, so any number of parts may have no role.
    if (role.empty())
        return;
    if (!usedRoles_.insert(role).second)
        throw std::logic_error("window " + design_.role + ": role " + role + " is used twice");
}

Dispatch BaseWindow::dispatcher()
{
    return [this](const std::function<void()>& handler) { runtime_.dispatch(*this, handler); };
}

ControlContext BaseWindow::controlContext()
{
    ControlContext context;
    context.dispatch = dispatcher();
    // Null unless the runtime was made with a manual clock; the controls then tick from the
    // system's clock.
    context.clock = runtime_.manualClock();
    context.chooseColor = [this](Color current) { return runtime_.chooseColor(*this, current); };
    return context;
}

void BaseWindow::setVisible(bool visible)
{
    requireAlive();
    showVisible(visible);
}

void BaseWindow::setPositionState(PositionState state)
{
    requireAlive();
    // A hidden window ignores the request.
    if (!visible())
        return;
    showPositionState(state);
}

void BaseWindow::destroy()
{
    requireAlive();
    // The destroy may wait until the handler running in this window's loop returns.
    runtime_.requestDestroy(*this);
}

Control& BaseWindow::control(std::string_view role)
{
    auto it = controlByRole_.find(role);
    if (it == controlByRole_.end())
        throw std::logic_error("window " + design_.role + " has no control " + std::string(role));
    return *it->second;
}

MenuItem& BaseWindow::menuItem(std::string_view role)
{
    auto it = itemByRole_.find(role);
    if (it == itemByRole_.end()) {
        // A menu's role gets its own message, telling it apart from a role the window lacks.
        if (menus_.count(role))
            throw std::logic_error(std::string(role) + " is a menu, not an item");
        throw std::logic_error("window " + design_.role + " has no menu item " + std::string(role));
    }
    return *it->second;
}

const std::string& BaseWindow::parentOf(std::string_view controlRole) const
{
    auto it = parentByRole_.find(controlRole);
    if (it == parentByRole_.end())
        throw std::logic_error("window " + design_.role + " has no control " + std::string(controlRole));
    return it->second;
}

void BaseWindow::popupMenu(std::string_view role)
{
    requireAlive();
    if (!popupMenus_.count(role))
        throw std::logic_error("window " + design_.role + " has no popup menu " + std::string(role));
    poppedUp_ = std::string(role);
    showPopupMenu(role);
}

void BaseWindow::bindDropTarget(std::string_view controlRole, DropHandler handler)
{
    Control& target = control(controlRole); // throws for a role the table lacks
    // A null handler unbinds the control; the backend hears of the change either way.
    if (handler)
        dropTargets_[std::string(controlRole)] = std::move(handler);
    else if (auto it = dropTargets_.find(controlRole); it != dropTargets_.end())
        dropTargets_.erase(it);
    dropTargetChanged(target);
}

void BaseWindow::giveFiles(std::string_view controlRole, const std::vector<Text>& paths)
{
    control(controlRole); // throws for a role the table lacks
    // An empty list delivers nothing.
    if (!paths.empty())
        deliverDrop(controlRole, Drop::ofFiles(paths));
}

const DropHandler* BaseWindow::dropTargetFor(std::string_view controlRole) const
{
    // The nearest bound control: a drop on a control inside another reaches the outer
    // one's target when the inner one has none, as the window system has it.
    std::string role(controlRole);
    // The depth bound ends a cycle of parents: with a parent of b and b parent of a, the walk
    // stops after one step more than there are controls and returns null.
    for (std::size_t depth = 0; !role.empty() && depth <= controls_.size(); ++depth) {
        auto it = dropTargets_.find(role);
        if (it != dropTargets_.end())
            return &it->second;
        auto parent = parentByRole_.find(role);
        if (parent == parentByRole_.end())
            return nullptr;
        role = parent->second;
    }
    return nullptr;
}

bool BaseWindow::reachable(std::string_view role, bool needEnabled) const
{
    if (!shown())
        return false;
    auto it = controlByRole_.find(role);
    if (it == controlByRole_.end())
        return false;
    // A control inside a hidden or disabled one is out of reach as well; a cycle of
    // parents reaches nothing.
    const Control* c = it->second;
    for (std::size_t depth = 0; c != nullptr && depth <= controls_.size(); ++depth) {
        if (!c->visible() || (needEnabled && !c->enabled()))
            return false;
        // A control's parent is empty when it lies directly in the window.
        const std::string& parent = parentByRole_.at(c->role());
        if (parent.empty())
            return true;
        auto p = controlByRole_.find(parent);
        c = p == controlByRole_.end() ? nullptr : p->second;
    }
    return false;
}

void BaseWindow::raiseActivated()
{
    // A copy runs, so a handler that rebinds activated_ does not free the function it is running.
    const auto handler = activated_;
    runtime_.dispatch(*this, handler);
}

void BaseWindow::raiseMoved()
{
    const auto handler = moved_;
    runtime_.dispatch(*this, handler);
}

void BaseWindow::raiseResized()
{
    const auto handler = resized_;
    runtime_.dispatch(*this, handler);
}

void BaseWindow::activatedByUser()
{
    if (!opened_ || destroyed_)
        return;
    active_ = true;
    raiseActivated();
}

void BaseWindow::closeRequested()
{
    if (destroyed_)
        return;
    // Going through dispatch, a close is deferred like a destroy a handler asks for, and a failure
    // in it is shown in a message box.
    runtime_.dispatch(*this, [this] { destroy(); });
}

void BaseWindow::deliverDrop(std::string_view controlRole, const Drop& drop)
{
    if (destroyed_)
        return;
    const DropHandler* target = dropTargetFor(controlRole);
    if (target == nullptr)
        return; // nothing accepts it: the drop is refused
    // A copy, since the handler may unbind itself and erase the entry the pointer points into.
    const DropHandler handler = *target;
    runtime_.dispatch(*this, [&] { handler(drop); });
}

void BaseWindow::geometryChanged(Size outer, int left, int top, bool minimized)
{
    if (!opened_ || destroyed_)
        return;
    // A minimised window keeps its last normal geometry: minimising a 400x300 window at 10,20
    // raises moved (the minimised flag changed) but not resized, and restoring it there raises
    // moved again.
    if (minimized) {
        outer = lastOuter_;
        left = lastLeft_;
        top = lastTop_;
    }
    const bool resized = outer != lastOuter_;
    const bool moved = left != lastLeft_ || top != lastTop_ || minimized != lastMinimized_;
    lastOuter_ = outer;
    lastLeft_ = left;
    lastTop_ = top;
    lastMinimized_ = minimized;
    if (minimized)
        active_ = false;
    if (resized)
        raiseResized();
    // The resized handler may have destroyed the window; then moved is not raised.
    if (moved && !destroyed_)
        raiseMoved();
}

} // namespace veil::platform
