#pragma once
// The desktop backend of the Windows build: the runtime core on the plain Win32 API.
// Windows are made at the table's place with its outer size (title bar, menu bar and
// borders included), controls are the system's own child windows, and texts are
// converted between the stored code page and UTF-16 at this edge.
#include "platform/runtime/core/base_runtime.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct IDropTarget;

namespace veil::platform {

class Win32Window;

class Win32Runtime final : public BaseRuntime {
  public:
    Win32Runtime();
    explicit Win32Runtime(Options options);
    ~Win32Runtime() override;

    // The screen's work area: where windows are centered and maximized.
    Rect screenArea() const override;
    // The message the shell sends a tray icon's window for the user's actions on it.
    static constexpr UINT trayMessage = WM_APP + 2;

  private:
    friend class Win32Window;
    struct Impl;
    std::unique_ptr<Impl> impl_;

    std::unique_ptr<BaseWindow> makeWindow(const WindowSpec& design, BaseWindow* owner) override;
    void showOpened(BaseWindow& window) override;
    void runUntilDestroyed(BaseWindow& main) override;
    void runModalLoop(BaseWindow& modal, const std::function<void()>& script) override;
    void modalOpening(BaseWindow& modal, BaseWindow* owner) override;
    void modalClosed(BaseWindow* owner, bool failed) override;
    void windowDestroyed(BaseWindow& window) override;
    std::optional<Text> systemFileDialog(BaseWindow* owner, bool save, const Text& title,
                                         const Text& filter) override;
    Answer systemMessageBox(BaseWindow* owner, const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> systemPasswordDialog(BaseWindow* owner, const Text& prompt,
                                             const Text& title) override;
    std::optional<Color> systemColorDialog(BaseWindow* owner, Color current) override;
    Text defaultDialogFolder() const override;
    bool nativeTrayAvailable() const override;
    bool showTrayIcon(BaseWindow& owner, const Bytes& icon, const Text& tip, bool replacing) override;
    void removeTrayIcon(BaseWindow& owner) override;
    void showWaitCursor(bool on) override;
    void systemOpenUrl(const Text& address) override;
    void systemPlaySound(const Bytes& wav) override;
    void wakeLoops() override;

    void runLoopUntil(const std::function<bool()>& done, Win32Window* modal);
    void trayMessageFor(Win32Window& window, LPARAM event);
    void shellRestarted();
};

// A window of the Win32 backend: a top-level window of ours with its menu bar and the
// controls' child windows.
class Win32Window final : public BaseWindow {
  public:
    ~Win32Window() override;
    Size outerSize() const override;
    // The system's (GetClientRect): its frame, title bar and menu bar are its own.
    Size clientSize() const override;
    PositionState positionState() const override;
    Rect placeOnScreen() const override;

    // --- The native window ---
    HWND hwnd() const;
    HWND controlHwnd(std::string_view role) const; // nullptr for a timer
    HMENU menuBar() const;
    HMENU popupMenuHandle(std::string_view role) const;
    UINT menuItemId(std::string_view itemRole) const;
    IDropTarget* dropTarget() const;
    // The control the keyboard goes to from `from` (nullptr: the first), in the table's
    // order: shown, enabled and taking the keyboard; nullptr when there is none.
    HWND nextTabStop(HWND from, bool backwards) const;

    // From the window procedure.
    LRESULT message(HWND h, UINT msg, WPARAM w, LPARAM l);

  private:
    friend class Win32Runtime;
    Win32Window(Win32Runtime& runtime, const WindowSpec& design, HWND owner);
    struct State;
    std::unique_ptr<State> s_;

    bool nativeVisible() const override;
    void showVisible(bool visible) override;
    void showPositionState(PositionState state) override;
    void showPopupMenu(std::string_view role) override;
    void dropTargetChanged(Control& control) override;

    void buildMenuBar();
    void createNativeWindow(HWND owner);
    void buildChildWindows();
    void geometryMayHaveChanged();
    void center();
    bool activated(bool active);
    bool routeChildMessage(HWND from, UINT msg, WPARAM w, LPARAM l, LRESULT& result);
    bool routeOwnMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result);
    void menuItemChosen(UINT id);
    bool timerTicked(WPARAM id);
    void sized();
    void paintBackground(HDC dc);
    void filesDropped(HDROP files);
    void deliverQueuedDrops();
    bool popupMenuIdle();
    // The control under a client-area point, if any: the deepest one, enabled or not, as
    // long as the window itself takes input.
    std::optional<std::string> controlAt(POINT at) const;
    void queueDrop(POINT at, const Drop& drop);
};

} // namespace veil::platform
