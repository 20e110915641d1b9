#pragma once
// The desktop backend of the Windows build: the runtime interface on the plain Win32
// API. Windows are made at the table's place with its outer size (title bar, menu bar
// and borders included), controls are the system's own child windows, and texts are
// converted between the stored code page and UTF-16 at this edge.
#include "platform/runtime/runtime.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct IDropTarget;

namespace veil::platform {

namespace win32 {

// Answers modal services instead of showing them: the test seam for programs run
// without a user. A throw goes out through the service to its caller.
class DialogResponder {
  public:
    virtual ~DialogResponder() = default;
    virtual std::optional<Text> fileDialog(bool save, const Text& title, const Text& filter) = 0;
    virtual Answer messageBox(const Text& text, const Text& title, Buttons buttons) = 0;
    virtual std::optional<Text> passwordDialog(const Text& prompt, const Text& title) = 0;
    // The colour dialog opened by a colour picker; nothing when cancelled.
    virtual std::optional<Color> colorDialog(Color current) = 0;
    // What the user does in a modal window, called from inside the window's own loop;
    // the runtime closes it afterwards unless the actions did.
    virtual void modalWindow(Window& window) = 0;
    // A popup menu is up, tracked in the system's menu loop: called from inside that
    // loop. The menu closes when this returns; the user's pick, if any, comes after.
    virtual void popupMenuShown(Window& window, std::string_view menuRole) = 0;
};

} // namespace win32

class Win32Window;

class Win32Runtime final : public Runtime {
  public:
    struct Options {
        // Timers tick from advance() instead of from real time (tests).
        bool manualClock = false;
    };
    Win32Runtime();
    explicit Win32Runtime(Options options);
    ~Win32Runtime() override;
    Win32Runtime(const Win32Runtime&) = delete;
    Win32Runtime& operator=(const Win32Runtime&) = delete;

    Window& createWindow(const WindowSpec& design) override;
    void open(Window& window) override;
    int run(Window& main) override;
    void showModal(Window& owner, const WindowSpec& design,
                   const std::function<void(Window&)>& bind) override;
    std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) override;
    std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) override;
    Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) override;
    void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) override;
    bool trayAvailable() const override;
    void playSound(const Bytes& wav) override;
    void setWaitCursor(bool on) override;
    void openUrl(const Text& address) override;
    bool startProgram(const Text& path) override;
    Text programDirectory() const override;
    void setDialogFolder(const Text& folder) override;
    Text dialogFolder() const override;

    // --- Test seams ---
    void setDialogResponder(win32::DialogResponder* responder); // nullptr: real dialogs
    // Replaces the system's handler of web addresses.
    void setUrlOpener(std::function<void(const Text&)> opener);
    // Acts as if the shell had no notification area, as on a machine without a task
    // bar, whatever this one has.
    void setTrayAbsent(bool absent);
    // Manual clock only: lets `ms` pass, running the timers due meanwhile.
    void advance(int ms);
    // A test script's failure (ScriptMissing) met while the system delivered a message:
    // once. An exception cannot pass through the system's message dispatch.
    void rethrowPending();
    // Dispatches the messages waiting for this thread, without waiting for more.
    void pumpMessages();
    // The latest window built for `role`; throws std::logic_error when absent.
    Win32Window& window(std::string_view role);
    // The screen's work area: where windows are centred and maximised.
    Rect screenArea() const;
    // The tray icon as the runtime set it with the shell.
    bool trayShown() const;
    Text trayTip() const;
    Bytes trayIcon() const;
    bool waitCursor() const;
    // How many windows are kept in memory (a closed modal window is freed).
    std::size_t windowCount() const;
    // The message the shell sends a tray icon's window for the user's actions on it.
    static constexpr UINT trayMessage = WM_APP + 2;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class Win32Window;
    // Runs a handler of `from` the way the message loop does: a destroy() asked for
    // meanwhile acts once the handler running in that window's loop returns. What it
    // throws ends there: the user is told in a message box and the program goes on. A
    // test's ScriptMissing is kept for rethrowPending() instead.
    void dispatch(Win32Window& from, const std::function<void()>& handler);
    // dispatch() for calls made by the program itself: what the handler throws goes on.
    void runNested(const std::function<void()>& handler);
    void keepPending(std::exception_ptr failure);
    void requestDestroy(Win32Window& window);
    void destroyNow(Win32Window& window);
    void freeWindow(Win32Window& window);
    Win32Window& makeWindow(const WindowSpec& design, HWND owner);
    void runLoopUntil(const std::function<bool()>& done, Win32Window* modal);
    void trayMessageFor(Win32Window& window, LPARAM event);
    void shellRestarted();
    std::optional<Color> chooseColor(Win32Window& owner, Color current);
    bool manualClock() const;
    const std::int64_t& clock() const;
    const bool& waitCursorFlag() const;
    win32::DialogResponder* responder() const;
};

// A window of the Win32 backend, with what a test driver needs to reach its controls.
class Win32Window final : public Window {
  public:
    ~Win32Window() override;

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

    // --- For drivers and checks ---
    const WindowSpec& design() const;
    HWND hwnd() const;
    HWND controlHwnd(std::string_view role) const; // nullptr for a timer
    HMENU menuBar() const;
    HMENU popupMenuHandle(std::string_view role) const;
    UINT menuItemId(std::string_view itemRole) const;
    bool inPopupMenu(std::string_view itemRole) const;
    IDropTarget* dropTarget() const;
    bool destroyed() const;
    bool active() const;
    bool shown() const; // visible, not minimised, not destroyed
    // Shown, and the control with every control it lies in visible (and enabled).
    bool reachable(std::string_view role, bool needEnabled) const;
    std::optional<std::string> poppedUpMenu() const;
    Rect placeOnScreen() const;
    struct DrawnText {
        int x;
        int y;
        Text text;
    };
    std::vector<DrawnText> drawnTexts(std::string_view canvasRole) const;

    // From the window procedure.
    LRESULT message(HWND h, UINT msg, WPARAM w, LPARAM l);
    // The control the keyboard goes to from `from` (nullptr: the first), in the table's
    // order: shown, enabled and taking the keyboard; nullptr when there is none.
    HWND nextTabStop(HWND from, bool backwards) const;

  private:
    friend class Win32Runtime;
    Win32Window(Win32Runtime& runtime, const WindowSpec& design, HWND owner);
    struct State;
    std::unique_ptr<State> s_;
    void geometryChanged();
    void closeRequested();
    void runTrayHandler(TrayEvent event);
    void centre();
    bool routeChildMessage(HWND from, UINT msg, WPARAM w, LPARAM l, LRESULT& result);
    // The handler of the bound control at a client-area point, if any: the nearest one
    // under the point, enabled or not, as long as the window itself takes input.
    const std::function<void(const Drop&)>* dropHandlerAt(POINT at) const;
    void queueDrop(POINT at, const Drop& drop);
};

} // namespace veil::platform
