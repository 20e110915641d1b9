#pragma once
// A runtime that hands every call on to a backend's runtime and keeps what a program
// asked of it that a backend cannot tell afterwards: one log of sounds, message boxes
// and cursor changes in order, and the programs started (never really started). A
// program under test is built on it, so the same checks hold on every backend; the
// sounds themselves are heard by the backend's scripted user.
#include "platform/runtime/runtime.h"
#include "platform/text/text.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace veil::platform::conformance {

class RecordingRuntime final : public Runtime {
  public:
    explicit RecordingRuntime(Runtime& backend) : backend_(backend) {}

    // --- Records ---
    std::vector<Text> programsStarted;
    // "sound <name>", "box <title>[ [<describe()>]]", "wait cursor", "normal cursor".
    std::vector<std::string> log;
    // Names a clip in the log; by default "?".
    std::function<std::string(const Bytes&)> soundName;
    // What the window shows when a box opens, added to its log line.
    std::function<std::string()> describe;

    // --- Machine ---
    void setProgramDirectory(Text directory) { programDirectory_ = std::move(directory); }
    // startProgram succeeds when a regular file exists at the path unless forced; the
    // program is never really started.
    void setStartProgramResult(std::optional<bool> forced) { forcedStart_ = forced; }

    void forget()
    {
        programsStarted.clear();
        log.clear();
    }

    // --- Runtime ---
    Window& createWindow(const WindowSpec& design) override { return backend_.createWindow(design); }
    void open(Window& window) override { backend_.open(window); }
    int run(Window& main) override { return backend_.run(main); }
    void showModal(Window& owner, const WindowSpec& design, const std::function<void(Window&)>& bind) override
    {
        backend_.showModal(owner, design, bind);
    }
    std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) override
    {
        return backend_.openFileDialog(owner, title, filter);
    }
    std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) override
    {
        return backend_.saveFileDialog(owner, title, filter);
    }
    void setDialogFolder(const Text& folder) override { backend_.setDialogFolder(folder); }
    Text dialogFolder() const override { return backend_.dialogFolder(); }
    Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) override
    {
        log.push_back("box " + title + (describe ? " [" + describe() + "]" : ""));
        return backend_.messageBox(owner, text, title, buttons);
    }
    std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) override
    {
        return backend_.passwordDialog(owner, prompt, title);
    }
    void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) override
    {
        backend_.setTrayIcon(owner, icon, tip);
    }
    bool trayAvailable() const override { return backend_.trayAvailable(); }
    void playSound(const Bytes& wav) override
    {
        log.push_back("sound " + (soundName ? soundName(wav) : std::string("?")));
        backend_.playSound(wav);
    }
    void setWaitCursor(bool on) override
    {
        log.push_back(on ? "wait cursor" : "normal cursor");
        backend_.setWaitCursor(on);
    }
    void openUrl(const Text& address) override { backend_.openUrl(address); }
    bool startProgram(const Text& path) override;
    Text programDirectory() const override
    {
        return programDirectory_ ? *programDirectory_ : backend_.programDirectory();
    }

  private:
    Runtime& backend_;
    std::optional<Text> programDirectory_;
    std::optional<bool> forcedStart_;
};

inline bool RecordingRuntime::startProgram(const Text& path)
{
    programsStarted.push_back(path);
    if (forcedStart_)
        return *forcedStart_;
    // Tests never start a real program from here; what would start is a regular file.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(text::toUtf8(path)), error);
}

} // namespace veil::platform::conformance
