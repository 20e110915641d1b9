#include "platform/runtime/null/null_runtime.h"

#include <gtest/gtest.h>

namespace veil::platform {
namespace {

TEST(NullRuntime, ClickRunsTheHandler)
{
    NullRuntime rt;
    WindowSpec spec;
    spec.role = "mainWindow";
    spec.place = {50, 50, 300, 200};
    ControlSpec button;
    button.kind = ControlKind::PictureButton;
    button.role = "okButton";
    spec.controls.push_back(button);
    Window& w = rt.createWindow(spec);
    int clicks = 0;
    w.pictureButton("okButton").onClicked([&] { ++clicks; });
    rt.open(w);
    rt.window("mainWindow").click("okButton");
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace veil::platform
