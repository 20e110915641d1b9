#pragma once
// The viewer on a window backend, with real picture files in a scratch folder that is
// also its program folder, and short ways to act as the user and to read back what the
// user would see and hear.
#include "common/tests/program_harness.h"
#include "core/carrier.h"
#include "core/seal.h"
#include "platform/text/text.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"
#include "viewer/window_table.h"

#include <optional>

namespace veil::viewer::test {

using namespace common::test;

class ViewerTest : public common::test::ProgramTest<Viewer> {
  protected:
    // The tests speak of the viewer by name.
    std::unique_ptr<Viewer>& viewer = program;

    // --- The user -------------------------------------------------------------------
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
    bool textShown() { return w->control(role::textBox).visible(); }
    platform::Rect place(std::string_view role) { return w->control(role).place(); }

    // viewButton's caption, by the picture it shows.
    std::string viewCaption() { return viewCaptionOf(w->window()); }
    std::string viewCaptionOf(platform::Window& window)
    {
        const std::string shown = window.pictureButton(role::viewButton).picture();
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

    std::string ownControls(platform::Window& window) override
    {
        return "view button " + viewCaptionOf(window) + ", text box " +
               (window.control(role::textBox).visible() ? "shown" : "hidden");
    }

    std::span<const Clip> clips() const override
    {
        static constexpr Clip names[] = {{&Assets::warningSound, "warning"}, {&Assets::loadedSound, "loaded"},
                                         {&Assets::deniedSound, "denied"},   {&Assets::backSound, "back"},
                                         {&Assets::successSound, "success"}, {&Assets::unlockSound, "unlock"}};
        return names;
    }

    // The message boxes shown so far; every one of the viewer's has an OK button only.
    std::vector<Shown> shown()
    {
        std::vector<Shown> out = ProgramTest::shown();
        for (const Shown& s : out)
            EXPECT_EQ(s.buttons, Buttons::Ok);
        return out;
    }
};

} // namespace veil::viewer::test
