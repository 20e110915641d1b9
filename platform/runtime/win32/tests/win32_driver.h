#pragma once
// Drives the Win32 backend as a user would: messages sent to the real windows and
// controls (clicks, typing, keys, menu commands, the shell's drops and tray messages,
// the window menu's commands), modal services answered from a script, timers on a
// clock the test advances.
#include "platform/runtime/handler_failure.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "platform/runtime/win32/win32_runtime.h"

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

namespace veil::platform::conformance {

// A window's client area as it paints itself into a bitmap (WM_PRINTCLIENT), for the
// checks only real painting can answer.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, rows from the top
    std::uint32_t at(int x, int y) const
    {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};
Shot capture(HWND window);

class Win32Driver final : public RuntimeDriver, private win32::DialogResponder {
  public:
    using ScriptMissing = platform::ScriptMissing;

    Win32Driver();
    ~Win32Driver() override;
    Win32Runtime& win32() { return rt_; }
    Runtime& runtime() override { return rt_; }

    void click(Window& window, std::string_view role) override;
    void press(Window& window, std::string_view labelRole) override;
    void type(Window& window, std::string_view editRole, const Text& text) override;
    void pressKey(Window& window, std::string_view editRole, int keyCode) override;
    void pickColor(Window& window, std::string_view pickerRole, Color color) override;
    void selectMenu(Window& window, std::string_view itemRole) override;
    void dropFiles(Window& window, std::string_view controlRole, const std::vector<Text>& paths) override;
    void dropText(Window& window, std::string_view controlRole, const Text& text) override;
    void minimise(Window& window) override;
    void maximise(Window& window) override;
    void restore(Window& window) override;
    void resizeTo(Window& window, int outerWidth, int outerHeight) override;
    void activate(Window& window) override;
    void trayEvent(Window& window, TrayEvent event) override;
    void close(Window& window) override;

    void advance(int ms) override;

    void nextFile(std::optional<Text> path) override { files_.push_back(std::move(path)); }
    void nextAnswer(Answer answer, int advanceMs) override { answers_.push_back({answer, advanceMs}); }
    void nextPassword(std::optional<Text> password) override { passwords_.push_back(std::move(password)); }
    void nextModal(std::function<void(Window&)> actions) override { modals_.push_back(std::move(actions)); }
    std::optional<std::string> failureOf(const std::function<void()>& action) override;

    std::vector<ShownMessage> messages() override { return messages_; }
    std::vector<OpenedDialog> dialogs() override { return dialogs_; }
    bool destroyed(const Window& window) override;
    bool active(const Window& window) override;
    std::vector<DrawnText> drawnTexts(Window& window, std::string_view canvasRole) override;
    std::optional<std::string> poppedUpMenu(const Window& window) override;
    Rect placeOnScreen(const Window& window) override;
    Size screen() override;
    bool trayShown() override { return rt_.trayShown(); }
    Text trayTip() override { return rt_.trayTip(); }
    Bytes trayIcon() override { return rt_.trayIcon(); }
    std::vector<Text> urlsOpened() override { return urls_; }
    std::optional<std::vector<Bytes>> soundsPlayed() override { return std::nullopt; }
    std::optional<bool> waitCursor() override;
    std::size_t windowCount() override { return rt_.windowCount(); }
    bool scriptConsumed() override
    {
        return files_.empty() && answers_.empty() && passwords_.empty() && modals_.empty();
    }
    void forgetRecords() override
    {
        messages_.clear();
        dialogs_.clear();
        urls_.clear();
    }
    // A machine without a task bar is made by hiding this one's; one with a tray only
    // where there is one.
    bool setTrayAvailable(bool available) override
    {
        rt_.setTrayAbsent(!available);
        return available == rt_.trayAvailable();
    }

    // Whether the system showed the popup menu when the script's turn in it came.
    bool popupMenuWasOnScreen() const { return popupOnScreen_; }

  private:
    // --- DialogResponder ---
    std::optional<Text> fileDialog(bool save, const Text& title, const Text& filter) override;
    Answer messageBox(const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> passwordDialog(const Text& prompt, const Text& title) override;
    std::optional<Color> colorDialog(Color current) override;
    void modalWindow(Window& window) override;
    void popupMenuShown(Window& window, std::string_view menuRole) override;

    // Lets the messages posted meanwhile run, then throws what a handler threw.
    void settle();
    // A control the user can reach with the mouse or the keyboard: shown, in a window
    // that takes input, itself and every control it lies in enabled (when asked).
    bool userCanReach(Win32Window& window, std::string_view role, bool needEnabled);

    Win32Runtime rt_;
    struct Scripted {
        Answer answer;
        int advanceMs;
    };
    std::deque<std::optional<Text>> files_;
    std::deque<Scripted> answers_;
    std::deque<std::optional<Text>> passwords_;
    std::deque<std::function<void(Window&)>> modals_;
    std::optional<Color> pickedColor_;
    std::vector<ShownMessage> messages_;
    std::vector<OpenedDialog> dialogs_;
    std::vector<Text> urls_;
    bool popupOnScreen_ = false;
};

} // namespace veil::platform::conformance
