/*
 * Backs the runtime with no system underneath: windows keep their place and position state in
 * fields, controls keep only what a user can change, and every modal service is answered by the
 * ScriptedUser that the runtime sets as its responder. Tests drive it through NullWindow's action
 * methods, which stand for a user's clicks, typing, drops and window moves; each first calls
 * requireAlive, and most do nothing when the window is not shown or the control is not reachable.
 * Position changes run as lambdas through runtime().dispatch, inside which changePositionState and
 * setOuterPlace raise the resized, moved and activated events.
 */
#include "platform/runtime/null/null_runtime.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace veil::platform {

namespace {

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
        return "color picker";
    case ControlKind::StatusBar:
        return "status bar";
    }
    // A kind outside the enumeration still gets a name for the failure texts.
    return "control";
}

// The two kinds whose state is the user's as much as the program's: kept here.
class NullEditBox final : public EditBoxState {
  public:
    // Starts from the design's text; afterwards setText alone changes it, whether called by the
    // program or by type().
    NullEditBox(const ControlSpec& design, ControlContext context)
        : EditBoxState(design, std::move(context)), text_(design.text)
    {
    }
    Text text() const override { return text_; }
    void setText(const Text& text) override { text_ = text; }

  private:
    Text text_;
};

class NullCheckBox final : public CheckBoxState {
  public:
    // Starts as the design says; click() flips it.
    NullCheckBox(const ControlSpec& design, ControlContext context)
        : CheckBoxState(design, std::move(context)), checked_(design.checked)
    {
    }
    bool checked() const override { return checked_; }
    void setChecked(bool checked) override { checked_ = checked; }

  private:
    bool checked_;
};

// Each kind gets the shared state class, except edit and check boxes, which get the versions above
// that hold their value.
std::unique_ptr<Control> makeControl(const ControlSpec& c, ControlContext context)
{
    switch (c.kind) {
    case ControlKind::Canvas:
        return std::make_unique<CanvasState>(c, std::move(context));
    case ControlKind::Label:
        return std::make_unique<LabelState>(c, std::move(context));
    case ControlKind::EditBox:
        return std::make_unique<NullEditBox>(c, std::move(context));
    case ControlKind::CheckBox:
        return std::make_unique<NullCheckBox>(c, std::move(context));
    case ControlKind::PictureButton:
        return std::make_unique<PictureButtonState>(c, std::move(context));
    case ControlKind::Timer:
        return std::make_unique<TimerState>(c, std::move(context));
    case ControlKind::ColorPicker:
        return std::make_unique<ColorPickerState>(c, std::move(context));
    case ControlKind::StatusBar:
        return std::make_unique<StatusBarState>(c, std::move(context));
    }
    // Reached only for a kind value outside the enumeration.
    throw std::logic_error("control " + c.role + " is of an unknown kind");
}

} // namespace

// ---------------------------------------------------------------------------------
// NullWindow

NullWindow::NullWindow(NullRuntime& runtime, const WindowSpec& design)
    : BaseWindow(runtime, design), place_(design.place), normalPlace_(design.place)
{
    // Controls are built through the base class with this backend's factory, each given the
    // window's control context.
    buildControls([this](const ControlSpec& c) { return makeControl(c, controlContext()); });
    buildMenus(
        0, 0, [](const MenuNode&, int) { return 0; },
        [this](const MenuNode& node, int, bool inPopup) {
            // Each menu item is a plain MenuItemState that knows whether it sits in a popup and is
            // given the window's dispatcher.
            return std::make_unique<MenuItemState>(node, inPopup, dispatcher());
        });
}

NullRuntime& NullWindow::nullRuntime() const
{
    return static_cast<NullRuntime&>(runtime());
}

void NullWindow::setShownState(bool visible, PositionState state)
{
    // Activation follows the shown state: a window that stops being shown loses it, one that
    // becomes shown gains it and raises its activated event, and one that stays shown is left as
    // it is.
    const bool wasShown = shown();
    visible_ = visible;
    state_ = state;
    if (!shown()) {
        setActive(false);
    } else if (!wasShown) {
        setActive(true);
        raiseActivated();
    }
}

void NullWindow::changePositionState(PositionState target)
{
    const PositionState from = state_;
    const Rect before = place_;
    Rect place = place_;
    PositionState to = target;
    // Asking for the state already held returns before any event; Centred has no such check, so it
    // recentres a normal window too.
    switch (target) {
    case PositionState::Minimised:
        if (from == PositionState::Minimised)
            return;
        // Minimising keeps the rectangle and remembers the state, so restore() can go back to a
        // maximised window.
        beforeMinimise_ = from;
        break;
    case PositionState::Maximised:
        if (from == PositionState::Maximised)
            return;
        place = {0, 0, NullRuntime::screen.width, NullRuntime::screen.height};
        break;
    case PositionState::Normal:
        if (from == PositionState::Normal)
            return;
        place = normalPlace_;
        break;
    case PositionState::Centred:
        // Centred lands as Normal: on a screen 800 wide, a window 200 wide gets left (800 - 200) /
        // 2 = 300.
        to = PositionState::Normal;
        place = normalPlace_;
        place.left = (NullRuntime::screen.width - place.width) / 2;
        place.top = (NullRuntime::screen.height - place.height) / 2;
        break;
    }
    // Only a Normal landing saves the rectangle, so after maximising, going back to Normal gives
    // the earlier size.
    if (to == PositionState::Normal)
        normalPlace_ = place;
    place_ = place;
    const bool resized = place.width != before.width || place.height != before.height;
    // Entering or leaving Minimised counts as a move even when the rectangle stays the same.
    const bool moved = place.left != before.left || place.top != before.top ||
                       (from == PositionState::Minimised) != (to == PositionState::Minimised);
    // Events follow in this order: loss of activation, resized, moved, then activation, which is
    // skipped when a handler of those destroyed the window.
    const bool wasShown = shown();
    state_ = to;
    if (!shown())
        setActive(false);
    if (resized)
        raiseResized();
    if (moved)
        raiseMoved();
    if (!wasShown && shown() && !destroyed()) {
        setActive(true);
        raiseActivated();
    }
}

void NullWindow::setOuterPlace(const Rect& place)
{
    const Rect before = place_;
    place_ = place;
    // A place the user set is also the new normal rectangle.
    normalPlace_ = place;
    if (place.width != before.width || place.height != before.height)
        raiseResized();
    if (place.left != before.left || place.top != before.top)
        raiseMoved();
}

std::vector<DrawnText> NullWindow::drawnTexts(std::string_view canvasRole) const
{
    // A control that is not a canvas gives null from the cast and fails here.
    auto* canvas = dynamic_cast<const CanvasState*>(findControl(canvasRole));
    if (canvas == nullptr)
        throw std::logic_error("window " + role() + " has no canvas " + std::string(canvasRole));
    return canvas->drawnTexts();
}

// --- The user's actions ---

void NullWindow::click(std::string_view role)
{
    requireAlive();
    Control& c = control(role);
    // A check box flips before userClicked, so its handler sees the new state; a picture button
    // only reports the click.
    if (c.kind() == ControlKind::CheckBox) {
        if (!reachable(role, true))
            return;
        auto& box = static_cast<NullCheckBox&>(c);
        box.setChecked(!box.checked());
        box.userClicked();
    } else if (c.kind() == ControlKind::PictureButton) {
        if (reachable(role, true))
            static_cast<PictureButtonState&>(c).userClicked();
    } else {
        // Labels, edit boxes and the other kinds have their own actions (press, type and so on).
        throw std::logic_error("cannot click " + kindName(c.kind()) + " " + std::string(role));
    }
}

void NullWindow::press(std::string_view labelRole)
{
    requireAlive();
    auto& pressed = static_cast<LabelState&>(label(labelRole));
    if (reachable(labelRole, true))
        pressed.userPressed();
}

void NullWindow::type(std::string_view editRole, const Text& text)
{
    requireAlive();
    auto& box = editBox(editRole);
    if (reachable(editRole, true))
        box.setText(text);
}

void NullWindow::pressKey(std::string_view editRole, int keyCode)
{
    requireAlive();
    auto& box = static_cast<EditBoxState&>(editBox(editRole));
    if (reachable(editRole, true))
        box.userPressedKey(keyCode);
}

void NullWindow::pickColor(std::string_view pickerRole, Color color)
{
    requireAlive();
    auto& picker = static_cast<ColorPickerState&>(colorPicker(pickerRole));
    if (!reachable(pickerRole, true))
        return;
    // The click opens the color dialog, where the user picks `color`.
    nullRuntime().user().nextColor(color);
    picker.userClicked();
}

void NullWindow::selectMenu(std::string_view itemRole)
{
    requireAlive();
    auto& item = static_cast<MenuItemState&>(menuItem(itemRole));
    // A popup menu shows at the mouse, also over a window hidden in the tray.
    if (!item.inPopup() && !shown())
        return;
    item.userSelected();
}

void NullWindow::dropFiles(std::string_view controlRole, const std::vector<Text>& paths)
{
    requireAlive();
    // An empty drop is a script mistake, thrown before the role is even looked up.
    if (paths.empty())
        throw std::logic_error("a drop of files needs at least one path");
    control(controlRole); // throws for a role the table lacks
    if (reachable(controlRole, false))
        deliverDrop(controlRole, Drop::ofFiles(paths));
}

void NullWindow::dropText(std::string_view controlRole, const Text& text)
{
    requireAlive();
    control(controlRole);
    if (reachable(controlRole, false))
        deliverDrop(controlRole, Drop{false, text});
}

void NullWindow::minimise()
{
    requireAlive();
    // Ignored without a minimise button, as the user would have nothing to press.
    if (!shown() || !design().minimizeButton)
        return;
    runtime().dispatch(*this, [this] { changePositionState(PositionState::Minimised); });
}

void NullWindow::maximise()
{
    requireAlive();
    // An already maximised window is skipped here, before anything is dispatched.
    if (!shown() || !design().maximizeButton || state_ == PositionState::Maximised)
        return;
    runtime().dispatch(*this, [this] { changePositionState(PositionState::Maximised); });
}

void NullWindow::restore()
{
    requireAlive();
    // Checks visible_ rather than shown(), so a hidden window is skipped while a minimised visible
    // one can come back.
    if (!visible_ || state_ == PositionState::Normal)
        return;
    // From the task bar a minimized window comes back as it was, maximized or not.
    const PositionState target = state_ == PositionState::Minimised ? beforeMinimise_ : PositionState::Normal;
    runtime().dispatch(*this, [this, target] { changePositionState(target); });
}

void NullWindow::resizeTo(int outerWidth, int outerHeight)
{
    requireAlive();
    // Negative sizes throw even for a window that would ignore the resize.
    if (outerWidth < 0 || outerHeight < 0)
        throw std::logic_error("a window cannot be resized to a negative size");
    // Only a shown, resizable, normal window takes the new size; its left and top stay.
    if (!shown() || !design().resizable || state_ != PositionState::Normal)
        return;
    Rect place = place_;
    place.width = outerWidth;
    place.height = outerHeight;
    runtime().dispatch(*this, [this, place] { setOuterPlace(place); });
}

void NullWindow::activate()
{
    requireAlive();
    if (shown())
        activatedByUser();
}

void NullWindow::trayEvent(TrayEvent event)
{
    requireAlive();
    // No shown check here: tray events reach the runtime for hidden windows too.
    runtime().trayEvent(*this, event);
}

void NullWindow::close()
{
    requireAlive();
    // A window that is not shown has no close box to press.
    if (shown())
        closeRequested();
}

// ---------------------------------------------------------------------------------
// NullRuntime

NullRuntime::NullRuntime()
    : BaseRuntime(Options{true}, true),
      user_({[](Window& w) { static_cast<NullWindow&>(w).close(); },
             [](const Window& w) { return static_cast<const NullWindow&>(w).destroyed(); }, manualClock()}),
      programDirectory_(platform::programDirectory())
{
    // From here every file dialog, message box, password, color and modal window goes to user_,
    // whose hands close windows through NullWindow::close and run manualClock() while a message
    // box is open.
    setResponder(&user_);
}

NullRuntime::~NullRuntime()
{
    // Windows are freed while user_ and the other members still exist, since members are destroyed
    // only after this body.
    freeAllWindows();
}

void NullRuntime::nextModal(std::function<void(NullWindow&)> actions)
{
    // Adapts the NullWindow action to the Responder's Window& signature; an empty action does
    // nothing.
    user_.nextModal([actions = std::move(actions)](Window& w) {
        if (actions)
            actions(static_cast<NullWindow&>(w));
    });
}

void NullRuntime::clearRecords()
{
    // Only records go: the script queues stay.
    user_.forget();
    programs_.clear();
}

NullWindow& NullRuntime::window(std::string_view role)
{
    // Searched newest first, so when two windows share a role the later one is found.
    for (auto it = windows().rbegin(); it != windows().rend(); ++it)
        if ((*it)->role() == role)
            return static_cast<NullWindow&>(**it);
    throw std::logic_error("no window " + std::string(role) + " was built");
}

bool NullRuntime::startProgram(const Text& path)
{
    // Recorded even when the start fails.
    programs_.push_back(path);
    // A forced result takes the place of the file check.
    if (forcedStart_)
        return *forcedStart_;
    std::error_code error;
    // Otherwise true only for an existing regular file; the error_code overload makes a failure
    // read as false rather than throw.
    return !path.empty() &&
           std::filesystem::is_regular_file(std::filesystem::path(text::toUtf8(path)), error);
}

Text NullRuntime::programDirectory() const
{
    return programDirectory_;
}

std::unique_ptr<BaseWindow> NullRuntime::makeWindow(const WindowSpec& design, BaseWindow*)
{
    // The second argument is not used by this backend.
    return std::unique_ptr<BaseWindow>(new NullWindow(*this, design));
}

void NullRuntime::showOpened(BaseWindow& window)
{
    auto& w = static_cast<NullWindow&>(window);
    // The window is shown in whatever position state it already has, through dispatch like the
    // user's actions.
    dispatch(w, [&w] { w.setShownState(true, w.state_); });
}

void NullRuntime::runModalLoop(BaseWindow&, const std::function<void()>& script)
{
    // The user's actions come from the window's own loop, not from a handler.
    if (script)
        script();
}

void NullRuntime::windowDestroyed(BaseWindow& window)
{
    // Clearing visible_ keeps a destroyed window from being restored.
    static_cast<NullWindow&>(window).visible_ = false;
}

// The owner of a closed dialog becomes the active window again.
void NullRuntime::serviceAnswered(Window& owner)
{
    auto* window = dynamic_cast<NullWindow*>(&owner);
    // A window that is not a NullWindow, or is not shown, is left alone.
    if (window == nullptr || !window->shown())
        return;
    window->setActive(true);
    window->raiseActivated();
}

// The script answers every modal service here: these are never reached.
std::optional<Text> NullRuntime::systemFileDialog(BaseWindow*, bool, const Text&, const Text&)
{
    throw std::logic_error("the null backend has no file dialog of its own");
}
Answer NullRuntime::systemMessageBox(BaseWindow*, const Text&, const Text&, Buttons)
{
    throw std::logic_error("the null backend has no message box of its own");
}
std::optional<Text> NullRuntime::systemPasswordDialog(BaseWindow*, const Text&, const Text&)
{
    throw std::logic_error("the null backend has no password dialog of its own");
}
std::optional<Color> NullRuntime::systemColorDialog(BaseWindow*, Color)
{
    throw std::logic_error("the null backend has no color dialog of its own");
}

} // namespace veil::platform
