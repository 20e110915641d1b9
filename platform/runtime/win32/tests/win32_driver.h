#pragma once
// Drives the Win32 backend as a user would: messages sent to the real windows and
// controls (clicks, typing, keys, menu commands, the shell's drops and tray messages,
// the window menu's commands), modal services answered from a script, timers on a
// clock the test advances.
#include "platform/runtime/core/scripted_user.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "platform/runtime/win32/win32_runtime.h"

#include <cstdint>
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

// Dispatches the messages waiting for this thread, without waiting for more.
void pumpMessages();

class Win32Driver final : public RuntimeDriver {
  public:
    Win32Driver();
    ~Win32Driver() override;
    Win32Runtime& win32() { return rt_; }
    BaseRuntime& runtime() override { return rt_; }
    ScriptedUser& user() override { return user_; }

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

    Rect placeOnScreen(const Window& window) override;
    Size screen() override;
    bool waitCursor() override;
    // A machine without a task bar is made by hiding this one's; one with a tray only
    // where there is one.
    bool setTrayAvailable(bool available) override
    {
        rt_.setTrayAbsent(!available);
        return available == rt_.trayAvailable();
    }

    // Whether the system showed the popup menu when the script's turn in it came.
    bool popupMenuWasOnScreen() const { return user_.popupOnScreen; }

  private:
    // The scripted user, who also looks at a popup menu the system shows.
    struct Win32User final : ScriptedUser {
        using ScriptedUser::ScriptedUser;
        void popupMenuShown(Window& window, std::string_view menuRole) override;
        bool popupOnScreen = false;
    };

    // Lets the messages posted meanwhile run, then throws what a handler threw.
    void settle();
    // A control the user can reach with the mouse or the keyboard: shown, in a window
    // that takes input, itself and every control it lies in enabled (when asked).
    bool userCanReach(Win32Window& window, std::string_view role, bool needEnabled);

    Win32Runtime rt_;
    Win32User user_;
    UINT_PTR menuGuard_ = 0;
};

} // namespace veil::platform::conformance
