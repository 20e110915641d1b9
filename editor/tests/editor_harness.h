#pragma once
// The editor on a window backend, with real picture files in a scratch folder, and
// short ways to act as the user and to read back what the user would see and hear.
// The same test code runs on every backend: each test program links one of
// null_backend.cpp and qt_backend.cpp, which supplies the backend's driver.
#include "core/carrier.h"
#include "core/seal.h"
#include "editor/editor.h"
#include "editor/texts.h"
#include "editor/window_table.h"
#include "platform/runtime/tests/recording_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veil::editor::test {

namespace fs = std::filesystem;
using platform::Answer;
using platform::Buttons;
using platform::conformance::DialogKind;
using platform::conformance::DrawnText;
using platform::conformance::RecordingRuntime;
using platform::conformance::RuntimeDriver;

// The backend this test program runs on.
std::unique_ptr<RuntimeDriver> makeBackendDriver();
const char* backendName();

inline std::string str(std::string_view s)
{
    return std::string(s);
}

// A picture's own bytes: a small JPEG, the same for every test.
inline const std::string& pictureBytes()
{
    static const std::string bytes = veil::testing::tinyJpeg(24, 16);
    return bytes;
}

// A window as the user meets it: the actions go through the backend's driver, the
// reads through the window itself.
class UserWindow {
  public:
    UserWindow(RuntimeDriver& driver, platform::Window& window) : d_(driver), w_(window) {}
    platform::Window& window() { return w_; }

    // --- The user's actions ---
    void click(std::string_view role) { d_.click(w_, role); }
    void press(std::string_view labelRole) { d_.press(w_, labelRole); }
    void type(std::string_view editRole, const std::string& text) { d_.type(w_, editRole, text); }
    void pressKey(std::string_view editRole, int keyCode) { d_.pressKey(w_, editRole, keyCode); }
    void pickColor(std::string_view role, platform::Color color) { d_.pickColor(w_, role, color); }
    void selectMenu(std::string_view itemRole) { d_.selectMenu(w_, itemRole); }
    void dropFiles(std::string_view role, const std::vector<std::string>& paths) { d_.dropFiles(w_, role, paths); }
    void dropText(std::string_view role, const std::string& text) { d_.dropText(w_, role, text); }
    void minimise() { d_.minimise(w_); }
    void activate() { d_.activate(w_); }
    void trayEvent(platform::TrayEvent event) { d_.trayEvent(w_, event); }
    void close() { d_.close(w_); }

    // --- What it shows ---
    platform::Control& control(std::string_view role) { return w_.control(role); }
    platform::EditBox& editBox(std::string_view role) { return w_.editBox(role); }
    platform::CheckBox& checkBox(std::string_view role) { return w_.checkBox(role); }
    platform::Label& label(std::string_view role) { return w_.label(role); }
    platform::PictureButton& pictureButton(std::string_view role) { return w_.pictureButton(role); }
    platform::Timer& timer(std::string_view role) { return w_.timer(role); }
    platform::StatusBar& statusBar(std::string_view role) { return w_.statusBar(role); }
    platform::Canvas& canvas(std::string_view role) { return w_.canvas(role); }
    platform::MenuItem& menuItem(std::string_view role) { return w_.menuItem(role); }
    std::string title() const { return w_.title(); }
    std::string icon() const { return w_.icon(); }
    bool visible() const { return w_.visible(); }
    platform::Size outerSize() const { return w_.outerSize(); }
    platform::PositionState positionState() const { return w_.positionState(); }
    bool destroyed() const { return d_.destroyed(w_); }
    bool active() const { return d_.active(w_); }
    std::vector<DrawnText> drawnTexts(std::string_view canvasRole) { return d_.drawnTexts(w_, canvasRole); }
    std::optional<std::string> poppedUpMenu() const { return d_.poppedUpMenu(w_); }
    platform::Rect placeOnScreen() const { return d_.placeOnScreen(w_); }

  private:
    RuntimeDriver& d_;
    platform::Window& w_;
};

// The machine as the tests script and read it: the answers of modal services, the
// clock, and what the program showed, played and asked for.
class TestRuntime {
  public:
    TestRuntime() : driver_(makeBackendDriver()), recorder_(driver_->runtime()) {}

    // The runtime the program is built on.
    RecordingRuntime& forProgram() { return recorder_; }
    RuntimeDriver& driver() { return *driver_; }

    // --- Script ---
    void nextFile(std::optional<std::string> path) { driver_->nextFile(std::move(path)); }
    // `advanceMs`: the clock runs that long while the box is open (timers tick).
    void nextAnswer(Answer answer, int advanceMs = 0) { driver_->nextAnswer(answer, advanceMs); }
    void nextPassword(std::optional<std::string> password) { driver_->nextPassword(std::move(password)); }
    void nextModal(std::function<void(UserWindow&)> actions)
    {
        driver_->nextModal([this, actions = std::move(actions)](platform::Window& w) {
            UserWindow user(*driver_, w);
            actions(user);
        });
    }
    bool scriptConsumed() { return driver_->scriptConsumed(); }
    void advance(int ms) { driver_->advance(ms); }

    // --- Machine ---
    void setProgramDirectory(const std::string& directory) { recorder_.setProgramDirectory(directory); }
    // Whether the backend could make it so (a display without a tray has none).
    bool setTrayAvailable(bool available) { return driver_->setTrayAvailable(available); }

    // --- Records ---
    std::vector<platform::conformance::ShownMessage> messages() { return driver_->messages(); }
    std::vector<platform::conformance::OpenedDialog> dialogs() { return driver_->dialogs(); }
    const std::vector<std::string>& soundsPlayed() const { return recorder_.sounds; }
    const std::vector<std::string>& log() const { return recorder_.log; }
    bool waitCursor() { return driver_->waitCursor().value_or(false); }
    bool trayShown() { return driver_->trayShown(); }
    std::string trayTip() { return driver_->trayTip(); }
    std::string trayIcon() { return driver_->trayIcon(); }
    std::vector<std::string> urlsOpened() { return driver_->urlsOpened(); }
    std::size_t windowCount() { return driver_->windowCount(); }
    void clearRecords()
    {
        driver_->forgetRecords();
        recorder_.forget();
    }

  private:
    std::unique_ptr<RuntimeDriver> driver_;
    RecordingRuntime recorder_;
};

class EditorTest : public ::testing::Test {
  protected:
    veil::testing::ScratchDir dir;
    TestRuntime runtime;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<UserWindow> user;
    UserWindow* w = nullptr;

    // The program directory is the scratch folder, so a hand-off file can be laid there.
    void SetUp() override
    {
        runtime.setProgramDirectory(dir.path().string());
        openEditor();
    }

    void openEditor()
    {
        editor = std::make_unique<Editor>(runtime.forProgram());
        user = std::make_unique<UserWindow>(runtime.driver(), editor->window());
        w = user.get();
        editor->open();
    }

    // --- Files ---------------------------------------------------------------------
    std::string path(std::string_view name) const { return (dir / name).string(); }
    std::string write(std::string_view name, std::string_view bytes) const
    {
        veil::testing::writeFile(dir / name, bytes);
        return path(name);
    }
    std::string bare(std::string_view name = "photo.jpg") const { return write(name, pictureBytes()); }
    std::string plain(std::string_view text, std::string_view name = "photo.jpg") const
    {
        return write(name, pictureBytes() + core::buildPlainTrailer(text));
    }
    std::string sealed(std::string_view text, std::string_view password,
                       std::string_view name = "photo.jpg") const
    {
        return write(name, pictureBytes() + core::sealText(text, password));
    }
    static std::string read(const std::string& path) { return veil::testing::readFile(path); }

    // --- The user -------------------------------------------------------------------
    void drop(const std::string& path) { w->dropFiles(role::pictureCanvas, {path}); }
    // Loads a picture by dropping it; the picture must be one the editor accepts.
    void load(const std::string& path)
    {
        drop(path);
        ASSERT_FALSE(w->canvas(role::pictureCanvas).picture().empty()) << path;
    }
    void typeText(const std::string& text) { w->type(role::textBox, text); }
    void tickWithPassword(const std::string& password)
    {
        w->click(role::encryptCheck);
        ASSERT_TRUE(w->checkBox(role::encryptCheck).checked());
        w->type(role::passwordBox, password);
    }
    void unsealWith(const std::string& password)
    {
        tickWithPassword(password);
        w->click(role::unlockButton);
    }
    void saveInPlace() { w->click(role::saveButton); }
    void saveCopy(const std::string& target)
    {
        runtime.nextFile(target);
        w->click(role::saveAsButton);
    }

    // --- What the user sees -------------------------------------------------------
    std::string text() { return w->editBox(role::textBox).text(); }
    std::string password() { return w->editBox(role::passwordBox).text(); }
    std::string pane(int index) { return w->statusBar(role::statusBar).paneText(index); }
    std::string caption(std::string_view label) { return w->label(label).caption(); }
    bool noticeShown() { return w->label(role::noticeLabel).visible(); }
    std::string notice() { return w->label(role::noticeLabel).caption(); }
    bool enabled(std::string_view control) { return w->control(control).enabled(); }
    bool visible(std::string_view control) { return w->control(control).visible(); }
    bool checked() { return w->checkBox(role::encryptCheck).checked(); }

    // A clip's name, as the tests speak of it.
    std::string soundName(const std::string& clip) const
    {
        const Assets& a = editor->assets();
        if (clip == a.errorSound)
            return "error";
        if (clip == a.successSound)
            return "success";
        if (clip == a.failureSound)
            return "failure";
        if (clip == a.clearSound)
            return "clear";
        if (clip == a.unlockSound)
            return "unlock";
        return "unknown clip";
    }
    // The names of the clips played so far, in order.
    std::vector<std::string> sounds() const
    {
        std::vector<std::string> names;
        for (const std::string& clip : runtime.soundsPlayed())
            names.push_back(soundName(clip));
        return names;
    }

    // The message boxes shown so far, as (text, title, buttons).
    struct Shown {
        std::string text;
        std::string title;
        Buttons buttons;
        friend bool operator==(const Shown&, const Shown&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Shown& s)
        {
            return os << "{" << ::testing::PrintToString(s.text) << ", " << ::testing::PrintToString(s.title)
                      << (s.buttons == Buttons::Ok ? ", OK}" : ", Yes/No}");
        }
    };
    std::vector<Shown> shown()
    {
        std::vector<Shown> out;
        for (const auto& m : runtime.messages())
            out.push_back({m.text, m.title, m.buttons});
        return out;
    }
    static Shown box(std::string_view text, std::string_view title, Buttons buttons = Buttons::Ok)
    {
        return {str(text), str(title), buttons};
    }

    // Forgets what was shown and heard so far, so a check sees one command's output.
    void forget() { runtime.clearRecords(); }

    // Skips a test that needs a system tray where the backend has none.
    bool trayMissing() { return !runtime.setTrayAvailable(true); }
};

#define VEIL_REQUIRE_TRAY()                                                                                  \
    if (trayMissing())                                                                                       \
    GTEST_SKIP() << backendName() << " has no system tray here (a display without a tray, as offscreen and " \
                    "Xvfb are)"

// Makes a file unwritable even for root for the life of the guard; skips the test
// with a reason where the file system cannot.
class Immutable {
  public:
    explicit Immutable(const std::string& path) : path_(path)
    {
        ok_ = veil::testing::setImmutable(path_, true);
    }
    ~Immutable()
    {
        if (ok_)
            veil::testing::setImmutable(path_, false);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool ok() const { return ok_; }

  private:
    fs::path path_;
    bool ok_ = false;
};

#define VEIL_REQUIRE_IMMUTABLE(guard)                                                                        \
    if (!(guard).ok())                                                                                       \
    GTEST_SKIP() << "this file system cannot make a file immutable (chattr +i), so a read-only "             \
                    "picture cannot be made for root"

} // namespace veil::editor::test
