#pragma once
// How the conformance suite acts on a backend: the user's actions, the clock, the
// answers of modal services, and what a backend can tell about what happened. Each
// backend's test program supplies a driver and instantiates the suite with it.
#include "platform/runtime/core/base_runtime.h"
#include "platform/runtime/core/scripted_user.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veil::platform::conformance {

struct ShownMessage {
    Text text;
    Text title;
    Buttons buttons;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

using DialogKind = ScriptedUser::DialogKind;
using OpenedDialog = ScriptedUser::OpenedDialog;
using platform::DrawnText;

// A window of the runtime's core, for what every backend can tell alike.
inline const BaseWindow& core(const Window& window)
{
    return dynamic_cast<const BaseWindow&>(window);
}

// The latest window built for `role`; throws std::logic_error when absent (a modal
// window is freed once it closed).
inline BaseWindow& windowNamed(const BaseRuntime& runtime, std::string_view role)
{
    const auto& windows = runtime.windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->role() == role)
            return **it;
    throw std::logic_error("no window " + std::string(role) + " was built");
}

class RuntimeDriver {
  public:
    virtual ~RuntimeDriver() = default;
    virtual BaseRuntime& runtime() = 0;
    // Who answers the modal services and hears the sounds.
    virtual ScriptedUser& user() = 0;

    // --- The user's actions on a window built by runtime() ---
    virtual void click(Window& window, std::string_view role) = 0;
    virtual void press(Window& window, std::string_view labelRole) = 0;
    virtual void type(Window& window, std::string_view editRole, const Text& text) = 0;
    virtual void pressKey(Window& window, std::string_view editRole, int keyCode) = 0;
    virtual void pickColor(Window& window, std::string_view pickerRole, Color color) = 0;
    virtual void selectMenu(Window& window, std::string_view itemRole) = 0;
    virtual void dropFiles(Window& window, std::string_view controlRole, const std::vector<Text>& paths) = 0;
    virtual void dropText(Window& window, std::string_view controlRole, const Text& text) = 0;
    virtual void minimise(Window& window) = 0;
    virtual void maximise(Window& window) = 0;
    virtual void restore(Window& window) = 0;
    virtual void resizeTo(Window& window, int outerWidth, int outerHeight) = 0;
    virtual void activate(Window& window) = 0;
    virtual void trayEvent(Window& window, TrayEvent event) = 0;
    virtual void close(Window& window) = 0;

    // --- Time: lets `ms` milliseconds pass, running the timers due meanwhile ---
    void advance(int ms)
    {
        runtime().manualClock()->advance(ms);
        runtime().rethrowPending();
    }

    // --- What the user answers in the next modal service ---
    void nextFile(std::optional<Text> path) { user().nextFile(std::move(path)); }
    void nextAnswer(Answer answer, int advanceMs) { user().nextAnswer(answer, advanceMs); } // open advanceMs
    void nextPassword(std::optional<Text> password) { user().nextPassword(std::move(password)); }
    void nextModal(std::function<void(Window&)> actions) { user().nextModal(std::move(actions)); }
    // Runs `action`, which opens a modal service with nothing scripted for it: the
    // failure's text, or nothing when it did not fail.
    std::optional<std::string> failureOf(const std::function<void()>& action)
    {
        try {
            action();
            runtime().rethrowPending();
        } catch (const ScriptMissing& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }

    // --- What happened ---
    std::vector<ShownMessage> messages()
    {
        std::vector<ShownMessage> shown;
        for (const auto& m : user().messages())
            shown.push_back({m.text, m.title, m.buttons});
        return shown;
    }
    std::vector<OpenedDialog> dialogs() { return user().dialogs(); }
    bool destroyed(const Window& window) { return core(window).destroyed(); }
    bool active(const Window& window) { return core(window).active(); }
    std::vector<DrawnText> drawnTexts(Window& window, std::string_view canvasRole)
    {
        return dynamic_cast<const CanvasState&>(window.canvas(canvasRole)).drawnTexts();
    }
    std::optional<std::string> poppedUpMenu(const Window& window) { return core(window).poppedUpMenu(); }
    virtual Rect placeOnScreen(const Window& window) = 0;
    virtual Size screen() = 0;
    bool trayShown() { return runtime().tray().owner != nullptr; }
    Text trayTip() { return runtime().tray().tip; }
    Bytes trayIcon() { return runtime().tray().icon; }
    std::vector<Text> urlsOpened() { return user().urlsOpened(); }
    std::vector<Bytes> soundsPlayed() { return user().clipsPlayed(); }
    // Whether the wait cursor shows, as the window system has it.
    virtual bool waitCursor() = 0;
    // How many windows the backend keeps in memory.
    std::size_t windowCount() { return runtime().windows().size(); }
    // Every scripted answer was used.
    bool scriptConsumed() { return user().scriptConsumed(); }
    // Forgets the messages, dialogs, web addresses and sounds seen so far.
    void forgetRecords() { user().forget(); }

    // --- The machine ---
    // Whether a system tray is there; false when the backend cannot have it so.
    virtual bool setTrayAvailable(bool available) = 0;
};

struct DriverFactory {
    std::string name;
    std::function<std::unique_ptr<RuntimeDriver>()> make;
};

inline std::ostream& operator<<(std::ostream& out, const DriverFactory& factory)
{
    return out << factory.name;
}

// The suite; a backend's test program instantiates it:
//   INSTANTIATE_TEST_SUITE_P(Null, RuntimeConformance, ::testing::Values(DriverFactory{...}),
//                            [](const auto& info) { return info.param.name; });
class RuntimeConformance : public ::testing::TestWithParam<DriverFactory> {
  protected:
    void SetUp() override { driver = GetParam().make(); }
    Runtime& rt() { return driver->runtime(); }
    Window& openWindow(const WindowSpec& design)
    {
        Window& window = rt().createWindow(design);
        rt().open(window);
        return window;
    }

    std::unique_ptr<RuntimeDriver> driver;
};

// Tables are written field by field; these keep them short.
inline ControlSpec controlSpec(ControlKind kind, std::string role, Rect place = {})
{
    ControlSpec design;
    design.kind = kind;
    design.role = std::move(role);
    design.place = place;
    return design;
}

inline MenuNode menuNode(std::string role, Text caption, std::vector<MenuNode> children = {})
{
    MenuNode node;
    node.role = std::move(role);
    node.caption = std::move(caption);
    node.children = std::move(children);
    return node;
}

inline WindowSpec windowSpec(std::string role, Text title, Rect place)
{
    WindowSpec design;
    design.role = std::move(role);
    design.title = std::move(title);
    design.place = place;
    return design;
}

} // namespace veil::platform::conformance
