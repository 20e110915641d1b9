#pragma once
// How the conformance suite acts on a backend: the user's actions, the clock, the
// answers of modal services, and what a backend can tell about what happened. Each
// backend's test program supplies a driver and instantiates the suite with it.
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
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

enum class DialogKind { OpenFile, SaveFile, Password, Modal };

struct OpenedDialog {
    DialogKind kind;
    Text title;
    Text filterOrPrompt;
    friend bool operator==(const OpenedDialog&, const OpenedDialog&) = default;
};

struct DrawnText {
    int x;
    int y;
    Text text;
    friend bool operator==(const DrawnText&, const DrawnText&) = default;
};

class RuntimeDriver {
  public:
    virtual ~RuntimeDriver() = default;
    virtual Runtime& runtime() = 0;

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
    virtual void advance(int ms) = 0;

    // --- What the user answers in the next modal service ---
    virtual void nextFile(std::optional<Text> path) = 0;
    virtual void nextAnswer(Answer answer, int advanceMs) = 0; // the box stays open advanceMs
    virtual void nextPassword(std::optional<Text> password) = 0;
    virtual void nextModal(std::function<void(Window&)> actions) = 0;
    // Runs `action`, which opens a modal service with nothing scripted for it: the
    // failure's text, or nothing when it did not fail.
    virtual std::optional<std::string> failureOf(const std::function<void()>& action) = 0;

    // --- What happened ---
    virtual std::vector<ShownMessage> messages() = 0;
    virtual std::vector<OpenedDialog> dialogs() = 0;
    virtual bool destroyed(const Window& window) = 0;
    virtual bool active(const Window& window) = 0;
    virtual std::vector<DrawnText> drawnTexts(Window& window, std::string_view canvasRole) = 0;
    virtual std::optional<std::string> poppedUpMenu(const Window& window) = 0;
    virtual Rect placeOnScreen(const Window& window) = 0;
    virtual Size screen() = 0;
    virtual bool trayShown() = 0;
    virtual Text trayTip() = 0;
    virtual Bytes trayIcon() = 0;
    virtual std::vector<Text> urlsOpened() = 0;
    // Nothing where the backend cannot tell (a real sound card keeps no list).
    virtual std::optional<std::vector<Bytes>> soundsPlayed() = 0;
    virtual std::optional<bool> waitCursor() = 0;
    // How many windows the backend keeps in memory.
    virtual std::size_t windowCount() = 0;
    // Every scripted answer was used.
    virtual bool scriptConsumed() = 0;
    // Forgets the messages, dialogs and web addresses seen so far.
    virtual void forgetRecords() = 0;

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
