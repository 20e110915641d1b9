#pragma once
// The runtime of any backend: it owns the windows, runs every handler the way a message
// loop does (nesting, deferred destroy, a failure told in a message box), opens windows,
// runs modal ones, and keeps the tray, dialog-folder and wait-cursor state. A backend
// derives and implements the native hooks: making a window, showing it, running its
// loops, the system's dialogs, tray and cursor.
#include "platform/runtime/core/base_window.h"
#include "platform/runtime/core/handler_nesting.h"
#include "platform/runtime/core/manual_clock.h"
#include "platform/runtime/core/responder.h"
#include "platform/runtime/runtime.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veil::platform {

class BaseRuntime : public Runtime {
  public:
    struct Options {
        // Timers tick from manualClock() instead of from the system's clock (tests).
        bool manualClock = false;
    };
    ~BaseRuntime() override;
    BaseRuntime(const BaseRuntime&) = delete;
    BaseRuntime& operator=(const BaseRuntime&) = delete;

    // --- Runtime ---
    Window& createWindow(const WindowSpec& design) final;
    void open(Window& window) final;
    int run(Window& main) final;
    void showModal(Window& owner, const WindowSpec& design, const std::function<void(Window&)>& bind) final;
    std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) final;
    std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) final;
    void setDialogFolder(const Text& folder) final { dialogFolder_ = folder; }
    Text dialogFolder() const final;
    Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) final;
    std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) final;
    void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) final;
    bool trayAvailable() const final { return !trayAbsent_ && nativeTrayAvailable(); }
    void playSound(const Bytes& wav) final;
    void setWaitCursor(bool on) final;
    void openUrl(const Text& address) final;
    bool startProgram(const Text& path) override;
    Text programDirectory() const override;

    // --- What it keeps ---
    // The windows kept in memory, in the order built (a modal window is freed once it
    // closed).
    const std::vector<std::unique_ptr<BaseWindow>>& windows() const { return windows_; }
    struct TrayIcon {
        BaseWindow* owner = nullptr; // nullptr: none shown
        Bytes icon;
        Text tip;
    };
    const TrayIcon& tray() const { return tray_; }
    bool waitCursor() const { return waitCursor_; }
    // The screen's work area: where windows are centred and maximised, and what a
    // modal window keeps inside.
    virtual Rect screenArea() const = 0;
    // nullptr unless made with Options::manualClock.
    ManualClock* manualClock() { return clock_.get(); }
    const ManualClock* manualClock() const { return clock_.get(); }

    // Modal services and the shell answered by `responder` instead of the system's;
    // nullptr: the system's own.
    void setResponder(Responder* responder) { responder_ = responder; }
    Responder* responder() const { return responder_; }
    // As if the system had no tray, whatever this one has.
    void setTrayAbsent(bool absent);
    // A test script's failure (ScriptMissing) met while the window system delivered an
    // event, which cannot carry it: kept, and every loop of ours ends; thrown again by
    // rethrowPending(), once.
    void keepPending(std::exception_ptr failure);
    void rethrowPending();

    // --- For the windows ---
    // Runs a handler of `from` the way the message loop does: a destroy() asked for
    // meanwhile acts once the handler running in that window's loop returns. What it
    // throws ends there: the user is told in a message box and the program goes on.
    void dispatch(BaseWindow& from, const std::function<void()>& handler);
    // The tray icon of `owner` was clicked, double-clicked or asked for its menu.
    void trayEvent(Window& owner, TrayEvent event);
    // The color dialog over `owner`.
    std::optional<Color> chooseColor(BaseWindow& owner, Color current);

  protected:
    // `eventsCarryFailures`: the window system's event delivery lets an exception pass
    // (the null backend's calls do); otherwise a test's failure waits in rethrowPending().
    BaseRuntime(Options options, bool eventsCarryFailures);
    const std::exception_ptr& pending() const { return pending_; }
    // Calls the program makes itself (open's created event, destroy's will-destroy
    // event): what the handler throws goes on.
    void runNested(const std::function<void()>& handler);
    // Frees every window; the backend's destructor calls it while its toolkit is there.
    void freeAllWindows();

    // --- Native hooks ---
    // A window from its table, hidden; `owner` is a modal window's.
    virtual std::unique_ptr<BaseWindow> makeWindow(const WindowSpec& design, BaseWindow* owner) = 0;
    // Shows a window that opened (its created handler ran) and makes it active.
    virtual void showOpened(BaseWindow& window) = 0;
    // The message loop, until `main` is destroyed or a failure is pending.
    virtual void runUntilDestroyed(BaseWindow& main) = 0;
    // The modal window's own loop, until it is destroyed or a failure is pending.
    // `script` (when there is a responder) runs from inside the loop, as the user's
    // actions do.
    virtual void runModalLoop(BaseWindow& modal, const std::function<void()>& script) = 0;
    // Around a modal window: its owner takes no input while it is open, and is the
    // window active again once it closed (unless what ran in it failed).
    virtual void modalOpening(BaseWindow& /*modal*/, BaseWindow* /*owner*/) {}
    virtual void modalClosed(BaseWindow* /*owner*/, bool /*failed*/) {}
    // A window was destroyed (its will-destroy handler ran, its timers stopped): hide
    // it, and end what the window system still runs for it (its menus, their loops), so
    // that a loop waiting on it sees it gone.
    virtual void windowDestroyed(BaseWindow& window) = 0;
    // A dialog or modal window over `owner` was answered.
    virtual void serviceAnswered(Window& /*owner*/) {}
    virtual std::optional<Text> systemFileDialog(BaseWindow* owner, bool save, const Text& title,
                                                 const Text& filter) = 0;
    virtual Answer systemMessageBox(BaseWindow* owner, const Text& text, const Text& title,
                                    Buttons buttons) = 0;
    virtual std::optional<Text> systemPasswordDialog(BaseWindow* owner, const Text& prompt,
                                                     const Text& title) = 0;
    virtual std::optional<Color> systemColorDialog(BaseWindow* owner, Color current) = 0;
    // Where the dialogs open before the program set a folder.
    virtual Text defaultDialogFolder() const = 0;
    virtual bool nativeTrayAvailable() const = 0;
    // Adds (or, `replacing` the owner's, changes) the icon; whether the shell took it.
    virtual bool showTrayIcon(BaseWindow& owner, const Bytes& icon, const Text& tip, bool replacing) = 0;
    virtual void removeTrayIcon(BaseWindow& owner) = 0;
    virtual void showWaitCursor(bool on) = 0;
    virtual void systemOpenUrl(const Text& address) = 0;
    virtual void systemPlaySound(const Bytes& wav) = 0;
    // A failure is pending: every loop of ours ends.
    virtual void wakeLoops() {}

  private:
    BaseWindow& adopt(std::unique_ptr<BaseWindow> window);
    std::optional<Text> fileDialog(Window& owner, bool save, const Text& title, const Text& filter);
    void requestDestroy(BaseWindow& window);
    void destroyNow(BaseWindow& window);
    void freeWindow(BaseWindow& window);
    void removeTray();
    BaseWindow* alive(Window& window) const;
    friend class BaseWindow;

    Options options_;
    bool eventsCarryFailures_;
    std::unique_ptr<ManualClock> clock_;
    std::vector<std::unique_ptr<BaseWindow>> windows_;
    HandlerNesting<BaseWindow> nesting_;
    std::exception_ptr pending_;
    Responder* responder_ = nullptr;
    TrayIcon tray_;
    bool trayAbsent_ = false;
    Text dialogFolder_; // empty: the default
    bool waitCursor_ = false;
};

} // namespace veil::platform
