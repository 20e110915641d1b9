#pragma once
// The desktop backend: the runtime core on Qt 6 Widgets. Needs a QApplication
// (makeDesktopRuntime makes one). Texts are converted between the stored code page
// and Qt's Unicode here, at the edge.
//
// The window tables give outer sizes as a Win32 window has them: title bar, menu bar
// and borders included. A window here gets the client area those leave (see `chrome`),
// below a Qt menu bar of its own height, so every place in a table looks as designed
// (`core/chrome.h`).
#include "platform/runtime/core/base_runtime.h"
#include "platform/runtime/core/chrome.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>

class QAction;
class QSystemTrayIcon;
class QWidget;

namespace veil::platform {

// Win32 virtual-key codes (what the programs see) from Qt keys, and back; 0 when the
// key has no code.
int win32KeyCode(int qtKey);
int qtKeyFor(int win32Code);

// The "|"-separated display-text|pattern pairs as a Qt file-dialog filter.
QStringList qtFileFilters(const Text& filter);

class QtWindow;

class QtRuntime final : public BaseRuntime {
  public:
    QtRuntime();
    explicit QtRuntime(Options options);
    ~QtRuntime() override;

    // Where windows are centered and maximized, on the screen.
    Rect screenArea() const override;
    // The tray icon while one is shown (what a test clicks), else nullptr.
    QSystemTrayIcon* trayIcon() const;

  private:
    friend class QtWindow;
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
};

// A window of the Qt backend: a top-level widget with a client area, a menu bar and
// the controls' widgets.
class QtWindow final : public BaseWindow {
  public:
    ~QtWindow() override;
    Size outerSize() const override;
    // The designed frame's, as the outer size is (core/chrome.h).
    Size clientSize() const override;
    PositionState positionState() const override;
    Rect placeOnScreen() const override;

    // --- The native window ---
    QWidget* topLevel() const;
    QWidget* clientArea() const;
    QWidget* controlWidget(std::string_view role) const; // nullptr for a timer
    QAction* action(std::string_view itemRole) const;

    // From the top-level widget's events.
    void windowEvent(int type);
    void geometryMayHaveChanged();

  private:
    friend class QtRuntime;
    QtWindow(QtRuntime& runtime, const WindowSpec& design);
    struct State;
    std::unique_ptr<State> s_;

    bool nativeVisible() const override;
    void showVisible(bool visible) override;
    void showPositionState(PositionState state) override;
    void showPopupMenu(std::string_view role) override;
    void dropTargetChanged(Control& control) override;

    void buildMenuBar();
    void placeAtDesign();
    void center();
};

} // namespace veil::platform
