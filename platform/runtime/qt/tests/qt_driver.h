#pragma once
// Drives the Qt backend as a user would: input events sent to the widgets, modal
// services answered by the scripted user, timers on a clock the test advances.
#include "platform/runtime/core/scripted_user.h"
#include "platform/runtime/qt/qt_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"

namespace veil::platform::conformance {

class QtDriver final : public RuntimeDriver {
  public:
    QtDriver();
    ~QtDriver() override;
    QtRuntime& qt() { return rt_; }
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
    // A tray that is there can be taken away; one that is not cannot be made.
    bool setTrayAvailable(bool available) override
    {
        rt_.setTrayAbsent(!available);
        return available == rt_.trayAvailable();
    }

  private:
    // Lets queued events run, then throws what a handler threw meanwhile.
    void settle();
    void drop(Window& window, std::string_view role, const Drop& drop, const std::vector<Text>& paths);

    QtRuntime rt_;
    ScriptedUser user_;
};

} // namespace veil::platform::conformance
