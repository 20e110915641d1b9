#include "platform/runtime/null/null_runtime.h"

#include "platform/runtime/handler_nesting.h"

#include "platform/files.h"
#include "platform/runtime/picture.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace veil::platform {

namespace {

// Failure texts are read by people: stored-code-page texts are shown as UTF-8.
std::string quoted(const Text& text)
{
    return "\"" + text::toUtf8(text) + "\"";
}

std::string kindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Canvas:
        return "canvas";
    case ControlKind::Label:
        return "label";
    case ControlKind::EditBox:
        return "edit box";
    case ControlKind::CheckBox:
        return "check box";
    case ControlKind::PictureButton:
        return "picture button";
    case ControlKind::Timer:
        return "timer";
    case ControlKind::ColorPicker:
        return "colour picker";
    case ControlKind::StatusBar:
        return "status bar";
    }
    return "control";
}

std::string answerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return "OK";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    case Answer::Closed:
        return "Closed";
    }
    return "?";
}

// What every control keeps: its row of the table, as changed since.
template <class Base> class Common : public Base {
  public:
    explicit Common(const ControlSpec& design)
        : role_(design.role), kind_(design.kind), place_(design.place), visible_(design.visible),
          enabled_(design.enabled)
    {
    }
    const std::string& role() const override { return role_; }
    ControlKind kind() const override { return kind_; }
    Rect place() const override { return place_; }
    void setPlace(const Rect& place) override { place_ = place; }
    bool visible() const override { return visible_; }
    void setVisible(bool visible) override { visible_ = visible; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }

  private:
    std::string role_;
    ControlKind kind_;
    Rect place_;
    bool visible_;
    bool enabled_;
};

class NullEditBox final : public Common<EditBox> {
  public:
    explicit NullEditBox(const ControlSpec& design) : Common(design), text_(design.text) {}
    Text text() const override { return text_; }
    void setText(const Text& text) override { text_ = text; }
    Color textColor() const override { return color_; }
    void setTextColor(Color color) override { color_ = color; }
    void onKeyPressed(std::function<void(int)> handler) override { keyPressed = std::move(handler); }
    std::function<void(int)> keyPressed;

  private:
    Text text_;
    Color color_;
};

class NullCheckBox final : public Common<CheckBox> {
  public:
    explicit NullCheckBox(const ControlSpec& design) : Common(design), checked_(design.checked) {}
    bool checked() const override { return checked_; }
    void setChecked(bool checked) override { checked_ = checked; }
    void onClicked(std::function<void()> handler) override { clicked = std::move(handler); }
    std::function<void()> clicked;

  private:
    bool checked_;
};

class NullLabel final : public Common<Label> {
  public:
    explicit NullLabel(const ControlSpec& design) : Common(design), caption_(design.text) {}
    Text caption() const override { return caption_; }
    void setCaption(const Text& caption) override { caption_ = caption; }
    void onPressed(std::function<void()> handler) override { pressed = std::move(handler); }
    std::function<void()> pressed;

  private:
    Text caption_;
};

class NullPictureButton final : public Common<PictureButton> {
  public:
    explicit NullPictureButton(const ControlSpec& design) : Common(design), picture_(design.picture) {}
    Bytes picture() const override { return picture_; }
    void setPicture(const Bytes& picture) override { picture_ = picture; }
    void onClicked(std::function<void()> handler) override { clicked = std::move(handler); }
    std::function<void()> clicked;

  private:
    Bytes picture_;
};

class NullTimer final : public Common<Timer> {
  public:
    NullTimer(const ControlSpec& design, const std::int64_t& clock, std::uint64_t serial)
        : Common(design), clock_(clock), serial_(serial)
    {
        setPeriod(design.periodMs);
    }
    int period() const override { return period_; }
    void setPeriod(int periodMs) override
    {
        period_ = std::max(periodMs, 0);
        due = clock_ + period_;
    }
    void onTick(std::function<void()> handler) override { tick = std::move(handler); }
    std::uint64_t serial() const { return serial_; }

    std::function<void()> tick;
    std::int64_t due = 0;

  private:
    const std::int64_t& clock_;
    std::uint64_t serial_;
    int period_ = 0;
};

class NullColorPicker final : public Common<ColorPicker> {
  public:
    explicit NullColorPicker(const ControlSpec& design) : Common(design) {}
    Color color() const override { return color_; }
    void setColor(Color color) override { color_ = color; }
    void onChanged(std::function<void(Color)> handler) override { changed = std::move(handler); }
    std::function<void(Color)> changed;

  private:
    Color color_;
};

class NullStatusBar final : public Common<StatusBar> {
  public:
    explicit NullStatusBar(const ControlSpec& design) : Common(design) {}
    void addPane(int width) override { panes_.push_back({std::max(width, 0), {}}); }
    int paneCount() const override { return int(panes_.size()); }
    void setPaneText(int index, const Text& text) override
    {
        if (inRange(index))
            panes_[std::size_t(index)].text = text;
    }
    Text paneText(int index) const override
    {
        return inRange(index) ? panes_[std::size_t(index)].text : Text();
    }
    void setPaneWidth(int index, int width) override
    {
        if (inRange(index))
            panes_[std::size_t(index)].width = std::max(width, 0);
    }
    int paneWidth(int index) const override { return inRange(index) ? panes_[std::size_t(index)].width : 0; }

  private:
    struct Pane {
        int width;
        Text text;
    };
    bool inRange(int index) const { return index >= 0 && std::size_t(index) < panes_.size(); }
    std::vector<Pane> panes_;
};

class NullCanvas final : public Common<Canvas> {
  public:
    explicit NullCanvas(const ControlSpec& design) : Common(design) { setPicture(design.picture); }
    // Painting repaints the whole canvas: whatever was drawn on it is gone.
    void setPicture(Bytes bytes) override
    {
        drawn.clear();
        const auto size = picture::probe(bytes);
        picture_ = size ? std::move(bytes) : Bytes();
        size_ = size.value_or(Size{});
    }
    Bytes picture() const override { return picture_; }
    Size pictureSize() const override { return size_; }
    void drawText(int x, int y, const Text& text) override
    {
        // The same text drawn again in the same place paints over itself.
        const NullWindow::DrawnText d{x, y, text};
        if (std::find(drawn.begin(), drawn.end(), d) == drawn.end())
            drawn.push_back(d);
    }

    std::vector<NullWindow::DrawnText> drawn;

  private:
    Bytes picture_;
    Size size_;
};

class NullMenuItem final : public MenuItem {
  public:
    NullMenuItem(const MenuNode& node, bool inPopup)
        : role_(node.role), checked_(node.checked), inPopup_(inPopup)
    {
    }
    const std::string& role() const override { return role_; }
    bool checked() const override { return checked_; }
    void setChecked(bool checked) override { checked_ = checked; }
    void onSelected(std::function<void()> handler) override { selected = std::move(handler); }
    bool inPopup() const { return inPopup_; }
    std::function<void()> selected;

  private:
    std::string role_;
    bool checked_;
    bool inPopup_;
};

} // namespace

// ---------------------------------------------------------------------------------
// NullWindow

struct NullWindow::State {
    State(NullRuntime& rt, const WindowSpec& design)
        : runtime(rt), design(design), place(design.place), normalPlace(design.place)
    {
    }

    NullRuntime& runtime;
    WindowSpec design;
    int loopDepth = 0;                              // how many handlers run around this window's own loop
    std::vector<std::unique_ptr<Control>> controls; // in table order
    std::map<std::string, Control*, std::less<>> controlByRole;
    std::map<std::string, std::string, std::less<>> parentByRole; // empty: the window
    std::vector<std::unique_ptr<NullMenuItem>> items;
    std::map<std::string, NullMenuItem*, std::less<>> itemByRole;
    std::set<std::string, std::less<>> menus;      // nodes with children: not selectable
    std::set<std::string, std::less<>> popupMenus; // top-level hidden menus
    std::map<std::string, std::function<void(const Drop&)>, std::less<>> dropTargets;

    bool opened = false;
    bool visible = false;
    bool destroyed = false;
    bool active = false;
    PositionState state = PositionState::Normal;
    PositionState beforeMinimise = PositionState::Normal;
    Rect place;       // outer place on the screen
    Rect normalPlace; // where a restore goes back to
    std::optional<std::string> poppedUp;

    std::function<void()> created, moved, resized, activated, willDestroy;
    std::function<void(TrayEvent)> tray;

    void addMenus(const std::vector<MenuNode>& nodes, bool inPopup)
    {
        for (const MenuNode& node : nodes) {
            claimRole(node.role);
            if (!node.children.empty()) {
                menus.insert(node.role);
                addMenus(node.children, inPopup);
                continue;
            }
            items.push_back(std::make_unique<NullMenuItem>(node, inPopup));
            itemByRole.emplace(node.role, items.back().get());
        }
    }
    void claimRole(const std::string& role)
    {
        if (role.empty())
            return;
        if (!usedRoles.insert(role).second)
            throw std::logic_error("window " + design.role + ": role " + role + " is used twice");
    }
    std::set<std::string> usedRoles;
};

NullWindow::NullWindow(NullRuntime& runtime, const WindowSpec& design)
    : s_(std::make_unique<State>(runtime, design))
{
    State& s = *s_;
    for (const ControlSpec& c : design.controls) {
        if (c.role.empty())
            throw std::logic_error("window " + design.role + ": a control has no role");
        s.claimRole(c.role);
        std::unique_ptr<Control> control;
        switch (c.kind) {
        case ControlKind::Canvas:
            control = std::make_unique<NullCanvas>(c);
            break;
        case ControlKind::Label:
            control = std::make_unique<NullLabel>(c);
            break;
        case ControlKind::EditBox:
            control = std::make_unique<NullEditBox>(c);
            break;
        case ControlKind::CheckBox:
            control = std::make_unique<NullCheckBox>(c);
            break;
        case ControlKind::PictureButton:
            control = std::make_unique<NullPictureButton>(c);
            break;
        case ControlKind::Timer:
            control = std::make_unique<NullTimer>(c, runtime.clockRef(), runtime.nextSerial());
            break;
        case ControlKind::ColorPicker:
            control = std::make_unique<NullColorPicker>(c);
            break;
        case ControlKind::StatusBar:
            control = std::make_unique<NullStatusBar>(c);
            break;
        }
        s.controlByRole.emplace(c.role, control.get());
        s.parentByRole.emplace(c.role, c.parent);
        s.controls.push_back(std::move(control));
    }
    for (const ControlSpec& c : design.controls)
        if (!c.parent.empty() && !s.controlByRole.count(c.parent))
            throw std::logic_error("window " + design.role + ": control " + c.role + " lies in unknown " +
                                   c.parent);
    s.addMenus(design.menuBar, false);
    s.addMenus(design.popupMenus, true);
    for (const MenuNode& node : design.popupMenus)
        s.popupMenus.insert(node.role);
}

NullWindow::~NullWindow() = default;

const std::string& NullWindow::role() const
{
    return s_->design.role;
}
Text NullWindow::title() const
{
    return s_->design.title;
}
Bytes NullWindow::icon() const
{
    return s_->design.icon;
}
bool NullWindow::visible() const
{
    return s_->visible;
}
Size NullWindow::outerSize() const
{
    return {s_->place.width, s_->place.height};
}
PositionState NullWindow::positionState() const
{
    return s_->state;
}
bool NullWindow::destroyed() const
{
    return s_->destroyed;
}
bool NullWindow::active() const
{
    return s_->active;
}
std::optional<std::string> NullWindow::poppedUpMenu() const
{
    return s_->poppedUp;
}
Rect NullWindow::placeOnScreen() const
{
    return s_->place;
}

bool NullWindow::shown() const
{
    return s_->visible && !s_->destroyed && s_->state != PositionState::Minimised;
}

void NullWindow::requireAlive() const
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
}

bool NullWindow::reachable(const Control& control, bool needEnabled) const
{
    if (!shown())
        return false;
    // A control inside a hidden or disabled one is out of reach as well.
    const Control* c = &control;
    for (int depth = 0; c != nullptr && depth <= int(s_->controls.size()); ++depth) {
        if (!c->visible() || (needEnabled && !c->enabled()))
            return false;
        const std::string& parent = s_->parentByRole.at(c->role());
        if (parent.empty())
            return true;
        auto it = s_->controlByRole.find(parent);
        c = it == s_->controlByRole.end() ? nullptr : it->second;
    }
    return c == nullptr; // a cycle of parents reaches nothing
}

void NullWindow::setVisible(bool visible)
{
    requireAlive();
    setShownState(visible, s_->state);
}

void NullWindow::setShownState(bool visible, PositionState state)
{
    const bool wasShown = shown();
    s_->visible = visible;
    s_->state = state;
    if (!shown())
        s_->active = false;
    else if (!wasShown) {
        s_->active = true;
        s_->runtime.dispatch(s_->activated);
    }
}

void NullWindow::setPositionState(PositionState state)
{
    requireAlive();
    if (!s_->visible)
        return;
    changePositionState(state);
}

void NullWindow::changePositionState(PositionState target)
{
    State& s = *s_;
    const PositionState from = s.state;
    const Rect before = s.place;
    Rect place = s.place;
    PositionState to = target;
    switch (target) {
    case PositionState::Minimised:
        if (from == PositionState::Minimised)
            return;
        s.beforeMinimise = from;
        break;
    case PositionState::Maximised:
        if (from == PositionState::Maximised)
            return;
        place = {0, 0, NullRuntime::screen.width, NullRuntime::screen.height};
        break;
    case PositionState::Normal:
        if (from == PositionState::Normal)
            return;
        place = s.normalPlace;
        break;
    case PositionState::Centred:
        to = PositionState::Normal;
        place = s.normalPlace;
        place.left = (NullRuntime::screen.width - place.width) / 2;
        place.top = (NullRuntime::screen.height - place.height) / 2;
        break;
    }
    if (to == PositionState::Normal)
        s.normalPlace = place;
    s.place = place;
    const bool resized = place.width != before.width || place.height != before.height;
    const bool moved = place.left != before.left || place.top != before.top ||
                       (from == PositionState::Minimised) != (to == PositionState::Minimised);
    const bool wasShown = shown();
    s.state = to;
    if (!shown())
        s.active = false;
    if (resized)
        s.runtime.dispatch(s.resized);
    if (moved)
        s.runtime.dispatch(s.moved);
    if (!wasShown && shown() && !s.destroyed) {
        s.active = true;
        s.runtime.dispatch(s.activated);
    }
}

void NullWindow::setOuterPlace(const Rect& place)
{
    State& s = *s_;
    const Rect before = s.place;
    s.place = place;
    s.normalPlace = place;
    if (place.width != before.width || place.height != before.height)
        s.runtime.dispatch(s.resized);
    if (place.left != before.left || place.top != before.top)
        s.runtime.dispatch(s.moved);
}

void NullWindow::destroy()
{
    requireAlive();
    s_->runtime.requestDestroy(*this);
}

Control& NullWindow::control(std::string_view role)
{
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no control " + std::string(role));
    return *it->second;
}

MenuItem& NullWindow::menuItem(std::string_view role)
{
    auto it = s_->itemByRole.find(role);
    if (it == s_->itemByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no menu item " + std::string(role));
    return *it->second;
}

void NullWindow::popupMenu(std::string_view role)
{
    requireAlive();
    if (!s_->popupMenus.count(role))
        throw std::logic_error("window " + s_->design.role + " has no popup menu " + std::string(role));
    s_->poppedUp = std::string(role);
}

void NullWindow::bindDropTarget(std::string_view controlRole, std::function<void(const Drop&)> handler)
{
    control(controlRole); // throws for a role the table lacks
    s_->dropTargets[std::string(controlRole)] = std::move(handler);
}

bool NullWindow::dropTargetBound(std::string_view controlRole) const
{
    auto it = s_->dropTargets.find(controlRole);
    return it != s_->dropTargets.end() && it->second;
}

void NullWindow::onCreated(std::function<void()> handler)
{
    s_->created = std::move(handler);
}
void NullWindow::onMoved(std::function<void()> handler)
{
    s_->moved = std::move(handler);
}
void NullWindow::onResized(std::function<void()> handler)
{
    s_->resized = std::move(handler);
}
void NullWindow::onActivated(std::function<void()> handler)
{
    s_->activated = std::move(handler);
}
void NullWindow::onTrayEvent(std::function<void(TrayEvent)> handler)
{
    s_->tray = std::move(handler);
}
void NullWindow::onWillDestroy(std::function<void()> handler)
{
    s_->willDestroy = std::move(handler);
}

// --- The user's actions ---

void NullWindow::click(std::string_view role)
{
    requireAlive();
    Control& c = control(role);
    if (c.kind() == ControlKind::CheckBox) {
        auto& box = static_cast<NullCheckBox&>(c);
        if (!reachable(c, true))
            return;
        box.setChecked(!box.checked());
        const auto handler = box.clicked;
        s_->runtime.dispatch(handler);
    } else if (c.kind() == ControlKind::PictureButton) {
        if (!reachable(c, true))
            return;
        const auto handler = static_cast<NullPictureButton&>(c).clicked;
        s_->runtime.dispatch(handler);
    } else {
        throw std::logic_error("cannot click " + kindName(c.kind()) + " " + std::string(role));
    }
}

void NullWindow::press(std::string_view labelRole)
{
    requireAlive();
    auto& label = this->label(labelRole);
    if (!reachable(label, true))
        return;
    const auto handler = static_cast<NullLabel&>(label).pressed;
    s_->runtime.dispatch(handler);
}

void NullWindow::type(std::string_view editRole, const Text& text)
{
    requireAlive();
    auto& box = editBox(editRole);
    if (reachable(box, true))
        box.setText(text);
}

void NullWindow::pressKey(std::string_view editRole, int keyCode)
{
    requireAlive();
    auto& box = editBox(editRole);
    if (!reachable(box, true))
        return;
    const auto handler = static_cast<NullEditBox&>(box).keyPressed;
    s_->runtime.dispatch([&] {
        if (handler)
            handler(keyCode);
    });
}

void NullWindow::pickColor(std::string_view pickerRole, Color color)
{
    requireAlive();
    auto& picker = colorPicker(pickerRole);
    if (!reachable(picker, true))
        return;
    picker.setColor(color);
    const auto handler = static_cast<NullColorPicker&>(picker).changed;
    s_->runtime.dispatch([&] {
        if (handler)
            handler(color);
    });
}

void NullWindow::selectMenu(std::string_view itemRole)
{
    requireAlive();
    if (s_->menus.count(itemRole))
        throw std::logic_error(std::string(itemRole) + " is a menu, not an item");
    auto& item = static_cast<NullMenuItem&>(menuItem(itemRole));
    // A popup menu shows at the mouse, also over a window hidden in the tray.
    if (!item.inPopup() && !shown())
        return;
    const auto handler = item.selected;
    s_->runtime.dispatch(handler);
}

void NullWindow::dropFiles(std::string_view controlRole, const std::vector<Text>& paths)
{
    requireAlive();
    if (paths.empty())
        throw std::logic_error("a drop of files needs at least one path");
    deliverDrop(controlRole, Drop::ofFiles(paths));
}

void NullWindow::deliverDrop(std::string_view controlRole, const Drop& drop)
{
    if (!reachable(control(controlRole), false))
        return;
    // The nearest bound control: a drop on a control inside another reaches the outer
    // one's target when the inner one has none, as the window system has it.
    std::string role(controlRole);
    for (std::size_t depth = 0; !role.empty() && depth <= s_->controls.size(); ++depth) {
        auto it = s_->dropTargets.find(role);
        if (it != s_->dropTargets.end() && it->second) {
            const auto handler = it->second;
            s_->runtime.dispatch([&] { handler(drop); });
            return;
        }
        role = s_->parentByRole.at(role);
    }
    // Nothing accepts it: the drop is refused.
}

void NullWindow::dropText(std::string_view controlRole, const Text& text)
{
    requireAlive();
    deliverDrop(controlRole, Drop{false, text});
}

void NullWindow::minimise()
{
    requireAlive();
    if (!shown() || !s_->design.minimizeButton)
        return;
    s_->runtime.dispatch([this] { changePositionState(PositionState::Minimised); });
}

void NullWindow::maximise()
{
    requireAlive();
    if (!shown() || !s_->design.maximizeButton || s_->state == PositionState::Maximised)
        return;
    s_->runtime.dispatch([this] { changePositionState(PositionState::Maximised); });
}

void NullWindow::restore()
{
    requireAlive();
    if (!s_->visible || s_->state == PositionState::Normal)
        return;
    // From the task bar a minimised window comes back as it was, maximised or not.
    const PositionState target =
        s_->state == PositionState::Minimised ? s_->beforeMinimise : PositionState::Normal;
    s_->runtime.dispatch([this, target] { changePositionState(target); });
}

void NullWindow::resizeTo(int outerWidth, int outerHeight)
{
    requireAlive();
    if (outerWidth < 0 || outerHeight < 0)
        throw std::logic_error("a window cannot be resized to a negative size");
    if (!shown() || !s_->design.resizable || s_->state != PositionState::Normal)
        return;
    Rect place = s_->place;
    place.width = outerWidth;
    place.height = outerHeight;
    s_->runtime.dispatch([this, place] { setOuterPlace(place); });
}

void NullWindow::activate()
{
    requireAlive();
    if (!shown())
        return;
    s_->active = true;
    s_->runtime.dispatch(s_->activated);
}

void NullWindow::trayEvent(TrayEvent event)
{
    requireAlive();
    if (!s_->runtime.trayShown() || s_->runtime.trayOwner() != this)
        return;
    const auto handler = s_->tray;
    s_->runtime.dispatch([&] {
        if (handler)
            handler(event);
    });
}

void NullWindow::close()
{
    requireAlive();
    if (!shown())
        return;
    s_->runtime.dispatch([this] { destroy(); });
}

std::vector<NullWindow::DrawnText> NullWindow::drawnTexts(std::string_view canvasRole) const
{
    auto it = s_->controlByRole.find(canvasRole);
    if (it == s_->controlByRole.end() || it->second->kind() != ControlKind::Canvas)
        throw std::logic_error("window " + s_->design.role + " has no canvas " + std::string(canvasRole));
    return static_cast<const NullCanvas&>(*it->second).drawn;
}

// ---------------------------------------------------------------------------------
// NullRuntime

struct NullRuntime::Impl {
    std::vector<std::unique_ptr<NullWindow>> windows;

    struct ScriptedAnswer {
        Answer answer;
        int advanceMs;
    };
    std::deque<std::optional<Text>> files;
    std::deque<ScriptedAnswer> answers;
    std::deque<std::optional<Text>> passwords;
    std::deque<std::function<void(NullWindow&)>> modals;

    std::int64_t clock = 0;
    std::uint64_t serial = 0;

    HandlerNesting<NullWindow> nesting;

    std::vector<MessageRecord> messages;
    std::vector<DialogRecord> dialogs;
    std::vector<Bytes> sounds;
    std::vector<Text> programs;
    std::vector<Text> urls;
    bool waitCursor = false;

    bool trayAvailable = true;
    bool trayShown = false;
    Bytes trayIcon;
    Text trayTip;
    const NullWindow* trayOwner = nullptr;

    std::optional<bool> forcedStart;
    Text programDirectory = platform::programDirectory();
    Text dialogFolder;
};

NullRuntime::NullRuntime() : impl_(std::make_unique<Impl>()) {}
NullRuntime::~NullRuntime() = default;

const std::int64_t& NullRuntime::clockRef() const
{
    return impl_->clock;
}
std::uint64_t NullRuntime::nextSerial()
{
    return impl_->serial++;
}
const NullWindow* NullRuntime::trayOwner() const
{
    return impl_->trayShown ? impl_->trayOwner : nullptr;
}

void NullRuntime::runNested(const std::function<void()>& handler)
{
    impl_->nesting.run(handler, [this](NullWindow& window) { destroyNow(window); });
}

void NullRuntime::dispatch(const std::function<void()>& handler)
{
    std::exception_ptr failure;
    try {
        runNested(handler);
        return;
    } catch (const ScriptMissing&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler's work ends here; the program goes on. The box stands over the
    // window on top, titled like the main window.
    NullWindow* owner = nullptr;
    for (const auto& w : impl_->windows)
        if (!w->destroyed())
            owner = w.get();
    if (owner == nullptr)
        std::rethrow_exception(failure);
    runNested([&] { reportHandlerFailure(*this, *owner, impl_->windows.front()->title(), failure); });
}

void NullRuntime::requestDestroy(NullWindow& window)
{
    if (window.s_->destroyed)
        return;
    if (impl_->nesting.ask(window, window.s_->loopDepth))
        runNested({}); // no handler runs in its loop: it acts now
}

void NullRuntime::destroyNow(NullWindow& window)
{
    NullWindow::State& s = *window.s_;
    if (s.destroyed)
        return;
    const auto handler = s.willDestroy;
    runNested(handler);
    s.destroyed = true;
    s.visible = false;
    s.active = false;
}

void NullRuntime::reactivate(Window& owner)
{
    auto* window = dynamic_cast<NullWindow*>(&owner);
    if (window == nullptr || !window->shown())
        return;
    window->s_->active = true;
    dispatch(window->s_->activated);
}

void NullRuntime::fireDueTimers(std::int64_t until)
{
    for (;;) {
        NullTimer* next = nullptr;
        for (const auto& window : impl_->windows) {
            if (window->s_->destroyed)
                continue;
            for (const auto& control : window->s_->controls) {
                if (control->kind() != ControlKind::Timer)
                    continue;
                auto* timer = static_cast<NullTimer*>(control.get());
                if (timer->period() <= 0 || timer->due > until)
                    continue;
                if (next == nullptr || timer->due < next->due ||
                    (timer->due == next->due && timer->serial() < next->serial()))
                    next = timer;
            }
        }
        if (next == nullptr)
            return;
        // A tick runs late, never earlier than time already passed (a nested run of the
        // clock inside a message box may have gone further).
        impl_->clock = std::max(impl_->clock, next->due);
        // The next tick is due before this one runs: its handler may set a new period,
        // which restarts the count from now.
        next->due += next->period();
        const auto handler = next->tick;
        dispatch(handler);
    }
}

Window& NullRuntime::createWindow(const WindowSpec& design)
{
    impl_->windows.push_back(std::unique_ptr<NullWindow>(new NullWindow(*this, design)));
    return *impl_->windows.back();
}

void NullRuntime::open(Window& window)
{
    auto& w = dynamic_cast<NullWindow&>(window);
    w.requireAlive();
    if (w.s_->opened)
        throw std::logic_error("window " + w.role() + " is opened twice");
    w.s_->opened = true;
    runNested(w.s_->created);
    if (w.s_->destroyed)
        return;
    dispatch([&] { w.setShownState(true, w.s_->state); });
}

int NullRuntime::run(Window& main)
{
    dynamic_cast<NullWindow&>(main);
    return 0;
}

void NullRuntime::showModal(Window& owner, const WindowSpec& design, const std::function<void(Window&)>& bind)
{
    impl_->dialogs.push_back({DialogKind::Modal, design.title, {}});
    if (impl_->modals.empty())
        throw ScriptMissing("modal window " + design.role + " " + quoted(design.title) +
                            " opened with nothing scripted for it (nextModal)");
    auto actions = std::move(impl_->modals.front());
    impl_->modals.pop_front();
    auto& window = static_cast<NullWindow&>(createWindow(design));
    // Its loop runs inside the handler that opened it: a close request made in there
    // acts when the handler in there returns, while the opener still waits here.
    window.s_->loopDepth = impl_->nesting.depth();
    std::exception_ptr failure;
    try {
        if (bind)
            bind(window);
        open(window);
        // The user's actions come from the window's own loop, not from a handler.
        if (actions && !window.destroyed())
            actions(window);
        if (!window.destroyed())
            window.destroy();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!window.destroyed())
        destroyNow(window);
    // The window is gone afterwards.
    impl_->nesting.forget(window);
    std::erase_if(impl_->windows, [&](const std::unique_ptr<NullWindow>& w) { return w.get() == &window; });
    if (failure)
        std::rethrow_exception(failure);
    reactivate(owner);
}

std::size_t NullRuntime::windowCount() const
{
    return impl_->windows.size();
}

std::optional<Text> NullRuntime::openFileDialog(Window& owner, const Text& title, const Text& filter)
{
    impl_->dialogs.push_back({DialogKind::OpenFile, title, filter});
    if (impl_->files.empty())
        throw ScriptMissing("open-file dialog " + quoted(title) + " (filter " + quoted(filter) +
                            ") opened with no file scripted (nextFile)");
    auto chosen = std::move(impl_->files.front());
    impl_->files.pop_front();
    reactivate(owner);
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

std::optional<Text> NullRuntime::saveFileDialog(Window& owner, const Text& title, const Text& filter)
{
    impl_->dialogs.push_back({DialogKind::SaveFile, title, filter});
    if (impl_->files.empty())
        throw ScriptMissing("save-file dialog " + quoted(title) + " (filter " + quoted(filter) +
                            ") opened with no file scripted (nextFile)");
    auto chosen = std::move(impl_->files.front());
    impl_->files.pop_front();
    reactivate(owner);
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

Answer NullRuntime::messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons)
{
    const std::string which = "message box " + quoted(title) + ": " + quoted(text);
    if (impl_->answers.empty())
        throw ScriptMissing(which + " shown with no answer scripted (nextAnswer)");
    const Impl::ScriptedAnswer scripted = impl_->answers.front();
    const bool fits =
        scripted.answer == Answer::Closed ||
        (buttons == Buttons::Ok ? scripted.answer == Answer::Ok
                                : scripted.answer == Answer::Yes || scripted.answer == Answer::No);
    impl_->answers.pop_front();
    if (!fits)
        throw ScriptMissing(which + " has no button " + answerName(scripted.answer) + " (nextAnswer)");
    impl_->messages.push_back({text, title, buttons, scripted.answer});
    // The box runs its own message loop: timers keep ticking while it is open.
    if (scripted.advanceMs > 0)
        advance(scripted.advanceMs);
    reactivate(owner);
    return scripted.answer;
}

std::optional<Text> NullRuntime::passwordDialog(Window& owner, const Text& prompt, const Text& title)
{
    impl_->dialogs.push_back({DialogKind::Password, title, prompt});
    if (impl_->passwords.empty())
        throw ScriptMissing("password dialog " + quoted(title) + ": " + quoted(prompt) +
                            " opened with no password scripted (nextPassword)");
    auto typed = std::move(impl_->passwords.front());
    impl_->passwords.pop_front();
    reactivate(owner);
    return typed;
}

void NullRuntime::setTrayIcon(Window& owner, const Bytes& icon, const Text& tip)
{
    if (!impl_->trayAvailable)
        return;
    if (icon.empty()) {
        impl_->trayShown = false;
        impl_->trayIcon.clear();
        impl_->trayTip.clear();
        impl_->trayOwner = nullptr;
        return;
    }
    impl_->trayShown = true;
    impl_->trayIcon = icon;
    impl_->trayTip = tip;
    impl_->trayOwner = dynamic_cast<const NullWindow*>(&owner);
}

bool NullRuntime::trayAvailable() const
{
    return impl_->trayAvailable;
}
void NullRuntime::playSound(const Bytes& wav)
{
    impl_->sounds.push_back(wav);
}
void NullRuntime::setWaitCursor(bool on)
{
    impl_->waitCursor = on;
}
void NullRuntime::openUrl(const Text& address)
{
    impl_->urls.push_back(address);
}

bool NullRuntime::startProgram(const Text& path)
{
    impl_->programs.push_back(path);
    if (impl_->forcedStart)
        return *impl_->forcedStart;
    std::error_code error;
    return !path.empty() &&
           std::filesystem::is_regular_file(std::filesystem::path(text::toUtf8(path)), error);
}

Text NullRuntime::programDirectory() const
{
    return impl_->programDirectory;
}

void NullRuntime::setDialogFolder(const Text& folder)
{
    impl_->dialogFolder = folder;
}

Text NullRuntime::dialogFolder() const
{
    return impl_->dialogFolder;
}

void NullRuntime::nextFile(std::optional<Text> path)
{
    impl_->files.push_back(std::move(path));
}
void NullRuntime::nextAnswer(Answer answer, int advanceMs)
{
    if (advanceMs < 0)
        throw std::logic_error("the clock cannot run backwards");
    impl_->answers.push_back({answer, advanceMs});
}
void NullRuntime::nextPassword(std::optional<Text> password)
{
    impl_->passwords.push_back(std::move(password));
}
void NullRuntime::nextModal(std::function<void(NullWindow&)> actions)
{
    impl_->modals.push_back(std::move(actions));
}
bool NullRuntime::scriptConsumed() const
{
    return impl_->files.empty() && impl_->answers.empty() && impl_->passwords.empty() &&
           impl_->modals.empty();
}

void NullRuntime::setProgramDirectory(const Text& directory)
{
    impl_->programDirectory = directory;
}
void NullRuntime::setTrayAvailable(bool available)
{
    impl_->trayAvailable = available;
    if (!available) {
        impl_->trayShown = false;
        impl_->trayIcon.clear();
        impl_->trayTip.clear();
        impl_->trayOwner = nullptr;
    }
}
void NullRuntime::setStartProgramResult(std::optional<bool> forced)
{
    impl_->forcedStart = forced;
}

void NullRuntime::advance(int ms)
{
    if (ms < 0)
        throw std::logic_error("the clock cannot run backwards");
    const std::int64_t until = impl_->clock + ms;
    fireDueTimers(until);
    impl_->clock = std::max(impl_->clock, until);
}

std::int64_t NullRuntime::now() const
{
    return impl_->clock;
}

const std::vector<NullRuntime::MessageRecord>& NullRuntime::messages() const
{
    return impl_->messages;
}
const std::vector<NullRuntime::DialogRecord>& NullRuntime::dialogs() const
{
    return impl_->dialogs;
}
const std::vector<Bytes>& NullRuntime::soundsPlayed() const
{
    return impl_->sounds;
}
const std::vector<Text>& NullRuntime::programsStarted() const
{
    return impl_->programs;
}
const std::vector<Text>& NullRuntime::urlsOpened() const
{
    return impl_->urls;
}
bool NullRuntime::waitCursor() const
{
    return impl_->waitCursor;
}
bool NullRuntime::trayShown() const
{
    return impl_->trayShown;
}
Bytes NullRuntime::trayIcon() const
{
    return impl_->trayIcon;
}
Text NullRuntime::trayTip() const
{
    return impl_->trayTip;
}

void NullRuntime::clearRecords()
{
    impl_->messages.clear();
    impl_->dialogs.clear();
    impl_->sounds.clear();
    impl_->programs.clear();
    impl_->urls.clear();
}

NullWindow& NullRuntime::window(std::string_view role)
{
    for (auto it = impl_->windows.rbegin(); it != impl_->windows.rend(); ++it)
        if ((*it)->role() == role)
            return **it;
    throw std::logic_error("no window " + std::string(role) + " was built");
}

} // namespace veil::platform
