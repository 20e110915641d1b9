// What the null backend adds to the interface: the test's view of the machine (records,
// scripts, clock) and the user's reach.
#include "platform/runtime/null/null_runtime.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "testing/fixtures.h"
#include "testing/stored_paths.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace veil::platform {
namespace {

using conformance::controlSpec;
using conformance::menuNode;
using conformance::windowSpec;
using ::testing::HasSubstr;

// The tests index controls by position: controls[1] is the label nested in the canvas, and
// controls[4] is the timer, which has no period. Reordering these pushes breaks those tests. The
// role parameter lets two windows with distinct roles be opened in one runtime.
WindowSpec smallWindow(std::string role = "mainWindow")
{
    WindowSpec design = windowSpec(std::move(role), "Small", {50, 50, 710, 479});
    design.icon = testing::tinyBmp(4, 4);
    design.controls.push_back(controlSpec(ControlKind::Canvas, "pictureCanvas", {0, 1, 328, 399}));
    ControlSpec inner = controlSpec(ControlKind::Label, "noticeLabel", {10, 10, 100, 20});
    inner.parent = "pictureCanvas";
    design.controls.push_back(inner);
    design.controls.push_back(controlSpec(ControlKind::EditBox, "textBox", {336, 32, 360, 296}));
    design.controls.push_back(controlSpec(ControlKind::PictureButton, "saveButton", {344, 338, 80, 30}));
    design.controls.push_back(controlSpec(ControlKind::Timer, "noticeTimer"));
    design.menuBar.push_back(menuNode("fileMenu", "file", {menuNode("openMenuItem", "open")}));
    design.popupMenus.push_back(menuNode("trayMenu", "tray", {menuNode("exitMenuItem", "exit")}));
    return design;
}

struct Fixture : ::testing::Test {
    NullRuntime rt;
    // Creates and opens in one step, for tests that never need the window before it is shown.
    NullWindow& open(const WindowSpec& design)
    {
        Window& w = rt.createWindow(design);
        rt.open(w);
        // The cast relies on the null runtime building NullWindows, through which the tests act as
        // the user.
        return static_cast<NullWindow&>(w);
    }
};

using NullRuntimeTest = Fixture;

// Each service takes its answers first in, first out. scriptConsumed stays false while any script
// of any service is still queued, and clearing the records leaves queued scripts alone.
TEST_F(NullRuntimeTest, MessagesRecordTheAnswerGivenAndScriptsAreUsedInOrder)
{
    NullWindow& w = open(smallWindow());
    rt.nextAnswer(Answer::Yes);
    rt.nextAnswer(Answer::Closed);
    rt.nextFile("/a.jpg");
    EXPECT_FALSE(rt.scriptConsumed());
    EXPECT_EQ(rt.messageBox(w, "first", "t", Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(rt.messageBox(w, "second", "t", Buttons::Ok), Answer::Closed);
    ASSERT_EQ(rt.messages().size(), 2u);
    EXPECT_EQ(rt.messages()[0].answer, Answer::Yes);
    EXPECT_EQ(rt.messages()[1].text, "second");
    EXPECT_EQ(rt.messages()[1].answer, Answer::Closed);
    EXPECT_FALSE(rt.scriptConsumed()); // the file is still waiting

    rt.clearRecords();
    EXPECT_TRUE(rt.messages().empty());
    EXPECT_EQ(rt.openFileDialog(w, "t", "f"), "/a.jpg"); // scripts survive clearing the records
    EXPECT_TRUE(rt.scriptConsumed());
}

// Scripts are kept per service. A queued file and password answer neither the message box nor the
// modal, which both throw ScriptMissing. The failed calls consume nothing, so the password still
// answers afterwards.
TEST_F(NullRuntimeTest, AnAnswerForAnotherServiceDoesNotAnswerThisOne)
{
    NullWindow& w = open(smallWindow());
    rt.nextFile("/a.jpg");
    rt.nextPassword("pw");
    EXPECT_THROW(rt.messageBox(w, "text", "title", Buttons::Ok), NullRuntime::ScriptMissing);
    EXPECT_THROW(rt.showModal(w, windowSpec("aboutWindow", "", {}), {}), NullRuntime::ScriptMissing);
    EXPECT_EQ(rt.passwordDialog(w, "prompt", "title"), "pw");
}

// An answer that no button of the box could give is refused. The error names the answer and the
// quoted title, and a refused box is not recorded among the messages.
TEST_F(NullRuntimeTest, AnAnswerThatFitsNoButtonFailsLoudly)
{
    NullWindow& w = open(smallWindow());
    rt.nextAnswer(Answer::Yes);
    try {
        rt.messageBox(w, "saved", "Save", Buttons::Ok);
        FAIL() << "an OK box answered Yes";
    } catch (const NullRuntime::ScriptMissing& e) {
        EXPECT_THAT(e.what(), HasSubstr("Yes"));
        EXPECT_THAT(e.what(), HasSubstr("\"Save\""));
    }
    rt.nextAnswer(Answer::Ok);
    EXPECT_THROW(rt.messageBox(w, "sure?", "Save", Buttons::YesNo), NullRuntime::ScriptMissing);
    EXPECT_TRUE(rt.messages().empty());
}

// Before open, and while minimised, clicks, menu-bar items and typing are all dropped. Only the
// popup tray menu still fires. Restoring makes the window take input again.
TEST_F(NullRuntimeTest, AWindowNotShownTakesNoInputButItsTrayMenuDoes)
{
    NullWindow& w = static_cast<NullWindow&>(rt.createWindow(smallWindow()));
    int clicks = 0;
    int opened = 0;
    int exits = 0;
    w.pictureButton("saveButton").onClicked([&] { ++clicks; });
    w.menuItem("openMenuItem").onSelected([&] { ++opened; });
    w.menuItem("exitMenuItem").onSelected([&] { ++exits; });
    w.click("saveButton"); // built, never opened
    w.selectMenu("openMenuItem");
    EXPECT_EQ(clicks + opened, 0);

    rt.open(w);
    w.minimise();
    w.click("saveButton");
    w.selectMenu("openMenuItem");
    w.type("textBox", "typed");
    EXPECT_EQ(clicks + opened, 0);
    EXPECT_EQ(w.editBox("textBox").text(), "");
    w.selectMenu("exitMenuItem"); // a popup menu shows over a minimized or hidden window
    EXPECT_EQ(exits, 1);

    w.restore();
    w.click("saveButton");
    EXPECT_EQ(clicks, 1);
}

// Hiding the parent canvas and disabling it each cut off the label inside it. So only the first
// press, made while the canvas was visible and enabled, counts.
TEST_F(NullRuntimeTest, AControlInsideAHiddenOneIsOutOfReach)
{
    NullWindow& w = open(smallWindow());
    int presses = 0;
    w.label("noticeLabel").onPressed([&] { ++presses; });
    w.press("noticeLabel");
    w.canvas("pictureCanvas").setVisible(false);
    w.press("noticeLabel");
    w.canvas("pictureCanvas").setVisible(true);
    w.canvas("pictureCanvas").setEnabled(false);
    w.press("noticeLabel");
    EXPECT_EQ(presses, 1);
}

// Being disabled does not stop a drop, but being hidden does, so only the file list arrives. An
// empty file list is a mistake in the test and throws. dropTargetBound is true only for roles
// given a handler.
TEST_F(NullRuntimeTest, DropsReachADisabledControlButNotAHiddenOne)
{
    NullWindow& w = open(smallWindow());
    std::vector<Text> dropped;
    w.bindDropTarget("textBox", [&](const Drop& d) { dropped.push_back(d.text); });
    EXPECT_TRUE(w.dropTargetBound("textBox"));
    EXPECT_FALSE(w.dropTargetBound("pictureCanvas"));
    w.editBox("textBox").setEnabled(false);
    w.dropFiles("textBox", {"/notes/a.txt"});
    w.editBox("textBox").setVisible(false);
    w.dropText("textBox", "words");
    EXPECT_EQ(dropped, std::vector<Text>{"/notes/a.txt"});
    EXPECT_THROW(w.dropFiles("textBox", {}), std::logic_error);
}

// After close, every user action throws. The controls' state can still be read for assertions.
TEST_F(NullRuntimeTest, ActingOnADestroyedWindowIsAMistakeInTheTest)
{
    NullWindow& w = open(smallWindow());
    w.close();
    ASSERT_TRUE(w.destroyed());
    EXPECT_FALSE(w.visible());
    EXPECT_THROW(w.click("saveButton"), std::logic_error);
    EXPECT_THROW(w.minimise(), std::logic_error);
    EXPECT_THROW(w.trayEvent(TrayEvent::LeftDoubleClick), std::logic_error);
    EXPECT_EQ(w.editBox("textBox").text(), ""); // its state stays readable
}

// Activation count: 1 on open, and 2 when the message box closes and its owner is active again.
// Showing a window that is still minimised does not activate it. Centring it leaves the minimised
// state and activates it, giving 3.
TEST_F(NullRuntimeTest, ActivationFollowsShowingAndClosedDialogs)
{
    Window& built = rt.createWindow(smallWindow());
    auto& w = static_cast<NullWindow&>(built);
    int activations = 0;
    w.onActivated([&] { ++activations; });
    rt.open(w);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(w.active());

    rt.nextAnswer(Answer::Ok);
    rt.messageBox(w, "text", "title", Buttons::Ok);
    EXPECT_EQ(activations, 2); // the owner is active again once the box closes

    w.minimise();
    EXPECT_FALSE(w.active());
    w.setVisible(false);
    w.setVisible(true); // shown minimized: not active yet
    EXPECT_EQ(activations, 2);
    w.setPositionState(PositionState::Centred);
    EXPECT_EQ(activations, 3);
    EXPECT_TRUE(w.active());
}

// Centring keeps the 710 x 479 size and moves only the origin. A second centring finds the window
// already in place, so onMoved does not fire.
TEST_F(NullRuntimeTest, CentredPlacesTheWindowInTheMiddleOfTheScreen)
{
    NullWindow& w = open(smallWindow());
    EXPECT_EQ(w.placeOnScreen(), (Rect{50, 50, 710, 479}));
    w.setPositionState(PositionState::Centred);
    EXPECT_EQ(w.placeOnScreen(), (Rect{605, 300, 710, 479}));
    int moved = 0;
    w.onMoved([&] { ++moved; });
    w.setPositionState(PositionState::Centred); // already there
    EXPECT_EQ(moved, 0);
}

// The table has no minimise button here, and smallWindow never sets maximizeButton, so both user
// actions do nothing and nothing moves. The program's own setPositionState ignores the table and
// moves the window once.
TEST_F(NullRuntimeTest, WindowButtonsFollowTheTable)
{
    WindowSpec design = smallWindow();
    design.minimizeButton = false;
    NullWindow& w = open(design);
    int moved = 0;
    w.onMoved([&] { ++moved; });
    w.minimise();
    w.maximise();
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    EXPECT_EQ(moved, 0);
    w.setPositionState(PositionState::Minimised); // the program may still do it
    EXPECT_EQ(w.positionState(), PositionState::Minimised);
    EXPECT_EQ(moved, 1);
}

// Maximising fires one resize to the screen size. Minimising and then restoring comes back
// maximised with no further resize, so sizes holds one entry. A second restore returns to the
// table's rectangle.
TEST_F(NullRuntimeTest, RestoringAMinimisedWindowBringsBackItsMaximisedState)
{
    WindowSpec design = smallWindow();
    design.resizable = true;
    design.maximizeButton = true;
    NullWindow& w = open(design);
    std::vector<Size> sizes;
    w.onResized([&] { sizes.push_back(w.outerSize()); });
    w.maximise();
    w.minimise();
    w.restore();
    EXPECT_EQ(w.positionState(), PositionState::Maximised);
    EXPECT_EQ(sizes, std::vector<Size>{NullRuntime::screen});
    w.restore();
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    EXPECT_EQ(w.placeOnScreen(), (Rect{50, 50, 710, 479}));
}

// The period counts from creation, not from time zero. Created at 30 with a period of 100, the
// first tick is due at 130. At 129 no tick has run; at 130 one has. Closing the window stops the
// timer for good.
TEST_F(NullRuntimeTest, ATimerInTheTableRunsFromCreationAndStopsWithItsWindow)
{
    WindowSpec design = smallWindow();
    design.controls[4].periodMs = 100;
    rt.advance(30);
    NullWindow& w = open(design);
    int ticks = 0;
    w.timer("noticeTimer").onTick([&] { ++ticks; });
    rt.advance(99);
    EXPECT_EQ(ticks, 0);
    rt.advance(1);
    EXPECT_EQ(ticks, 1);
    w.close();
    rt.advance(1000);
    EXPECT_EQ(ticks, 1);
}

TEST_F(NullRuntimeTest, TheClockNeverRunsBackwardsThroughNestedMessageBoxes)
{
    NullWindow& w = open(smallWindow());
    Timer& timer = w.timer("noticeTimer");
    std::vector<std::int64_t> tickTimes;
    bool boxShown = false;
    timer.onTick([&] {
        tickTimes.push_back(rt.now());
        if (!boxShown) {
            boxShown = true;
            rt.messageBox(w, "inside a tick", "t", Buttons::Ok);
        }
    });
    // The second argument is how long the box stays open on the runtime clock. The box opened at
    // 100 stays open until 350, and the advance still ends at exactly 400.
    rt.nextAnswer(Answer::Ok, 250);
    timer.setPeriod(100);
    rt.advance(400);
    // First tick at 100 opens a box for 250 ms: ticks at 200 and 300 run inside it.
    EXPECT_EQ(tickTimes, (std::vector<std::int64_t>{100, 200, 300, 400}));
    EXPECT_EQ(rt.now(), 400);
    // A negative advance is refused, so the clock only moves forward.
    EXPECT_THROW(rt.advance(-1), std::logic_error);
}

// A destroy asked for inside a tick is deferred. onWillDestroy runs only after the tick handler
// returns.
TEST_F(NullRuntimeTest, ADestroyAskedForInATickActsWhenTheTickReturns)
{
    NullWindow& w = open(smallWindow());
    std::vector<std::string> order;
    w.onWillDestroy([&] { order.push_back("willDestroy"); });
    w.timer("noticeTimer").onTick([&] {
        w.destroy();
        order.push_back("tick returns");
    });
    w.timer("noticeTimer").setPeriod(10);
    rt.advance(100);
    EXPECT_EQ(order, (std::vector<std::string>{"tick returns", "willDestroy"}));
}

// The first handler asks for a destroy, then throws ScriptMissing from an unscripted box. The
// pending destroy is dropped with the failure. The next handler's destroy then runs in the usual
// deferred order.
TEST_F(NullRuntimeTest, AFailingHandlerLeavesTheRuntimeUsable)
{
    NullWindow& w = open(smallWindow());
    w.pictureButton("saveButton").onClicked([&] {
        w.destroy();
        rt.messageBox(w, "unscripted", "t", Buttons::Ok);
    });
    EXPECT_THROW(w.click("saveButton"), NullRuntime::ScriptMissing);
    EXPECT_FALSE(w.destroyed()); // nothing more ran after the failure

    std::vector<std::string> order;
    w.onWillDestroy([&] { order.push_back("willDestroy"); });
    w.pictureButton("saveButton").onClicked([&] {
        w.destroy();
        order.push_back("handler returns");
    });
    w.click("saveButton");
    EXPECT_EQ(order, (std::vector<std::string>{"handler returns", "willDestroy"}));
}

// With the tray unavailable, setting an icon shows nothing, and tray events reach no handler.
TEST_F(NullRuntimeTest, WithoutASystemTrayNoIconIsShown)
{
    NullWindow& w = open(smallWindow());
    rt.setTrayAvailable(false);
    EXPECT_FALSE(rt.trayAvailable());
    rt.setTrayIcon(w, w.icon(), "tip");
    EXPECT_FALSE(rt.trayShown());
    int events = 0;
    w.onTrayEvent([&](TrayEvent) { ++events; });
    w.trayEvent(TrayEvent::LeftDoubleClick);
    EXPECT_EQ(events, 0);
}

// Tray events are delivered only to the window that set the icon. The same event on the other
// window is dropped.
TEST_F(NullRuntimeTest, TrayEventsReachOnlyTheWindowOwningTheIcon)
{
    NullWindow& first = open(smallWindow("firstWindow"));
    NullWindow& second = open(smallWindow("secondWindow"));
    int firstEvents = 0;
    int secondEvents = 0;
    first.onTrayEvent([&](TrayEvent) { ++firstEvents; });
    second.onTrayEvent([&](TrayEvent) { ++secondEvents; });
    rt.setTrayIcon(first, first.icon(), "first");
    EXPECT_EQ(rt.trayIcon(), first.icon());
    second.trayEvent(TrayEvent::RightUp);
    first.trayEvent(TrayEvent::RightUp);
    EXPECT_EQ(firstEvents, 1);
    EXPECT_EQ(secondEvents, 0);
}

// Every call is recorded, the empty path and forced results included. Without forcing, an existing
// file starts even though it is not executable, and the empty path fails. A forced result
// overrides both ways, even for a path that does not exist.
TEST_F(NullRuntimeTest, StartProgramIsRecordedAndCanBeForced)
{
    testing::ScratchDir scratch;
    testing::writeFile(scratch / "plain", "not even executable");
    EXPECT_TRUE(rt.startProgram((scratch / "plain").string()));
    EXPECT_FALSE(rt.startProgram(""));
    rt.setStartProgramResult(false);
    EXPECT_FALSE(rt.startProgram((scratch / "plain").string()));
    rt.setStartProgramResult(true);
    EXPECT_TRUE(rt.startProgram("/nowhere/Veilpic"));
    EXPECT_EQ(rt.programsStarted(), (std::vector<Text>{(scratch / "plain").string(), "",
                                                       (scratch / "plain").string(), "/nowhere/Veilpic"}));
}

// Defaults to the running test executable's folder, in stored-path form, until a test sets it.
TEST_F(NullRuntimeTest, ProgramDirectoryIsTheTestProgramsFolderUntilSet)
{
    EXPECT_EQ(rt.programDirectory(),
              veil::testing::storedPathOf(veil::testing::ownExecutable().parent_path()));
    rt.setProgramDirectory("/opt/veil");
    EXPECT_EQ(rt.programDirectory(), "/opt/veil");
}

// Refused tables: a control role used twice, a menu-item role shared between the menu bar and a
// popup, and a parent naming no control.
TEST_F(NullRuntimeTest, TablesWithClashingOrDanglingRolesAreRefused)
{
    WindowSpec twice = smallWindow();
    twice.controls.push_back(controlSpec(ControlKind::Label, "textBox"));
    EXPECT_THROW(rt.createWindow(twice), std::logic_error);

    WindowSpec menuClash = smallWindow();
    menuClash.popupMenus.push_back(menuNode("otherMenu", "other", {menuNode("openMenuItem", "again")}));
    EXPECT_THROW(rt.createWindow(menuClash), std::logic_error);

    WindowSpec dangling = smallWindow();
    dangling.controls[1].parent = "noSuchCanvas";
    EXPECT_THROW(rt.createWindow(dangling), std::logic_error);
}

// Each action must fit the kind of control named. Clicking an edit box, typing into a button, or
// selecting a menu that has items is a mistake. So are an unknown window role and a negative size.
TEST_F(NullRuntimeTest, ActionsThatDoNotFitTheControlAreMistakes)
{
    NullWindow& w = open(smallWindow());
    EXPECT_THROW(w.click("textBox"), std::logic_error);
    EXPECT_THROW(w.type("saveButton", "x"), std::logic_error);
    EXPECT_THROW(w.selectMenu("fileMenu"), std::logic_error);
    EXPECT_THROW(w.menuItem("fileMenu"), std::logic_error);
    EXPECT_THROW(w.drawnTexts("textBox"), std::logic_error);
    EXPECT_THROW(rt.window("noSuchWindow"), std::logic_error);
    EXPECT_THROW(w.resizeTo(-1, 10), std::logic_error);
}

// The bind callback runs before the nextModal script, so the script sees the caption "bound". Once
// closed, the modal is gone from the runtime: lookup throws and one window remains. The owner is
// activated once, and the dialog is recorded as Modal.
TEST_F(NullRuntimeTest, AModalWindowIsFreedOnceClosedAndItsOwnerIsActiveAgain)
{
    NullWindow& owner = open(smallWindow());
    int ownerActivations = 0;
    owner.onActivated([&] { ++ownerActivations; });
    Text captionShown;
    rt.nextModal([&](NullWindow& about) {
        captionShown = about.label("aboutLabel").caption();
        about.close();
    });
    WindowSpec about = windowSpec("aboutWindow", "", {50, 50, 375, 254});
    about.controls.push_back(controlSpec(ControlKind::Label, "aboutLabel", {64, 96, 240, 72}));
    rt.showModal(owner, about, [](Window& w) { w.label("aboutLabel").setCaption("bound"); });
    EXPECT_EQ(captionShown, "bound");
    EXPECT_THROW(rt.window("aboutWindow"), std::logic_error);
    EXPECT_EQ(rt.windowCount(), 1u);
    EXPECT_EQ(ownerActivations, 1);
    ASSERT_EQ(rt.dialogs().size(), 1u);
    EXPECT_EQ(rt.dialogs()[0].kind, NullRuntime::DialogKind::Modal);
}

// Any setPicture clears the drawn texts, whether it is given a string that is no picture or an
// empty value.
TEST_F(NullRuntimeTest, AnyPictureSettingClearsTheCanvasTexts)
{
    NullWindow& w = open(smallWindow());
    Canvas& canvas = w.canvas("pictureCanvas");
    canvas.drawText(1, 2, "a");
    canvas.setPicture("no picture");
    EXPECT_TRUE(w.drawnTexts("pictureCanvas").empty());
    canvas.drawText(1, 2, "a");
    canvas.setPicture({});
    EXPECT_TRUE(w.drawnTexts("pictureCanvas").empty());
}

// A second open throws before doing anything, so onCreated never fires.
TEST_F(NullRuntimeTest, AWindowIsOpenedOnce)
{
    NullWindow& w = open(smallWindow());
    int created = 0;
    w.onCreated([&] { ++created; });
    EXPECT_THROW(rt.open(w), std::logic_error);
    EXPECT_EQ(created, 0);
}

// run has no event loop here. It returns 0 at once and leaves the window alive.
TEST_F(NullRuntimeTest, RunReturnsAtOnce)
{
    NullWindow& w = open(smallWindow());
    EXPECT_EQ(rt.run(w), 0);
    EXPECT_FALSE(w.destroyed());
}

} // namespace
} // namespace veil::platform
