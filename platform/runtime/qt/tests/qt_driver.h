#pragma once
// Drives the Qt backend as a user would: input events sent to the widgets, modal
// services answered from a script, timers on a clock the test advances.
#include "platform/runtime/handler_failure.h"
#include "platform/runtime/qt/qt_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"

#include <deque>
#include <stdexcept>

namespace veil::platform::conformance {

class QtDriver final : public RuntimeDriver, private DialogResponder {
  public:
    using ScriptMissing = platform::ScriptMissing;

    QtDriver();
    ~QtDriver() override;
    QtRuntime& qt() { return rt_; }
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
    bool setTrayAvailable(bool available) override { return available == rt_.trayAvailable(); }

  private:
    // --- DialogResponder ---
    std::optional<Text> fileDialog(bool save, const Text& title, const Text& filter) override;
    Answer messageBox(const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> passwordDialog(const Text& prompt, const Text& title) override;
    void modalWindow(Window& window) override;

    // Lets queued events run, then throws what a handler threw meanwhile.
    void settle();
    void drop(Window& window, std::string_view role, const Drop& drop, const std::vector<Text>& paths);

    QtRuntime rt_;
    struct Scripted {
        Answer answer;
        int advanceMs;
    };
    std::deque<std::optional<Text>> files_;
    std::deque<Scripted> answers_;
    std::deque<std::optional<Text>> passwords_;
    std::deque<std::function<void(Window&)>> modals_;
    std::vector<ShownMessage> messages_;
    std::vector<OpenedDialog> dialogs_;
    std::vector<Text> urls_;
};

} // namespace veil::platform::conformance
