#pragma once
// The desktop backend: the runtime interface on Qt 6 Widgets. Needs a QApplication
// (makeDesktopRuntime makes one). Texts are converted between the stored code page
// and Qt's Unicode here, at the edge.
//
// The window tables give outer sizes as a Win32 window has them: title bar, menu bar
// and borders included. A window here gets the client area those leave (see `chrome`),
// below a Qt menu bar of its own height, so every place in a table looks as designed.
#include "platform/runtime/runtime.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QWidget;

namespace veil::platform {

// What the designed outer sizes include around the client area.
namespace chrome {
inline constexpr int border = 3;   // each side
inline constexpr int caption = 24; // the title bar
inline constexpr int menuBar = 20;
} // namespace chrome

// The client area a window of `outer` size has, with or without a menu bar.
Size clientSizeFor(Size outer, bool hasMenuBar);
Size outerSizeFor(Size client, bool hasMenuBar);

// Win32 virtual-key codes (what the programs see) from Qt keys, and back; 0 when the
// key has no code.
int win32KeyCode(int qtKey);
int qtKeyFor(int win32Code);

// The "|"-separated display-text|pattern pairs as a Qt file-dialog filter.
QStringList qtFileFilters(const Text& filter);

// Answers modal services instead of showing them: the test seam for programs run
// without a user. A throw goes out through the service to its caller.
class DialogResponder {
  public:
    virtual ~DialogResponder() = default;
    virtual std::optional<Text> fileDialog(bool save, const Text& title, const Text& filter) = 0;
    virtual Answer messageBox(const Text& text, const Text& title, Buttons buttons) = 0;
    virtual std::optional<Text> passwordDialog(const Text& prompt, const Text& title) = 0;
    // What the user does in a modal window, called from inside the window's own loop;
    // the runtime closes it afterwards unless the actions did.
    virtual void modalWindow(Window& window) = 0;
};

class QtWindow;

class QtRuntime final : public Runtime {
  public:
    struct Options {
        // Timers tick from advance() instead of from real time (tests).
        bool manualClock = false;
    };
    QtRuntime();
    explicit QtRuntime(Options options);
    ~QtRuntime() override;
    QtRuntime(const QtRuntime&) = delete;
    QtRuntime& operator=(const QtRuntime&) = delete;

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
    void setDialogResponder(DialogResponder* responder); // nullptr: real dialogs
    // Replaces the system's handler of web addresses.
    void setUrlOpener(std::function<void(const Text&)> opener);
    // Manual clock only: lets `ms` pass, running the timers due meanwhile.
    void advance(int ms);
    // A test script's failure (ScriptMissing) met while Qt delivered an event: once.
    void rethrowPending();
    // The latest window built for `role`; throws std::logic_error when absent.
    QtWindow& window(std::string_view role);
    // Where windows are centred and maximised, on the screen.
    Rect screenArea() const;
    // The tray icon (for a driver: Qt offers no way to click it).
    bool trayShown() const;
    Text trayTip() const;
    Bytes trayIcon() const;
    void trayEvent(Window& owner, TrayEvent event);
    bool waitCursor() const;

    // How many windows are kept in memory (a closed modal window is freed).
    std::size_t windowCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class QtWindow;
    // Runs a handler of `from` the way the message loop does: a destroy() asked for
    // meanwhile acts once the handler running in that window's loop returns. What it
    // throws ends there: the user is told in a message box and the program goes on. A
    // test's ScriptMissing is kept for rethrowPending() instead, since Qt's event
    // delivery cannot carry it.
    void dispatch(QtWindow& from, const std::function<void()>& handler);
    // dispatch() for calls made by the program itself: what the handler throws goes on.
    void runNested(const std::function<void()>& handler);
    void keepPending(std::exception_ptr failure);
    void requestDestroy(QtWindow& window);
    void freeWindow(QtWindow& window);
    void destroyNow(QtWindow& window);
    bool manualClock() const;
    const std::int64_t& clock() const;
};

// A window of the Qt backend, with what a test driver needs to reach its widgets.
class QtWindow final : public Window {
  public:
    ~QtWindow() override;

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
    QWidget* topLevel() const;
    QWidget* clientArea() const;
    QWidget* controlWidget(std::string_view role) const; // nullptr for a timer
    QAction* action(std::string_view itemRole) const;
    bool inPopupMenu(std::string_view itemRole) const;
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
    // What the platform does when the user activates the window or picks a colour.
    void activateAsUser();
    void pickColorAsUser(std::string_view pickerRole, Color color);

    // From the top-level widget's events.
    void windowEvent(int type);
    void closeRequested();
    void geometryChanged();
    void runTrayHandler(TrayEvent event);

  private:
    friend class QtRuntime;
    QtWindow(QtRuntime& runtime, const WindowSpec& design);
    struct State;
    std::unique_ptr<State> s_;
    void applyOuterSize(Size outer);
    void centre();
};

} // namespace veil::platform
