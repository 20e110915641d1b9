// A small program written against the runtime interface alone, driven end to end on
// the null backend: a counter button, a check box that enables an edit box, a notice
// that a timer hides again, a status bar, a tray icon and an exit item.
#include "platform/runtime/null/null_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace veil::platform {
namespace {

using conformance::controlSpec;
using conformance::menuNode;
using conformance::windowSpec;

// Builds the design that Demo opens. Every control and menu item is later looked up by the string
// name given here, so a rename must be made in each lookup in Demo and in the tests too. The edit
// box starts disabled and the notice label hidden; the check box and the notice timer change those
// at run time.
WindowSpec demoTable()
{
    // The last two numbers are width and height: after centring, placeOnScreen reports the window
    // as 400 x 300.
    WindowSpec design = windowSpec("demoWindow", "Demo", {50, 50, 400, 300});
    // The minimise handler reads this icon back through w_.icon() and puts it in the tray.
    design.icon = testing::tinyBmp(16, 16);
    ControlSpec count = controlSpec(ControlKind::PictureButton, "countButton", {10, 10, 80, 30});
    count.picture = testing::tinyJpeg(80, 30);
    design.controls.push_back(count);
    ControlSpec countLabel = controlSpec(ControlKind::Label, "countLabel", {100, 10, 200, 20});
    countLabel.text = "0";
    design.controls.push_back(countLabel);
    design.controls.push_back(controlSpec(ControlKind::CheckBox, "nameCheck", {10, 50, 12, 16}));
    ControlSpec name = controlSpec(ControlKind::EditBox, "nameBox", {30, 50, 200, 20});
    // Stays disabled until the check box is ticked; the first test types into it while disabled
    // and expects the text to stay empty.
    name.enabled = false;
    design.controls.push_back(name);
    ControlSpec notice = controlSpec(ControlKind::Label, "noticeLabel", {100, 100, 200, 40});
    // Hidden until notice() shows it; the timer's tick hides it again.
    notice.visible = false;
    design.controls.push_back(notice);
    // A timer has no rectangle; notice() starts it by giving it a period, and its tick handler
    // stops it by setting the period to 0.
    design.controls.push_back(controlSpec(ControlKind::Timer, "noticeTimer"));
    // The status bar's panes are not in the design; the created handler adds them.
    design.controls.push_back(controlSpec(ControlKind::StatusBar, "statusBar", {0, 260, 400, 20}));
    design.menuBar.push_back(menuNode("demoMenu", "Menu", {menuNode("resetMenuItem", "Reset")}));
    // A popup menu is not part of the menu bar; it appears only when the tray handler pops it up
    // on a right-click.
    design.popupMenus.push_back(menuNode("trayMenu", "Tray", {menuNode("exitMenuItem", "Exit")}));
    return design;
}

// The program: its handlers talk to the runtime interface only.
class Demo {
  public:
    // w_ refers to the window the runtime created, and every handler captures this, so the Demo
    // must stay where it is while the runtime can still call those handlers. The first test finds
    // two panes right after construction, so the created handler has run by the time the
    // constructor returns.
    explicit Demo(Runtime& rt) : rt_(rt), w_(rt.createWindow(demoTable()))
    {
        w_.onCreated([this] {
            // Panes are numbered in the order they are added, so the 120-wide pane is pane 0, the
            // one the click handler writes to.
            w_.statusBar("statusBar").addPane(120);
            w_.statusBar("statusBar").addPane(200);
            w_.bindDropTarget("nameBox", [this](const Drop& d) {
                // Only text drops fill the box; a drop of files is ignored. The second test puts
                // its first name in this way.
                if (!d.files)
                    w_.editBox("nameBox").setText(d.text);
            });
        });
        // Each click updates both the label and pane 0. Reset sets only the label back to 0, so
        // pane 0 keeps the old count until the next click.
        w_.pictureButton("countButton").onClicked([this] {
            ++count_;
            w_.label("countLabel").setCaption(std::to_string(count_));
            w_.statusBar("statusBar").setPaneText(0, "clicks: " + std::to_string(count_));
        });
        w_.checkBox("nameCheck").onClicked([this] {
            // The state is read inside the handler, after the click has toggled it, so each click
            // flips the edit box. Unchecking also empties it.
            const bool on = w_.checkBox("nameCheck").checked();
            w_.editBox("nameBox").setEnabled(on);
            if (!on)
                w_.editBox("nameBox").setText("");
        });
        w_.editBox("nameBox").onKeyPressed([this](int key) {
            // Only Enter acts. An empty name gets a message box with an Ok button and no notice;
            // any other name is shown for 1500 ms.
            if (key != KeyEnter)
                return;
            const Text name = w_.editBox("nameBox").text();
            if (name.empty()) {
                rt_.messageBox(w_, "Type a name first", "Demo", Buttons::Ok);
                return;
            }
            notice("Hello, " + name, 1500);
        });
        w_.timer("noticeTimer").onTick([this] {
            w_.label("noticeLabel").setVisible(false);
            // A period of 0 stops the timer, so each notice hides after a single tick.
            w_.timer("noticeTimer").setPeriod(0);
        });
        w_.menuItem("resetMenuItem").onSelected([this] {
            // Any answer other than Yes leaves the count unchanged; the third test answers No
            // first, then Yes.
            if (rt_.messageBox(w_, "Reset the counter?", "Demo", Buttons::YesNo) != Answer::Yes)
                return;
            count_ = 0;
            w_.label("countLabel").setCaption("0");
        });
        w_.onMoved([this] {
            // Acts only when the move left the window minimised and a tray is available. Without a
            // tray the window just stays minimised.
            if (w_.positionState() != PositionState::Minimised || !rt_.trayAvailable())
                return;
            w_.setVisible(false);
            rt_.setTrayIcon(w_, w_.icon(), "Demo");
        });
        w_.onTrayEvent([this](TrayEvent e) {
            if (e == TrayEvent::LeftDoubleClick) {
                w_.setVisible(true);
                // The window is made visible first and then centred. The fourth test reads the
                // state back as Normal, not Centred.
                w_.setPositionState(PositionState::Centred);
            } else if (e == TrayEvent::RightUp) {
                w_.popupMenu("trayMenu");
            }
        });
        w_.menuItem("exitMenuItem").onSelected([this] { w_.destroy(); });
        // An empty icon and tip take the tray icon away, so exiting from the tray menu leaves no
        // icon behind.
        w_.onWillDestroy([this] { rt_.setTrayIcon(w_, {}, {}); });
        // Opened last, so every handler is in place before the window can send events.
        rt_.open(w_);
    }

  private:
    void notice(const Text& text, int periodMs)
    {
        // Setting the period restarts the countdown. A second notice within 1500 ms therefore gets
        // its full period again instead of being hidden when the first notice's time runs out.
        w_.timer("noticeTimer").setPeriod(periodMs);
        w_.label("noticeLabel").setVisible(true);
        w_.label("noticeLabel").setCaption(text);
    }

    Runtime& rt_;
    Window& w_;
    // Clicks since the start or since the last confirmed reset.
    int count_ = 0;
};

TEST(DemoWindow, IsDrivenEndToEndOnTheNullBackend)
{
    NullRuntime rt;
    Demo demo(rt);
    NullWindow& w = rt.window("demoWindow");
    ASSERT_TRUE(w.visible());
    EXPECT_EQ(w.statusBar("statusBar").paneCount(), 2);

    w.click("countButton");
    w.click("countButton");
    w.click("countButton");
    EXPECT_EQ(w.label("countLabel").caption(), "3");
    EXPECT_EQ(w.statusBar("statusBar").paneText(0), "clicks: 3");

    w.type("nameBox", "ignored"); // still disabled
    EXPECT_EQ(w.editBox("nameBox").text(), "");
    w.click("nameCheck");
    EXPECT_TRUE(w.editBox("nameBox").enabled());
    w.type("nameBox", "Ada");
    w.pressKey("nameBox", KeyEnter);
    EXPECT_TRUE(w.label("noticeLabel").visible());
    EXPECT_EQ(w.label("noticeLabel").caption(), "Hello, Ada");

    w.click("nameCheck");
    EXPECT_FALSE(w.editBox("nameBox").enabled());
    EXPECT_EQ(w.editBox("nameBox").text(), "");
    // No message box was shown, because the name was not empty when Enter was pressed.
    EXPECT_TRUE(rt.messages().empty());
}

TEST(DemoWindow, ANoticeShowsForItsPeriodAndANewOneRestartsIt)
{
    NullRuntime rt;
    Demo demo(rt);
    NullWindow& w = rt.window("demoWindow");
    w.click("nameCheck");
    w.dropText("nameBox", "Ada");
    w.pressKey("nameBox", KeyEnter);
    EXPECT_TRUE(w.label("noticeLabel").visible());
    EXPECT_EQ(w.label("noticeLabel").caption(), "Hello, Ada");
    // Timeline: the first notice starts at 0 ms. The second starts at 1000 and restarts the
    // period, so at 2000 ms the label is still shown. At 2500 ms, 1500 ms after the restart, the
    // tick hides it and stops the timer.
    rt.advance(1000);
    w.type("nameBox", "Grace");
    w.pressKey("nameBox", KeyEnter);
    rt.advance(1000);
    EXPECT_TRUE(w.label("noticeLabel").visible()) << "the second notice restarted the period";
    EXPECT_EQ(w.label("noticeLabel").caption(), "Hello, Grace");
    rt.advance(500);
    EXPECT_FALSE(w.label("noticeLabel").visible());
    EXPECT_EQ(w.timer("noticeTimer").period(), 0);
}

TEST(DemoWindow, AskingBeforeResettingAndRefusingAnEmptyName)
{
    NullRuntime rt;
    Demo demo(rt);
    NullWindow& w = rt.window("demoWindow");
    w.click("countButton");
    rt.nextAnswer(Answer::No);
    w.selectMenu("resetMenuItem");
    EXPECT_EQ(w.label("countLabel").caption(), "1");
    rt.nextAnswer(Answer::Yes);
    w.selectMenu("resetMenuItem");
    EXPECT_EQ(w.label("countLabel").caption(), "0");

    w.click("nameCheck");
    rt.nextAnswer(Answer::Ok);
    w.pressKey("nameBox", KeyEnter);
    // The runtime records every message box, so the two reset confirmations come first and the
    // empty-name warning is the third.
    ASSERT_EQ(rt.messages().size(), 3u);
    EXPECT_EQ(rt.messages()[2].text, "Type a name first");
    EXPECT_EQ(rt.messages()[2].buttons, Buttons::Ok);
    EXPECT_FALSE(w.label("noticeLabel").visible());
    // All three scripted answers were used, one for each message box.
    EXPECT_TRUE(rt.scriptConsumed());
}

TEST(DemoWindow, HidesInTheTrayComesBackCentredAndExitsFromTheTrayMenu)
{
    NullRuntime rt;
    Demo demo(rt);
    NullWindow& w = rt.window("demoWindow");
    // Minimising fires the moved handler, which hides the window and puts up the tray icon.
    w.minimise();
    EXPECT_FALSE(w.visible());
    EXPECT_TRUE(rt.trayShown());
    EXPECT_EQ(rt.trayTip(), "Demo");

    w.trayEvent(TrayEvent::LeftDoubleClick);
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    EXPECT_EQ(w.placeOnScreen(), (Rect{760, 390, 400, 300}));

    w.trayEvent(TrayEvent::RightUp);
    EXPECT_EQ(w.poppedUpMenu(), "trayMenu");
    w.selectMenu("exitMenuItem");
    EXPECT_TRUE(w.destroyed());
    EXPECT_FALSE(rt.trayShown()); // removed on the way out
}

} // namespace
} // namespace veil::platform
