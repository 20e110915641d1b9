#pragma once
// One of the two programs on a window backend, with real picture files in a scratch
// folder that is also its program folder, and short ways to act as the user and to
// read back what the user would see and hear. Each program's fixture names its clips.
#include "common/shell.h"
#include "platform/runtime/tests/program_harness.h"
#include "testing/fixtures.h"
#include "testing/picture_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace veil::common::test {

namespace fs = std::filesystem;
using platform::Answer;
using platform::Buttons;
using platform::conformance::backendName;
using platform::conformance::TestRuntime;
using platform::conformance::UserWindow;
using veil::testing::pictureBytes;

inline std::string str(std::string_view s)
{
    return std::string(s);
}

// A message box as shown: text, title and buttons.
struct Shown {
    std::string text;
    std::string title;
    Buttons buttons = Buttons::Ok;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Shown& s)
    {
        return os << "{" << ::testing::PrintToString(s.text) << ", " << ::testing::PrintToString(s.title)
                  << (s.buttons == Buttons::Ok ? ", OK}" : ", Yes/No}");
    }
};

// What the user meets after a start or a drop, compared whole: the picture, the panes,
// the text and the program's own controls, the boxes shown and the clips heard.
struct Seen {
    std::string picture;
    std::vector<std::string> panes;
    std::string text;
    std::string currentPath;
    std::string own; // the program's own controls, as its fixture describes them
    std::vector<Shown> boxes;
    std::vector<std::string> sounds;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Seen& s)
    {
        os << "{picture of " << s.picture.size() << " bytes, panes";
        for (const std::string& pane : s.panes)
            os << " " << ::testing::PrintToString(pane);
        os << ", text " << ::testing::PrintToString(s.text) << ", path " << ::testing::PrintToString(s.currentPath)
           << ", " << s.own << ", boxes";
        for (const Shown& box : s.boxes)
            os << " " << box;
        os << ", sounds";
        for (const std::string& sound : s.sounds)
            os << " " << sound;
        return os << "}";
    }
};

template <class Program>
class ProgramTest : public ::testing::Test, protected veil::testing::PictureFiles {
  protected:
    using ProgramAssets = std::remove_cvref_t<decltype(std::declval<const Program&>().assets())>;
    // A clip of the program's and the name the tests give it.
    struct Clip {
        std::string ProgramAssets::*sound;
        std::string_view name;
    };

    veil::testing::ScratchDir userDir;
    platform::conformance::PrivateUserFolder userFolder{userDir.path().string()};
    TestRuntime runtime;
    std::unique_ptr<Program> program;
    std::unique_ptr<UserWindow> user;
    UserWindow* w = nullptr;

    // The program folder is the scratch folder, so a hand-off file can be laid there.
    void SetUp() override
    {
        runtime.setProgramDirectory(folder());
        openProgram();
    }

    // Builds the program on the runtime and opens its window.
    void openProgram()
    {
        program = std::make_unique<Program>(runtime.forProgram());
        user = std::make_unique<UserWindow>(runtime.driver(), program->window());
        w = user.get();
        program->open();
    }

    // --- The user -------------------------------------------------------------------
    void drop(const std::string& path) { w->dropFiles(role::pictureCanvas, {path}); }
    // Loads a picture by dropping it; the picture must be one the program accepts.
    void load(const std::string& path)
    {
        drop(path);
        ASSERT_FALSE(w->canvas(role::pictureCanvas).picture().empty()) << path;
    }

    // --- What the user sees and hears ---------------------------------------------
    std::string text() { return w->editBox(role::textBox).text(); }
    std::string pane(int index) { return w->statusBar(role::statusBar).paneText(index); }
    bool noticeShown() { return w->label(role::noticeLabel).visible(); }
    std::string notice() { return w->label(role::noticeLabel).caption(); }

    // The program's clips by name.
    virtual std::span<const Clip> clips() const = 0;
    // A clip's name, as the tests speak of it.
    std::string soundName(const std::string& clip) const
    {
        for (const Clip& c : clips())
            if (clip == program->assets().*c.sound)
                return str(c.name);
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

    // The message boxes shown so far.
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

    // --- A start on files --------------------------------------------------------
    // The program's own controls as a line of text, for Seen.
    virtual std::string ownControls(platform::Window& window) = 0;
    // What `shown` program on `machine` shows, and showed and played so far.
    Seen seenIn(Program& shown, TestRuntime& machine)
    {
        platform::Window& window = shown.window();
        Seen seen;
        seen.picture = window.canvas(role::pictureCanvas).picture();
        for (int pane = 0; pane < window.statusBar(role::statusBar).paneCount(); ++pane)
            seen.panes.push_back(window.statusBar(role::statusBar).paneText(pane));
        seen.text = window.editBox(role::textBox).text();
        seen.currentPath = shown.currentPath();
        seen.own = ownControls(window);
        for (const auto& m : machine.messages())
            seen.boxes.push_back({m.text, m.title, m.buttons});
        for (const std::string& clip : machine.soundsPlayed())
            seen.sounds.push_back(soundName(clip));
        return seen;
    }
    // The program started on `files` (as commandLineFiles gives them) in this program
    // folder, on a runtime of its own, as another process would be; `boxes` OK answers
    // are scripted for it, and must all be used.
    Seen startedOn(const std::vector<std::string>& files, int boxes)
    {
        TestRuntime machine;
        machine.setProgramDirectory(folder());
        for (int i = 0; i < boxes; ++i)
            machine.nextAnswer(Answer::Ok);
        Program started(machine.forProgram());
        started.open(files);
        EXPECT_TRUE(machine.scriptConsumed()) << "a box scripted for the start was not shown";
        return seenIn(started, machine);
    }
    // This test's program, as opened, after the user dropped `files` on its picture.
    Seen droppedHere(const std::vector<std::string>& files, int boxes)
    {
        forget();
        for (int i = 0; i < boxes; ++i)
            runtime.nextAnswer(Answer::Ok);
        w->dropFiles(role::pictureCanvas, files);
        EXPECT_TRUE(runtime.scriptConsumed()) << "a box scripted for the drop was not shown";
        return seenIn(*program, runtime);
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

} // namespace veil::common::test
