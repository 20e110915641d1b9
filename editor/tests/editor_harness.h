#pragma once
// The editor on a window backend, with real picture files in a scratch folder, and
// short ways to act as the user and to read back what the user would see and hear.
#include "common/tests/program_harness.h"
#include "core/carrier.h"
#include "core/seal.h"
#include "editor/editor.h"
#include "editor/texts.h"
#include "editor/window_table.h"

#include <filesystem>
#include <functional>

namespace veil::editor::test {

using namespace common::test;
using platform::conformance::DialogKind;
using platform::conformance::DrawnText;
using platform::conformance::RecordingRuntime;
using platform::conformance::RuntimeDriver;

class EditorTest : public common::test::ProgramTest<Editor> {
  protected:
    // The tests speak of the editor by name.
    std::unique_ptr<Editor>& editor = program;

    void openEditor() { openProgram(); }

    // --- The user -------------------------------------------------------------------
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
    std::string password() { return w->editBox(role::passwordBox).text(); }
    std::string caption(std::string_view label) { return w->label(label).caption(); }
    bool enabled(std::string_view control) { return w->control(control).enabled(); }
    bool visible(std::string_view control) { return w->control(control).visible(); }
    bool checked() { return w->checkBox(role::encryptCheck).checked(); }

    std::string ownControls(platform::Window& window) override
    {
        const auto on = [&](std::string_view control) { return window.control(control).enabled() ? "on" : "off"; };
        return "prompt " + ::testing::PrintToString(window.label(role::promptLabel).caption()) + ", password label " +
               ::testing::PrintToString(window.label(role::passwordLabel).caption()) + ", text box " +
               on(role::textBox) + ", save " + on(role::saveButton) + ", save as " + on(role::saveAsButton) +
               ", export " + on(role::exportButton) + ", unlock " +
               (window.control(role::unlockButton).visible() ? "shown" : "hidden");
    }

    std::span<const Clip> clips() const override
    {
        static constexpr Clip names[] = {{&Assets::errorSound, "error"},
                                         {&Assets::successSound, "success"},
                                         {&Assets::failureSound, "failure"},
                                         {&Assets::clearSound, "clear"},
                                         {&Assets::unlockSound, "unlock"}};
        return names;
    }
};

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
