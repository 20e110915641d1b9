#pragma once
// A user who answers from a script set beforehand, and remembers what the program
// showed, opened and played: the null backend's user, and the desktop backends' under
// test. A service opened with nothing scripted throws ScriptMissing, naming the dialog's
// title and text, which fails the test loudly.
#include "platform/runtime/core/handler_failure.h"
#include "platform/runtime/core/responder.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veil::platform {

class ManualClock;

class ScriptedUser : public Responder {
  public:
    // How the user closes a modal window (its close box), whether a window is gone, and
    // the clock that runs while a message box is open (nullptr: none).
    struct Hands {
        std::function<void(Window&)> close;
        std::function<bool(const Window&)> destroyed;
        ManualClock* clock = nullptr;
    };
    explicit ScriptedUser(Hands hands);

    // --- Script: what the user will answer in the next modal service ---
    void nextFile(std::optional<Text> path); // nullopt: the user cancels
    // `advanceMs`: the clock runs that long while the box is open (timers tick).
    void nextAnswer(Answer answer, int advanceMs = 0);
    void nextPassword(std::optional<Text> password); // nullopt: Cancel
    // What the user does in the next modal window; the user closes it afterwards with
    // its close box unless the actions did.
    void nextModal(std::function<void(Window&)> actions);
    // The color picked in the next color dialog.
    void nextColor(Color color);
    bool scriptConsumed() const; // every scripted answer was used

    // --- Records ---
    struct ShownMessage {
        Text text;
        Text title;
        Buttons buttons;
        Answer answer;
    };
    enum class DialogKind { OpenFile, SaveFile, Password, Modal };
    struct OpenedDialog {
        DialogKind kind;
        Text title;
        Text filterOrPrompt;
        friend bool operator==(const OpenedDialog&, const OpenedDialog&) = default;
    };
    const std::vector<ShownMessage>& messages() const { return messages_; }
    const std::vector<OpenedDialog>& dialogs() const { return dialogs_; }
    const std::vector<Bytes>& clipsPlayed() const { return clips_; }
    const std::vector<Text>& urlsOpened() const { return urls_; }
    void forget();

    // --- Responder ---
    std::optional<Text> fileDialog(bool save, const Text& title, const Text& filter) override;
    Answer messageBox(const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> passwordDialog(const Text& prompt, const Text& title) override;
    std::optional<Color> colorDialog(Color current) override;
    void modalWindow(Window& window) override;
    void popupMenuShown(Window& window, std::string_view menuRole) override;
    void openUrl(const Text& address) override { urls_.push_back(address); }
    void clipPlayed(const Bytes& wav) override { clips_.push_back(wav); }

  private:
    struct ScriptedAnswer {
        Answer answer;
        int advanceMs;
    };
    Hands hands_;
    std::deque<std::optional<Text>> files_;
    std::deque<ScriptedAnswer> answers_;
    std::deque<std::optional<Text>> passwords_;
    std::deque<std::function<void(Window&)>> modals_;
    std::deque<Color> colors_;
    std::vector<ShownMessage> messages_;
    std::vector<OpenedDialog> dialogs_;
    std::vector<Bytes> clips_;
    std::vector<Text> urls_;
};

} // namespace veil::platform
