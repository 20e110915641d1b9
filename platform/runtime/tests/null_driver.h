/*
 * Adapts the null backend to the RuntimeDriver interface that the conformance tests are written
 * against. Each simulated user action is passed unchanged to the NullWindow behind the given
 * Window, so the null window alone decides how it reacts. The scripted user, the wait cursor and
 * the tray switch come from the NullRuntime the driver owns.
 */
#pragma once
// Drives the null backend for the tests written against RuntimeDriver: the user's
// actions are the null windows' own, the script and the records its scripted user's.
#include "platform/runtime/null/null_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"

namespace veil::platform::conformance {

// The downcast is unchecked, so a Window from any other backend gives undefined behaviour.
inline NullWindow& null(Window& window)
{
    return static_cast<NullWindow&>(window);
}
inline const NullWindow& null(const Window& window)
{
    return static_cast<const NullWindow&>(window);
}

class NullDriver final : public RuntimeDriver {
  public:
    BaseRuntime& runtime() override { return rt_; }

    void click(Window& w, std::string_view role) override { null(w).click(role); }
    void press(Window& w, std::string_view role) override { null(w).press(role); }
    void type(Window& w, std::string_view role, const Text& text) override { null(w).type(role, text); }
    void pressKey(Window& w, std::string_view role, int key) override { null(w).pressKey(role, key); }
    void pickColor(Window& w, std::string_view role, Color c) override { null(w).pickColor(role, c); }
    void selectMenu(Window& w, std::string_view role) override { null(w).selectMenu(role); }
    void dropFiles(Window& w, std::string_view role, const std::vector<Text>& paths) override
    {
        null(w).dropFiles(role, paths);
    }
    void dropText(Window& w, std::string_view role, const Text& text) override
    {
        null(w).dropText(role, text);
    }
    void minimise(Window& w) override { null(w).minimise(); }
    void maximise(Window& w) override { null(w).maximise(); }
    void restore(Window& w) override { null(w).restore(); }
    void resizeTo(Window& w, int width, int height) override { null(w).resizeTo(width, height); }
    void activate(Window& w) override { null(w).activate(); }
    void trayEvent(Window& w, TrayEvent e) override { null(w).trayEvent(e); }
    void close(Window& w) override { null(w).close(); }

    ScriptedUser& user() override { return rt_.user(); }

    Rect placeOnScreen(const Window& w) override { return null(w).placeOnScreen(); }
    // The null backend's screen is a fixed static size. It is not asked of the runtime instance.
    Size screen() override { return NullRuntime::screen; }
    bool waitCursor() override { return rt_.waitCursor(); }
    bool setTrayAvailable(bool available) override
    {
        rt_.setTrayAvailable(available);
        // The null runtime can always switch its tray on or off, so the request is always reported
        // as honoured.
        return true;
    }

  private:
    // Held by value: the references that runtime() and user() hand out last only as long as the
    // driver.
    NullRuntime rt_;
};

} // namespace veil::platform::conformance
