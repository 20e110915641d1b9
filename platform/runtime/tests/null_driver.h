#pragma once
// Drives the null backend for the tests written against RuntimeDriver: the user's
// actions are the null windows' own, the script and the records the null runtime's.
#include "platform/runtime/null/null_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"

namespace veil::platform::conformance {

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
    Runtime& runtime() override { return rt_; }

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

    void advance(int ms) override { rt_.advance(ms); }

    void nextFile(std::optional<Text> path) override { rt_.nextFile(std::move(path)); }
    void nextAnswer(Answer answer, int advanceMs) override { rt_.nextAnswer(answer, advanceMs); }
    void nextPassword(std::optional<Text> password) override { rt_.nextPassword(std::move(password)); }
    void nextModal(std::function<void(Window&)> actions) override { rt_.nextModal(std::move(actions)); }
    std::optional<std::string> failureOf(const std::function<void()>& action) override
    {
        try {
            action();
        } catch (const NullRuntime::ScriptMissing& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }

    std::vector<ShownMessage> messages() override
    {
        std::vector<ShownMessage> out;
        for (const auto& m : rt_.messages())
            out.push_back({m.text, m.title, m.buttons});
        return out;
    }
    std::vector<OpenedDialog> dialogs() override
    {
        std::vector<OpenedDialog> out;
        for (const auto& d : rt_.dialogs())
            out.push_back({kindOf(d.kind), d.title, d.filterOrPrompt});
        return out;
    }
    bool destroyed(const Window& w) override { return null(w).destroyed(); }
    bool active(const Window& w) override { return null(w).active(); }
    std::vector<DrawnText> drawnTexts(Window& w, std::string_view role) override
    {
        std::vector<DrawnText> out;
        for (const auto& d : null(w).drawnTexts(role))
            out.push_back({d.x, d.y, d.text});
        return out;
    }
    std::optional<std::string> poppedUpMenu(const Window& w) override { return null(w).poppedUpMenu(); }
    Rect placeOnScreen(const Window& w) override { return null(w).placeOnScreen(); }
    Size screen() override { return NullRuntime::screen; }
    bool trayShown() override { return rt_.trayShown(); }
    Text trayTip() override { return rt_.trayTip(); }
    Bytes trayIcon() override { return rt_.trayIcon(); }
    std::vector<Text> urlsOpened() override { return rt_.urlsOpened(); }
    std::optional<std::vector<Bytes>> soundsPlayed() override { return rt_.soundsPlayed(); }
    std::optional<bool> waitCursor() override { return rt_.waitCursor(); }
    std::size_t windowCount() override { return rt_.windowCount(); }
    bool scriptConsumed() override { return rt_.scriptConsumed(); }
    void forgetRecords() override { rt_.clearRecords(); }
    bool setTrayAvailable(bool available) override
    {
        rt_.setTrayAvailable(available);
        return true;
    }

  private:
    static DialogKind kindOf(NullRuntime::DialogKind kind)
    {
        switch (kind) {
        case NullRuntime::DialogKind::OpenFile:
            return DialogKind::OpenFile;
        case NullRuntime::DialogKind::SaveFile:
            return DialogKind::SaveFile;
        case NullRuntime::DialogKind::Password:
            return DialogKind::Password;
        case NullRuntime::DialogKind::Modal:
            break;
        }
        return DialogKind::Modal;
    }

    NullRuntime rt_;
};

} // namespace veil::platform::conformance
