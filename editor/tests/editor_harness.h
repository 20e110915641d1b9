#pragma once
// The editor on a window backend, with real picture files in a scratch folder, and
// short ways to act as the user and to read back what the user would see and hear.
#include "core/carrier.h"
#include "core/seal.h"
#include "editor/editor.h"
#include "editor/texts.h"
#include "editor/window_table.h"
#include "platform/runtime/tests/program_harness.h"
#include "testing/fixtures.h"
#include "testing/picture_files.h"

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
using platform::conformance::backendName;
using platform::conformance::DialogKind;
using platform::conformance::DrawnText;
using platform::conformance::RecordingRuntime;
using platform::conformance::RuntimeDriver;
using platform::conformance::TestRuntime;
using platform::conformance::UserWindow;

inline std::string str(std::string_view s)
{
    return std::string(s);
}

using veil::testing::pictureBytes;

class EditorTest : public ::testing::Test, protected veil::testing::PictureFiles {
  protected:
    veil::testing::ScratchDir userDir;
    platform::conformance::PrivateUserFolder userFolder{userDir.path().string()};
    TestRuntime runtime;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<UserWindow> user;
    UserWindow* w = nullptr;

    // The program directory is the scratch folder, so a hand-off file can be laid there.
    void SetUp() override
    {
        runtime.setProgramDirectory(folder());
        openEditor();
    }

    void openEditor()
    {
        editor = std::make_unique<Editor>(runtime.forProgram());
        user = std::make_unique<UserWindow>(runtime.driver(), editor->window());
        w = user.get();
        editor->open();
    }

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
    GTEST_SKIP() << backendName()                                                                            \
                 << " has no system tray here (a display without a tray, as offscreen and "                  \
                    "Xvfb are)"

// Makes a file that no program may write (even one run by root or an administrator)
// for the life of the guard; skips the test with a reason where the file system cannot.
class ReadOnly {
  public:
    explicit ReadOnly(const std::string& path) : path_(veil::testing::fileOf(path))
    {
        ok_ = veil::testing::setReadOnly(path_, true);
    }
    ~ReadOnly()
    {
        if (ok_)
            veil::testing::setReadOnly(path_, false);
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool ok() const { return ok_; }

  private:
    fs::path path_;
    bool ok_ = false;
};

#define VEIL_REQUIRE_READ_ONLY(guard)                                                                        \
    if (!(guard).ok())                                                                                       \
    GTEST_SKIP() << "this file system cannot make a file immutable (chattr +i), so a read-only "             \
                    "picture cannot be made for root"

} // namespace veil::editor::test
