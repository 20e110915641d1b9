#pragma once
// The in-memory backend: no display, no audio. Tests build a program's window on it
// and act as a user would; modal services answer from a script set beforehand, and
// time is a clock the test advances. Everything the program did can be read back.
#include "platform/runtime/handler_failure.h"
#include "platform/runtime/runtime.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veil::platform {

class NullWindow;

class NullRuntime : public Runtime {
  public:
    NullRuntime();
    ~NullRuntime() override;

    // --- Runtime ---
    Window& createWindow(const WindowSpec& design) override;
    void open(Window& window) override;
    int run(Window& main) override; // returns at once with 0 unless the test drives it
    void showModal(Window& owner, const WindowSpec& design,
                   const std::function<void(Window&)>& bind) override;
    std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) override;
    std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) override;
    void setDialogFolder(const Text& folder) override;
    Text dialogFolder() const override; // empty until set: no folder of the user's here
    Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) override;
    void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) override;
    bool trayAvailable() const override;
    void playSound(const Bytes& wav) override;
    void setWaitCursor(bool on) override;
    void openUrl(const Text& address) override;
    bool startProgram(const Text& path) override;
    Text programDirectory() const override;

    // --- Script: what the user will answer in the next modal service. ---
    // A service opened with no answer scripted throws ScriptMissing (naming the
    // dialog's title and text), which fails the test loudly.
    using ScriptMissing = platform::ScriptMissing;
    void nextFile(std::optional<Text> path); // nullopt: the user cancels
    // `advanceMs`: the clock runs that long while the box is open (timers tick).
    void nextAnswer(Answer answer, int advanceMs = 0);
    void nextPassword(std::optional<Text> password); // nullopt: Cancel
    // What the user does in the next modal window before it closes (a lambda taking
    // Window& fits as well). The window is closed afterwards unless the actions did.
    void nextModal(std::function<void(NullWindow&)> actions);
    bool scriptConsumed() const; // every scripted answer was used

    // --- Machine ---
    void setProgramDirectory(const Text& directory);
    void setTrayAvailable(bool available);
    // startProgram succeeds when a regular file exists at the path, unless forced.
    void setStartProgramResult(std::optional<bool> forced);

    // --- Clock: timers tick from it. ---
    void advance(int ms);
    std::int64_t now() const;

    // --- Records ---
    struct MessageRecord {
        Text text;
        Text title;
        Buttons buttons;
        Answer answer;
    };
    enum class DialogKind { OpenFile, SaveFile, Password, Modal };
    struct DialogRecord {
        DialogKind kind;
        Text title;
        Text filterOrPrompt;
    };
    const std::vector<MessageRecord>& messages() const;
    const std::vector<DialogRecord>& dialogs() const;
    const std::vector<Bytes>& soundsPlayed() const;
    const std::vector<Text>& programsStarted() const;
    const std::vector<Text>& urlsOpened() const;
    bool waitCursor() const;
    bool trayShown() const;
    Bytes trayIcon() const;
    Text trayTip() const;
    void clearRecords();

    // The windows kept, by role ("mainWindow"); the latest of that role; throws
    // std::logic_error when absent. A modal window is freed once it closed.
    NullWindow& window(std::string_view role);
    std::size_t windowCount() const;

    // The screen windows are centred and maximised on.
    static constexpr Size screen{1920, 1080};

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class NullWindow;

    // Runs a handler the way a message loop does: a destroy() asked for while it runs
    // acts when the handler running in that window's own loop returns. What it throws
    // ends there, told in a message box (a test's ScriptMissing goes on to the test).
    void dispatch(const std::function<void()>& handler);
    // dispatch() for calls made by the program itself: what the handler throws goes on.
    void runNested(const std::function<void()>& handler);
    void requestDestroy(NullWindow& window);
    void destroyNow(NullWindow& window);
    // The owner of a closed dialog becomes the active window again.
    void reactivate(Window& owner);
    void fireDueTimers(std::int64_t until);
    const std::int64_t& clockRef() const;
    std::uint64_t nextSerial();
    const NullWindow* trayOwner() const;
};

// A window of the null backend, with the user's actions. Every action runs the
// bound handler to completion, then carries out a destroy() it asked for. As for a
// real user, actions on a hidden or disabled control (or one inside a hidden or
// disabled control), on a hidden or minimised window, do nothing; drops reach a
// disabled control (the drop target belongs to its window), and tray events and
// popup-menu items reach a hidden window. Acting on a destroyed window throws
// std::logic_error: it is a mistake in the test.
//
// Activation: a window becomes active (and raises activated) when it comes to be
// shown and not minimised, when the user activates it, and when a dialog or modal
// window it owns closes. Opening a window does not raise resized; minimising raises
// moved only (the outer size stays the one before).
class NullWindow : public Window {
  public:
    ~NullWindow() override;

    // --- Window ---
    const std::string& role() const override;
    Text title() const override;
    Bytes icon() const override;
    bool visible() const override;
    void setVisible(bool visible) override;
    Size outerSize() const override;
    PositionState positionState() const override;
    void setPositionState(PositionState state) override;
    void destroy() override;
    Control& control(std::string_view role) override;
    MenuItem& menuItem(std::string_view role) override;
    void popupMenu(std::string_view role) override;
    void bindDropTarget(std::string_view controlRole, std::function<void(const Drop&)> handler) override;
    void onCreated(std::function<void()> handler) override;
    void onMoved(std::function<void()> handler) override;
    void onResized(std::function<void()> handler) override;
    void onActivated(std::function<void()> handler) override;
    void onTrayEvent(std::function<void(TrayEvent)> handler) override;
    void onWillDestroy(std::function<void()> handler) override;

    // --- The user's actions ---
    void click(std::string_view role);                      // button, check box (toggles first)
    void press(std::string_view labelRole);                 // left button down on a label
    void type(std::string_view editRole, const Text& text); // replaces the text
    void pressKey(std::string_view editRole, int keyCode);
    void pickColor(std::string_view pickerRole, Color color);
    void selectMenu(std::string_view itemRole); // bar, submenu or popup item
    void dropFiles(std::string_view controlRole, const std::vector<Text>& paths);
    void dropText(std::string_view controlRole, const Text& text);
    void minimise();
    void maximise();
    void restore();
    void resizeTo(int outerWidth, int outerHeight);
    void activate();
    void trayEvent(TrayEvent event);
    void close(); // the close box: destroys the window

    // --- Read back ---
    bool destroyed() const;
    bool active() const;
    bool dropTargetBound(std::string_view controlRole) const;
    std::optional<std::string> poppedUpMenu() const; // the last popupMenu() role
    // Texts drawn on a canvas since its picture was last set: (x, y, text).
    struct DrawnText {
        int x;
        int y;
        Text text;
        friend bool operator==(const DrawnText&, const DrawnText&) = default;
    };
    std::vector<DrawnText> drawnTexts(std::string_view canvasRole) const;
    Rect placeOnScreen() const;

  private:
    friend class NullRuntime;
    NullWindow(NullRuntime& runtime, const WindowSpec& design);
    struct State;
    std::unique_ptr<State> s_;

    bool shown() const; // visible and not minimised: what the user can reach
    bool reachable(const Control& control, bool needEnabled) const;
    void requireAlive() const;
    void changePositionState(PositionState state);
    void setShownState(bool visible, PositionState state);
    void setOuterPlace(const Rect& place);
    void deliverDrop(std::string_view controlRole, const Drop& drop);
};

} // namespace veil::platform
