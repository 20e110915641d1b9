#pragma once
// The in-memory backend: no display, no audio. Tests build a program's window on it
// and act as a user would; modal services answer from a script set beforehand (its
// ScriptedUser), and time is a clock the test advances. Everything the program did can
// be read back.
#include "platform/runtime/core/base_runtime.h"
#include "platform/runtime/core/chrome.h"
#include "platform/runtime/core/scripted_user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veil::platform {

class NullWindow;

class NullRuntime final : public BaseRuntime {
  public:
    NullRuntime();
    ~NullRuntime() override;

    bool startProgram(const Text& path) override;
    Text programDirectory() const override;

    // --- Script: what the user will answer in the next modal service ---
    using ScriptMissing = platform::ScriptMissing;
    ScriptedUser& user() { return user_; }
    void nextFile(std::optional<Text> path) { user_.nextFile(std::move(path)); } // nullopt: cancel
    // `advanceMs`: the clock runs that long while the box is open (timers tick).
    void nextAnswer(Answer answer, int advanceMs = 0) { user_.nextAnswer(answer, advanceMs); }
    void nextPassword(std::optional<Text> password) { user_.nextPassword(std::move(password)); }
    // What the user does in the next modal window before it closes (a lambda taking
    // Window& fits as well). The user closes it afterwards unless the actions did.
    void nextModal(std::function<void(NullWindow&)> actions);
    bool scriptConsumed() const { return user_.scriptConsumed(); }

    // --- Machine ---
    void setProgramDirectory(const Text& directory) { programDirectory_ = directory; }
    void setTrayAvailable(bool available) { setTrayAbsent(!available); }
    // startProgram succeeds when a regular file exists at the path, unless forced.
    void setStartProgramResult(std::optional<bool> forced) { forcedStart_ = forced; }

    // --- Clock: timers tick from it ---
    void advance(int ms) { manualClock()->advance(ms); }
    std::int64_t now() const { return manualClock()->now(); }

    // --- Records ---
    using MessageRecord = ScriptedUser::ShownMessage;
    using DialogKind = ScriptedUser::DialogKind;
    using DialogRecord = ScriptedUser::OpenedDialog;
    const std::vector<MessageRecord>& messages() const { return user_.messages(); }
    const std::vector<DialogRecord>& dialogs() const { return user_.dialogs(); }
    const std::vector<Bytes>& soundsPlayed() const { return user_.clipsPlayed(); }
    const std::vector<Text>& urlsOpened() const { return user_.urlsOpened(); }
    const std::vector<Text>& programsStarted() const { return programs_; }
    bool trayShown() const { return tray().owner != nullptr; }
    Bytes trayIcon() const { return tray().icon; }
    Text trayTip() const { return tray().tip; }
    void clearRecords();

    // The windows kept, by role ("mainWindow"); the latest of that role; throws
    // std::logic_error when absent. A modal window is freed once it closed.
    NullWindow& window(std::string_view role);
    std::size_t windowCount() const { return windows().size(); }

    // The screen windows are centered and maximized on.
    static constexpr Size screen{1920, 1080};
    Rect screenArea() const override { return {0, 0, screen.width, screen.height}; }

  private:
    std::unique_ptr<BaseWindow> makeWindow(const WindowSpec& design, BaseWindow* owner) override;
    void showOpened(BaseWindow& window) override;
    void runUntilDestroyed(BaseWindow&) override {}
    void runModalLoop(BaseWindow& modal, const std::function<void()>& script) override;
    void windowDestroyed(BaseWindow& window) override;
    void serviceAnswered(Window& owner) override;
    std::optional<Text> systemFileDialog(BaseWindow*, bool, const Text&, const Text&) override;
    Answer systemMessageBox(BaseWindow*, const Text&, const Text&, Buttons) override;
    std::optional<Text> systemPasswordDialog(BaseWindow*, const Text&, const Text&) override;
    std::optional<Color> systemColorDialog(BaseWindow*, Color) override;
    Text defaultDialogFolder() const override { return {}; } // no folder of the user's here
    bool nativeTrayAvailable() const override { return true; }
    bool showTrayIcon(BaseWindow&, const Bytes&, const Text&, bool) override { return true; }
    void removeTrayIcon(BaseWindow&) override {}
    void showWaitCursor(bool) override {}
    void systemOpenUrl(const Text&) override {}
    void systemPlaySound(const Bytes&) override {}

    ScriptedUser user_;
    std::vector<Text> programs_;
    std::optional<bool> forcedStart_;
    Text programDirectory_;
};

// A window of the null backend, with the user's actions. Every action runs the
// bound handler to completion, then carries out a destroy() it asked for. As for a
// real user, actions on a hidden or disabled control (or one inside a hidden or
// disabled control), on a hidden or minimized window, do nothing; drops reach a
// disabled control (the drop target belongs to its window), and tray events and
// popup-menu items reach a hidden window. Acting on a destroyed window throws
// std::logic_error: it is a mistake in the test.
//
// Activation: a window becomes active (and raises activated) when it comes to be
// shown and not minimized, when the user activates it, and when a dialog or modal
// window it owns closes. Opening a window does not raise resized; minimizing raises
// moved only (the outer size stays the one before).
class NullWindow final : public BaseWindow {
  public:
    Size outerSize() const override { return {place_.width, place_.height}; }
    // The designed frame's (core/chrome.h).
    Size clientSize() const override { return clientSizeFor(outerSize(), !design().menuBar.empty()); }
    PositionState positionState() const override { return state_; }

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
    using DrawnText = platform::DrawnText;
    // Texts drawn on a canvas since its picture was last set: (x, y, text).
    std::vector<DrawnText> drawnTexts(std::string_view canvasRole) const;
    Rect placeOnScreen() const override { return place_; }

  private:
    friend class NullRuntime;
    NullWindow(NullRuntime& runtime, const WindowSpec& design);
    NullRuntime& nullRuntime() const;

    bool nativeVisible() const override { return visible_; }
    void showVisible(bool visible) override { setShownState(visible, state_); }
    void showPositionState(PositionState state) override { changePositionState(state); }
    void showPopupMenu(std::string_view) override {}

    void changePositionState(PositionState state);
    void setShownState(bool visible, PositionState state);
    void setOuterPlace(const Rect& place);

    bool visible_ = false;
    PositionState state_ = PositionState::Normal;
    PositionState beforeMinimise_ = PositionState::Normal;
    Rect place_;       // outer place on the screen
    Rect normalPlace_; // where a restore goes back to
};

} // namespace veil::platform
