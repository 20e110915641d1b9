#pragma once
// The in-memory backend: no display, no audio. Tests build a program's window on it
// and act as a user would; modal services answer from a script set beforehand, and
// time is a clock the test advances. Everything the program did can be read back.
#include "platform/runtime/runtime.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veil::platform {

class NullWindow;

class NullRuntime : public Runtime {
public:
    NullRuntime();
    ~NullRuntime() override;

    // --- Runtime ---
    Window& createWindow(const WindowSpec& spec) override;
    void open(Window& window) override;
    int run(Window& main) override; // returns at once with 0 unless the test drives it
    void showModal(Window& owner, const WindowSpec& spec, const std::function<void(Window&)>& bind) override;
    std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) override;
    std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) override;
    Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) override;
    std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) override;
    void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) override;
    bool trayAvailable() const override;
    void playSound(const Bytes& wav) override;
    void setWaitCursor(bool on) override;
    void openUrl(const Text& address) override;
    bool startProgram(const Text& path) override;
    Text programDirectory() const override;

    // --- Script: what the user will answer in the next modal service. ---
    // A service opened with no answer scripted throws ScriptMissing (naming the
    // dialog's title and text), which fails the test loudly.
    struct ScriptMissing : std::logic_error {
        using std::logic_error::logic_error;
    };
    void nextFile(std::optional<Text> path); // nullopt: the user cancels
    // `advanceMs`: the clock runs that long while the box is open (timers tick).
    void nextAnswer(Answer answer, int advanceMs = 0);
    void nextPassword(std::optional<Text> password); // nullopt: Cancel
    // What the user does in the next modal window before it closes.
    void nextModal(std::function<void(Window&)> actions);
    bool scriptConsumed() const; // every scripted answer was used

    // --- Machine ---
    void setProgramDirectory(const Text& directory);
    void setTrayAvailable(bool available);
    // startProgram succeeds when a regular file exists at the path, unless forced.
    void setStartProgramResult(std::optional<bool> forced);

    // --- Clock: timers tick from it. ---
    void advance(int ms);
    std::int64_t now() const;

    // --- Records ---
    struct MessageRecord {
        Text text;
        Text title;
        Buttons buttons;
        Answer answer;
    };
    enum class DialogKind { OpenFile, SaveFile, Password, Modal };
    struct DialogRecord {
        DialogKind kind;
        Text title;
        Text filterOrPrompt;
    };
    const std::vector<MessageRecord>& messages() const;
    const std::vector<DialogRecord>& dialogs() const;
    const std::vector<Bytes>& soundsPlayed() const;
    const std::vector<Text>& programsStarted() const;
    const std::vector<Text>& urlsOpened() const;
    bool waitCursor() const;
    bool trayShown() const;
    Bytes trayIcon() const;
    Text trayTip() const;
    void clearRecords();

    // The windows built so far, by role ("mainWindow"); throws when absent.
    NullWindow& window(std::string_view role);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class NullWindow;
};

// A window of the null backend, with the user's actions. Every action runs the
// bound handler to completion, then carries out a destroy() it asked for. Actions on
// a hidden or disabled control do nothing, as for a real user.
class NullWindow : public Window {
public:
    void click(std::string_view role);                    // button, check box (toggles first)
    void press(std::string_view labelRole);               // left button down on a label
    void type(std::string_view editRole, const Text& text); // replaces the text
    void pressKey(std::string_view editRole, int keyCode);
    void pickColor(std::string_view pickerRole, Color color);
    void selectMenu(std::string_view itemRole);           // bar, submenu or popup item
    void dropFiles(std::string_view controlRole, const std::vector<Text>& paths);
    void dropText(std::string_view controlRole, const Text& text);
    void minimise();
    void maximise();
    void restore();
    void resizeTo(int outerWidth, int outerHeight);
    void activate();
    void trayEvent(TrayEvent event);
    void close(); // the close box: destroys the window

    bool destroyed() const;
    std::optional<std::string> poppedUpMenu() const; // the last popupMenu() role
    // Texts drawn on a canvas since its picture was last set: (x, y, text).
    struct DrawnText {
        int x;
        int y;
        Text text;
    };
    std::vector<DrawnText> drawnTexts(std::string_view canvasRole) const;
    Rect placeOnScreen() const;
};

} // namespace veil::platform
