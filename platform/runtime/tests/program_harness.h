#pragma once
// A program under test on a window backend: the user's window (actions through the
// backend's driver, reads through the window) and the machine (scripted answers, the
// clock, what the program showed, played and asked for). The same test code runs on
// every backend: each test program links one *_backend.cpp that supplies the driver.
#include "platform/runtime/tests/recording_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "testing/fixtures.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veil::platform::conformance {

// Points the user's own folder into `folder` for the guard's life, so that no test
// reads or leaves a file in the real one.
class PrivateUserFolder {
  public:
    explicit PrivateUserFolder(const std::string& folder)
    {
        if (const char* old = std::getenv(veil::testing::userFolderVariable()))
            old_ = old;
        veil::testing::setEnvironment(veil::testing::userFolderVariable(), folder.c_str());
    }
    ~PrivateUserFolder()
    {
        veil::testing::setEnvironment(veil::testing::userFolderVariable(), old_ ? old_->c_str() : nullptr);
    }
    PrivateUserFolder(const PrivateUserFolder&) = delete;
    PrivateUserFolder& operator=(const PrivateUserFolder&) = delete;

  private:
    std::optional<std::string> old_;
};

// The backend this test program runs on.
std::unique_ptr<RuntimeDriver> makeBackendDriver();
const char* backendName();

// A window as the user meets it: the actions go through the backend's driver, the
// reads through the window itself.
class UserWindow {
  public:
    UserWindow(RuntimeDriver& driver, Window& window) : d_(driver), w_(window) {}
    Window& window() { return w_; }

    // --- The user's actions ---
    void click(std::string_view role) { d_.click(w_, role); }
    void press(std::string_view labelRole) { d_.press(w_, labelRole); }
    void type(std::string_view editRole, const std::string& text) { d_.type(w_, editRole, text); }
    void pressKey(std::string_view editRole, int keyCode) { d_.pressKey(w_, editRole, keyCode); }
    void pickColor(std::string_view role, Color color) { d_.pickColor(w_, role, color); }
    void selectMenu(std::string_view itemRole) { d_.selectMenu(w_, itemRole); }
    void dropFiles(std::string_view role, const std::vector<std::string>& paths)
    {
        d_.dropFiles(w_, role, paths);
    }
    void dropText(std::string_view role, const std::string& text) { d_.dropText(w_, role, text); }
    void minimise() { d_.minimise(w_); }
    void activate() { d_.activate(w_); }
    void trayEvent(TrayEvent event) { d_.trayEvent(w_, event); }
    void close() { d_.close(w_); }

    // --- What it shows ---
    Control& control(std::string_view role) { return w_.control(role); }
    EditBox& editBox(std::string_view role) { return w_.editBox(role); }
    CheckBox& checkBox(std::string_view role) { return w_.checkBox(role); }
    Label& label(std::string_view role) { return w_.label(role); }
    PictureButton& pictureButton(std::string_view role) { return w_.pictureButton(role); }
    Timer& timer(std::string_view role) { return w_.timer(role); }
    StatusBar& statusBar(std::string_view role) { return w_.statusBar(role); }
    Canvas& canvas(std::string_view role) { return w_.canvas(role); }
    MenuItem& menuItem(std::string_view role) { return w_.menuItem(role); }
    std::string title() const { return w_.title(); }
    std::string icon() const { return w_.icon(); }
    bool visible() const { return w_.visible(); }
    Size outerSize() const { return w_.outerSize(); }
    Size clientSize() const { return w_.clientSize(); }
    PositionState positionState() const { return w_.positionState(); }
    bool destroyed() const { return d_.destroyed(w_); }
    bool active() const { return d_.active(w_); }
    std::vector<DrawnText> drawnTexts(std::string_view canvasRole) { return d_.drawnTexts(w_, canvasRole); }
    std::optional<std::string> poppedUpMenu() const { return d_.poppedUpMenu(w_); }
    Rect placeOnScreen() const { return d_.placeOnScreen(w_); }

  private:
    RuntimeDriver& d_;
    Window& w_;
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
        driver_->nextModal([this, actions = std::move(actions)](Window& w) {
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
    std::vector<conformance::ShownMessage> messages() { return driver_->messages(); }
    std::vector<conformance::OpenedDialog> dialogs() { return driver_->dialogs(); }
    const std::vector<std::string>& soundsPlayed() const { return driver_->user().clipsPlayed(); }
    const std::vector<std::string>& log() const { return recorder_.log; }
    bool waitCursor() { return driver_->waitCursor(); }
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

} // namespace veil::platform::conformance
