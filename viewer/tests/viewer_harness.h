#pragma once
// The viewer on a window backend, with real picture files in a scratch folder that is
// also its program folder, and short ways to act as the user and to read back what the
// user would see and hear.
#include "core/carrier.h"
#include "core/seal.h"
#include "platform/runtime/tests/program_harness.h"
#include "platform/text.h"
#include "testing/fixtures.h"
#include "testing/picture_files.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"
#include "viewer/window_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace veil::viewer::test {

namespace fs = std::filesystem;
using platform::Answer;
using platform::Buttons;
using platform::conformance::backendName;
using platform::conformance::TestRuntime;
using platform::conformance::UserWindow;

inline std::string str(std::string_view s)
{
    return std::string(s);
}

using veil::testing::pictureBytes;

class ViewerTest : public ::testing::Test, protected veil::testing::PictureFiles {
  protected:
    veil::testing::ScratchDir userDir;
    platform::conformance::PrivateUserFolder userFolder{userDir.path().string()};
    TestRuntime runtime;
    std::unique_ptr<Viewer> viewer;
    std::unique_ptr<UserWindow> user;
    UserWindow* w = nullptr;

    void SetUp() override
    {
        runtime.setProgramDirectory(folder());
        viewer = std::make_unique<Viewer>(runtime.forProgram());
        user = std::make_unique<UserWindow>(runtime.driver(), viewer->window());
        w = user.get();
        viewer->open();
    }

    // --- The user -------------------------------------------------------------------
    void drop(const std::string& path) { w->dropFiles(role::pictureCanvas, {path}); }
    void load(const std::string& path)
    {
        drop(path);
        ASSERT_FALSE(w->canvas(role::pictureCanvas).picture().empty()) << path;
    }
    void openByDialog(const std::string& path)
    {
        runtime.nextFile(path);
        w->click(role::openButton);
    }
    void view() { w->click(role::viewButton); }
    void viewWith(std::optional<std::string> password)
    {
        runtime.nextPassword(std::move(password));
        view();
    }

    // --- What the user sees -------------------------------------------------------
    std::string text() { return w->editBox(role::textBox).text(); }
    bool textShown() { return w->control(role::textBox).visible(); }
    std::string pane(int index) { return w->statusBar(role::statusBar).paneText(index); }
    bool noticeShown() { return w->label(role::noticeLabel).visible(); }
    std::string notice() { return w->label(role::noticeLabel).caption(); }
    platform::Rect place(std::string_view role) { return w->control(role).place(); }

    // viewButton's caption, by the picture it shows.
    std::string viewCaption()
    {
        const std::string shown = w->pictureButton(role::viewButton).picture();
        const Assets& a = viewer->assets();
        if (shown == a.viewDecrypt)
            return "解密";
        if (shown == a.viewView)
            return "查看";
        if (shown == a.viewNoData)
            return "无数据";
        if (shown == a.viewBack)
            return "返回";
        return "unknown picture";
    }

    std::vector<std::string> sounds() const
    {
        const Assets& a = viewer->assets();
        std::vector<std::string> names;
        for (const std::string& clip : runtime.soundsPlayed()) {
            if (clip == a.warningSound)
                names.push_back("warning");
            else if (clip == a.loadedSound)
                names.push_back("loaded");
            else if (clip == a.deniedSound)
                names.push_back("denied");
            else if (clip == a.backSound)
                names.push_back("back");
            else if (clip == a.successSound)
                names.push_back("success");
            else if (clip == a.unlockSound)
                names.push_back("unlock");
            else
                names.push_back("unknown clip");
        }
        return names;
    }

    struct Shown {
        std::string text;
        std::string title;
        friend bool operator==(const Shown&, const Shown&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Shown& s)
        {
            return os << "{" << ::testing::PrintToString(s.text) << ", " << ::testing::PrintToString(s.title)
                      << "}";
        }
    };
    // The message boxes shown so far; every one of the viewer's has an OK button only.
    std::vector<Shown> shown()
    {
        std::vector<Shown> out;
        for (const auto& m : runtime.messages()) {
            EXPECT_EQ(m.buttons, Buttons::Ok);
            out.push_back({m.text, m.title});
        }
        return out;
    }
    static Shown box(std::string_view text, std::string_view title) { return {str(text), str(title)}; }

    void forget() { runtime.clearRecords(); }
    bool trayMissing() { return !runtime.setTrayAvailable(true); }
};

#define VEIL_REQUIRE_TRAY()                                                                                  \
    if (trayMissing())                                                                                       \
    GTEST_SKIP() << backendName()                                                                            \
                 << " has no system tray here (a display without a tray, as offscreen and "                  \
                    "Xvfb are)"

} // namespace veil::viewer::test
