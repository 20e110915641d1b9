#include "platform/runtime/core/base_runtime.h"

#include "platform/files/files.h"
#include "platform/runtime/core/chrome.h"
#include "platform/runtime/core/handler_failure.h"

#include <algorithm>
#include <stdexcept>

namespace veil::platform {

BaseRuntime::BaseRuntime(Options options, bool eventsCarryFailures)
    : options_(options), eventsCarryFailures_(eventsCarryFailures),
      clock_(options.manualClock ? std::make_unique<ManualClock>() : nullptr)
{
}

BaseRuntime::~BaseRuntime() = default;

void BaseRuntime::freeAllWindows()
{
    // The newest first: a modal window before its owner.
    while (!windows_.empty())
        windows_.pop_back();
    tray_ = {};
}

BaseWindow& BaseRuntime::adopt(std::unique_ptr<BaseWindow> window)
{
    windows_.push_back(std::move(window));
    return *windows_.back();
}

BaseWindow* BaseRuntime::alive(Window& window) const
{
    auto* w = dynamic_cast<BaseWindow*>(&window);
    return w != nullptr && !w->destroyed() ? w : nullptr;
}

// --- Handlers ---------------------------------------------------------------------

void BaseRuntime::runNested(const std::function<void()>& handler)
{
    nesting_.run(handler, [this](BaseWindow& window) { destroyNow(window); });
}

void BaseRuntime::dispatch(BaseWindow& from, const std::function<void()>& handler)
{
    std::exception_ptr failure;
    try {
        runNested(handler);
        return;
    } catch (const ScriptMissing&) {
        if (eventsCarryFailures_)
            throw;
        keepPending(std::current_exception());
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler's work ends here; the window and what it shows stay. The box stands
    // over the window whose handler failed, or the newest one left; it is titled like
    // the main window.
    try {
        BaseWindow* owner = from.destroyed() ? nullptr : &from;
        for (auto it = windows_.rbegin(); owner == nullptr && it != windows_.rend(); ++it)
            if (!(*it)->destroyed())
                owner = it->get();
        if (owner == nullptr)
            owner = &from;
        const Text title = windows_.empty() ? Text() : windows_.front()->title();
        runNested([&] { reportHandlerFailure(*this, *owner, title, failure); });
    } catch (...) {
        if (eventsCarryFailures_)
            throw;
        keepPending(std::current_exception());
    }
}

void BaseRuntime::keepPending(std::exception_ptr failure)
{
    if (!pending_)
        pending_ = std::move(failure);
    wakeLoops();
}

void BaseRuntime::rethrowPending()
{
    if (auto pending = std::exchange(pending_, nullptr))
        std::rethrow_exception(pending);
}

// --- Windows --------------------------------------------------------------------------

Window& BaseRuntime::createWindow(const WindowSpec& design)
{
    return adopt(makeWindow(design, nullptr));
}

void BaseRuntime::open(Window& window)
{
    auto& w = dynamic_cast<BaseWindow&>(window);
    w.requireAlive();
    if (w.opened_)
        throw std::logic_error("window " + w.role() + " is opened twice");
    w.opened_ = true;
    runNested(w.created_);
    if (w.destroyed_)
        return;
    showOpened(w);
}

int BaseRuntime::run(Window& main)
{
    auto& w = dynamic_cast<BaseWindow&>(main);
    rethrowPending();
    if (w.destroyed())
        return 0;
    runUntilDestroyed(w);
    rethrowPending();
    return 0;
}

void BaseRuntime::showModal(Window& owner, const WindowSpec& design, const std::function<void(Window&)>& bind)
{
    BaseWindow* o = alive(owner);
    // Over the middle of the window it belongs to, where the user looks; the table's
    // own place (near the screen's corner) only when that window is out of sight.
    WindowSpec placed = design;
    if (o != nullptr && o->shown())
        placed.place =
            centredOver(o->placeOnScreen(), {design.place.width, design.place.height}, screenArea());
    BaseWindow& w = adopt(makeWindow(placed, o));
    // Its loop runs inside the handler that opened it: a close request made in there
    // acts when the handler in there returns, while the opener still waits here.
    w.loopDepth_ = nesting_.depth();
    std::exception_ptr failure;
    try {
        if (bind)
            bind(w);
        modalOpening(w, o);
        open(w);
        if (!w.destroyed()) {
            std::function<void()> script;
            if (responder_ != nullptr)
                script = [this, &w, &failure] {
                    try {
                        responder_->modalWindow(w);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!w.destroyed())
                        destroyNow(w);
                };
            runModalLoop(w, script);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!w.destroyed())
        destroyNow(w);
    freeWindow(w);
    modalClosed(alive(owner), failure != nullptr);
    if (failure)
        std::rethrow_exception(failure);
    serviceAnswered(owner);
}

void BaseRuntime::requestDestroy(BaseWindow& window)
{
    if (window.destroyed_)
        return;
    // The modal windows opened over it go with it: their loops run inside its handlers,
    // which return only once those windows close. So a main window asked to go while the
    // about window is up (its tray menu's exit) goes as soon as their handlers return,
    // rather than when the user happens to close them.
    bool now = false;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        BaseWindow& above = **it;
        if (&above != &window && above.opened_ && !above.destroyed_ && above.loopDepth_ > window.loopDepth_)
            now = nesting_.ask(above, above.loopDepth_) || now;
    }
    now = nesting_.ask(window, window.loopDepth_) || now;
    if (now)
        runNested({}); // no handler runs in its loop: it acts now
}

void BaseRuntime::destroyNow(BaseWindow& window)
{
    if (window.destroyed_)
        return;
    const auto handler = window.willDestroy_;
    runNested(handler);
    window.destroyed_ = true;
    window.active_ = false;
    for (const auto& control : window.controls_)
        if (auto* timer = dynamic_cast<TimerState*>(control.get()))
            timer->stop();
    if (tray_.owner == &window)
        removeTray();
    windowDestroyed(window);
}

void BaseRuntime::freeWindow(BaseWindow& window)
{
    nesting_.forget(window);
    if (tray_.owner == &window)
        removeTray();
    std::erase_if(windows_, [&](const std::unique_ptr<BaseWindow>& w) { return w.get() == &window; });
}

// --- Modal services ---------------------------------------------------------------

std::optional<Text> BaseRuntime::openFileDialog(Window& owner, const Text& title, const Text& filter)
{
    return fileDialog(owner, false, title, filter);
}

std::optional<Text> BaseRuntime::saveFileDialog(Window& owner, const Text& title, const Text& filter)
{
    return fileDialog(owner, true, title, filter);
}

// Nothing when cancelled or when the chosen name is empty.
std::optional<Text> BaseRuntime::fileDialog(Window& owner, bool save, const Text& title, const Text& filter)
{
    auto chosen = responder_ != nullptr ? responder_->fileDialog(save, title, filter)
                                        : systemFileDialog(alive(owner), save, title, filter);
    serviceAnswered(owner);
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

Text BaseRuntime::dialogFolder() const
{
    return dialogFolder_.empty() ? defaultDialogFolder() : dialogFolder_;
}

Answer BaseRuntime::messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons)
{
    const Answer answer = responder_ != nullptr ? responder_->messageBox(text, title, buttons)
                                                : systemMessageBox(alive(owner), text, title, buttons);
    serviceAnswered(owner);
    return answer;
}

std::optional<Text> BaseRuntime::passwordDialog(Window& owner, const Text& prompt, const Text& title)
{
    auto typed = responder_ != nullptr ? responder_->passwordDialog(prompt, title)
                                       : systemPasswordDialog(alive(owner), prompt, title);
    serviceAnswered(owner);
    return typed;
}

std::optional<Color> BaseRuntime::chooseColor(BaseWindow& owner, Color current)
{
    if (responder_ != nullptr)
        return responder_->colorDialog(current);
    return systemColorDialog(owner.destroyed() ? nullptr : &owner, current);
}

// --- Tray, cursor, sounds, the shell ---------------------------------------------

void BaseRuntime::setTrayIcon(Window& owner, const Bytes& icon, const Text& tip)
{
    auto* window = dynamic_cast<BaseWindow*>(&owner);
    if (icon.empty() || window == nullptr) {
        removeTray();
        return;
    }
    if (!trayAvailable())
        return;
    if (tray_.owner != nullptr && tray_.owner != window)
        removeTray();
    if (!showTrayIcon(*window, icon, tip, tray_.owner == window))
        return;
    tray_ = {window, icon, tip};
}

void BaseRuntime::removeTray()
{
    if (tray_.owner != nullptr)
        removeTrayIcon(*tray_.owner);
    tray_ = {};
}

void BaseRuntime::setTrayAbsent(bool absent)
{
    if (absent)
        removeTray();
    trayAbsent_ = absent;
}

void BaseRuntime::trayEvent(Window& owner, TrayEvent event)
{
    auto* window = dynamic_cast<BaseWindow*>(&owner);
    if (window == nullptr || tray_.owner != window || window->destroyed())
        return;
    const auto handler = window->tray_;
    dispatch(*window, [&] {
        if (handler)
            handler(event);
    });
}

void BaseRuntime::setWaitCursor(bool on)
{
    if (on == waitCursor_)
        return;
    waitCursor_ = on;
    showWaitCursor(on);
}

void BaseRuntime::playSound(const Bytes& wav)
{
    if (responder_ != nullptr)
        responder_->clipPlayed(wav);
    systemPlaySound(wav);
}

void BaseRuntime::openUrl(const Text& address)
{
    if (responder_ != nullptr)
        responder_->openUrl(address);
    else
        systemOpenUrl(address);
}

bool BaseRuntime::startProgram(const Text& path)
{
    return platform::startProgram(path);
}

Text BaseRuntime::programDirectory() const
{
    return platform::programDirectory();
}

} // namespace veil::platform
