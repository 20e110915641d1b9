// What every runtime backend must do, written against the runtime interface and a
// driver for the user's actions. Texts are stored-code-page (GB18030) bytes.
#include "platform/files/files.h"
#include "platform/runtime/tests/pictures.h"
#include "platform/runtime/tests/runtime_driver.h"
#include "testing/fixtures.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace veil::platform::conformance {
namespace {

using ::testing::HasSubstr;

// These texts are written as raw bytes, so every backend is held to multi-byte stored texts, not
// just ASCII; they serve as titles, captions, prompts and path parts throughout.
const Text encrypt = "\xBC\xD3\xC3\xDC";                                          // 加密
const Text decryptData = "\xBD\xE2\xC3\xDC\xCA\xFD\xBE\xDD";                      // 解密数据
const Text enterPassword = "\xC7\xEB\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB";            // 请输入密码
const Text chooseFile = "\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE";                       // 选择文件
const Text dragHere = "\xBD\xAB\xCD\xBC\xC6\xAC\xCD\xCF\xD7\xA7\xD6\xC1\xB4\xCB"; // 将图片拖拽至此

// A window holding one control of every kind, a bar menu with a submenu, and a
// hidden popup menu.
WindowSpec gallery()
{
    // Placed at 50, 50 with an outer size of 710 x 479. Later checks of outerSize, placeOnScreen
    // and the centred and modal positions work from these numbers.
    WindowSpec design = windowSpec("galleryWindow", encrypt, {50, 50, 710, 479});
    design.icon = tinyIco(16, 16);
    design.resizable = true;
    design.maximizeButton = true;

    design.controls.push_back(controlSpec(ControlKind::Canvas, "pictureCanvas", {0, 1, 328, 399}));
    ControlSpec hint = controlSpec(ControlKind::Label, "hintLabel", {10, 10, 100, 20});
    // The label's place counts from the canvas, not from the window. Drops onto this label are
    // expected to reach the canvas's drop target.
    hint.parent = "pictureCanvas";
    hint.text = "hint";
    design.controls.push_back(hint);
    ControlSpec text = controlSpec(ControlKind::EditBox, "textBox", {336, 32, 360, 296});
    text.multiLine = true;
    text.verticalScroll = true;
    text.text = "start";
    design.controls.push_back(text);
    ControlSpec password = controlSpec(ControlKind::EditBox, "passwordBox", {395, 380, 253, 20});
    password.masked = true;
    // Disabled from the start, so typing into it is expected to do nothing until the program
    // enables it.
    password.enabled = false;
    design.controls.push_back(password);
    design.controls.push_back(controlSpec(ControlKind::CheckBox, "encryptCheck", {340, 383, 12, 16}));
    ControlSpec save = controlSpec(ControlKind::PictureButton, "saveButton", {344, 338, 80, 30});
    save.picture = veil::testing::tinyJpeg(80, 30);
    design.controls.push_back(save);
    ControlSpec unlock = controlSpec(ControlKind::PictureButton, "unlockButton", {652, 379, 48, 24});
    // Hidden from the start, so a click on it must not reach its handler.
    unlock.visible = false;
    design.controls.push_back(unlock);
    // Given no place: a timer is not drawn, and the place checks skip it.
    design.controls.push_back(controlSpec(ControlKind::Timer, "noticeTimer"));
    design.controls.push_back(controlSpec(ControlKind::ColorPicker, "textColorPicker", {655, 8, 40, 16}));
    // Top 409 plus height 20 ends at 429. That is the client height a 710 x 479 window with a menu
    // bar leaves, and its width 704 is that client width too.
    design.controls.push_back(controlSpec(ControlKind::StatusBar, "statusBar", {0, 409, 704, 20}));

    // Starts checked, so both the initial state and a later unchecking can be seen.
    MenuNode alone = menuNode("aloneMenuItem", "alone");
    alone.checked = true;
    // settingsMenu is a submenu inside fileMenu, so looking up and selecting items must reach a
    // second level.
    design.menuBar.push_back(
        menuNode("fileMenu", "file",
                 {menuNode("openMenuItem", "open"),
                  menuNode("settingsMenu", "settings", {alone, menuNode("apartMenuItem", "apart")})}));
    design.menuBar.push_back(menuNode("helpMenu", "help", {menuNode("aboutMenuItem", "about")}));
    // Kept out of the bar: only popupMenu shows it, and its items can be chosen only once it is
    // up.
    design.popupMenus.push_back(
        menuNode("trayMenu", "tray", {menuNode("showMenuItem", "show"), menuNode("exitMenuItem", "exit")}));
    return design;
}

TEST_P(RuntimeConformance, AWindowIsBuiltHiddenAndOpenRaisesCreatedBeforeShowing)
{
    // Built but not yet opened, so the created handler can be bound before open raises that event.
    Window& w = rt().createWindow(gallery());
    EXPECT_FALSE(w.visible());
    std::vector<bool> visibleWhenCreated;
    w.onCreated([&] {
        visibleWhenCreated.push_back(w.visible());
        w.statusBar("statusBar").addPane(100); // the creation handler lays out the panes
    });
    rt().open(w);
    // Exactly one call, made while the window was still hidden: created is raised once, before the
    // window shows.
    EXPECT_EQ(visibleWhenCreated, std::vector<bool>{false});
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.role(), "galleryWindow");
    EXPECT_EQ(w.title(), encrypt);
    EXPECT_EQ(w.outerSize(), (Size{710, 479}));
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    EXPECT_FALSE(w.icon().empty());
    // The pane added during creation is still there after open. A bar that nobody fills starts
    // with 0 panes.
    EXPECT_EQ(w.statusBar("statusBar").paneCount(), 1);
}

TEST_P(RuntimeConformance, ControlsStartAsTheirTableSays)
{
    const WindowSpec design = gallery();
    Window& w = openWindow(design);
    for (const ControlSpec& row : design.controls) {
        SCOPED_TRACE(row.role);
        Control& c = w.control(row.role);
        EXPECT_EQ(c.role(), row.role);
        EXPECT_EQ(c.kind(), row.kind);
        // Timers have no place in the table, so only their other states are compared.
        if (row.kind != ControlKind::Timer) {
            EXPECT_EQ(c.place(), row.place);
        }
        EXPECT_EQ(c.visible(), row.visible);
        EXPECT_EQ(c.enabled(), row.enabled);
    }
    EXPECT_EQ(w.label("hintLabel").caption(), "hint");
    EXPECT_EQ(w.editBox("textBox").text(), "start");
    // The table gives the password box no text, so it starts empty.
    EXPECT_EQ(w.editBox("passwordBox").text(), "");
    EXPECT_FALSE(w.checkBox("encryptCheck").checked());
    EXPECT_EQ(w.pictureButton("saveButton").picture(), veil::testing::tinyJpeg(80, 30));
    // A timer row leaves periodMs at 0, so the timer starts stopped.
    EXPECT_EQ(w.timer("noticeTimer").period(), 0);
    // No row gives the canvas a picture, so it starts empty at 0 x 0.
    EXPECT_EQ(w.canvas("pictureCanvas").picture(), "");
    EXPECT_EQ(w.canvas("pictureCanvas").pictureSize(), (Size{0, 0}));
    EXPECT_EQ(w.statusBar("statusBar").paneCount(), 0);
    EXPECT_TRUE(w.menuItem("aloneMenuItem").checked());
    EXPECT_FALSE(w.menuItem("apartMenuItem").checked());
}

TEST_P(RuntimeConformance, EveryControlTakesPlaceVisibilityAndEnabledState)
{
    const WindowSpec design = gallery();
    Window& w = openWindow(design);
    for (const ControlSpec& row : design.controls) {
        if (row.kind == ControlKind::Timer)
            continue;
        SCOPED_TRACE(row.role);
        Control& c = w.control(row.role);
        c.setPlace({3, 4, 50, 60});
        EXPECT_EQ(c.place(), (Rect{3, 4, 50, 60}));
        // move keeps the 50 x 60 size and changes only left and top; resize then keeps 7, 8 and
        // changes only the size.
        c.move(7, 8);
        EXPECT_EQ(c.place(), (Rect{7, 8, 50, 60}));
        c.resize(90, 10);
        EXPECT_EQ(c.place(), (Rect{7, 8, 90, 10}));
        // Each flag is flipped from its table value, so the hidden unlockButton and the disabled
        // passwordBox are shown and enabled here while the others go the other way.
        c.setVisible(!row.visible);
        EXPECT_EQ(c.visible(), !row.visible);
        c.setEnabled(!row.enabled);
        EXPECT_EQ(c.enabled(), !row.enabled);
    }
}

TEST_P(RuntimeConformance, EditBoxKeepsStoredBytesAndReportsKeys)
{
    Window& w = openWindow(gallery());
    EditBox& box = w.editBox("textBox");
    std::vector<int> keys;
    box.onKeyPressed([&](int key) { keys.push_back(key); });

    // The CR LF and the multi-byte title come back exactly as given, with no conversion on the
    // way.
    box.setText(encrypt + "\r\nline two");
    EXPECT_EQ(box.text(), encrypt + "\r\nline two");
    driver->type(w, "textBox", decryptData);
    EXPECT_EQ(box.text(), decryptData); // typing replaces the whole text
    driver->pressKey(w, "textBox", KeyEnter);
    driver->pressKey(w, "textBox", 'A');
    // Key codes arrive in order: Enter as KeyEnter and a letter as its character code.
    EXPECT_EQ(keys, (std::vector<int>{KeyEnter, 'A'}));

    box.setTextColor({200, 10, 30});
    EXPECT_EQ(box.textColor(), (Color{200, 10, 30}));
}

TEST_P(RuntimeConformance, ControlsOutOfReachTakeNoInput)
{
    Window& w = openWindow(gallery());
    int keys = 0;
    int clicks = 0;
    w.editBox("passwordBox").onKeyPressed([&](int) { ++keys; });
    w.pictureButton("unlockButton").onClicked([&] { ++clicks; });
    w.checkBox("encryptCheck").onClicked([&] { ++clicks; });

    // passwordBox is disabled by its table row, unlockButton is hidden, and encryptCheck is
    // disabled just below. None of these actions may change text or check state or reach a
    // handler.
    driver->type(w, "passwordBox", "secret"); // disabled
    driver->pressKey(w, "passwordBox", KeyEnter);
    driver->click(w, "unlockButton"); // hidden
    w.checkBox("encryptCheck").setEnabled(false);
    driver->click(w, "encryptCheck");

    EXPECT_EQ(w.editBox("passwordBox").text(), "");
    EXPECT_FALSE(w.checkBox("encryptCheck").checked());
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(clicks, 0);

    // Once enabled, the same typing lands, which shows the earlier refusal came from the disabled
    // state.
    w.editBox("passwordBox").setEnabled(true);
    driver->type(w, "passwordBox", "secret");
    EXPECT_EQ(w.editBox("passwordBox").text(), "secret");
}

TEST_P(RuntimeConformance, CheckBoxClickTogglesBeforeRaisingClicked)
{
    Window& w = openWindow(gallery());
    CheckBox& box = w.checkBox("encryptCheck");
    std::vector<bool> seen;
    // The handler reads the box, so the values it records show the toggle came first: true after
    // the first click, false after the second.
    box.onClicked([&] { seen.push_back(box.checked()); });
    driver->click(w, "encryptCheck");
    driver->click(w, "encryptCheck");
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    box.setChecked(true); // the program's own change raises nothing
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_P(RuntimeConformance, LabelTakesACaptionAndReportsAPress)
{
    Window& w = openWindow(gallery());
    Label& label = w.label("hintLabel");
    int presses = 0;
    label.onPressed([&] { ++presses; });
    label.setCaption(dragHere);
    EXPECT_EQ(label.caption(), dragHere);
    // press is the driver's left button down on the label: one press, one call.
    driver->press(w, "hintLabel");
    EXPECT_EQ(presses, 1);
}

TEST_P(RuntimeConformance, PictureButtonGivesBackItsPictureAndReportsClicks)
{
    Window& w = openWindow(gallery());
    PictureButton& button = w.pictureButton("saveButton");
    int clicks = 0;
    button.onClicked([&] { ++clicks; });
    const Bytes other = veil::testing::tinyJpeg(48, 24);
    // The picture comes back byte for byte as it was set.
    button.setPicture(other);
    EXPECT_EQ(button.picture(), other);
    driver->click(w, "saveButton");
    driver->click(w, "saveButton");
    EXPECT_EQ(clicks, 2);
}

TEST_P(RuntimeConformance, ColorPickerReportsTheColourPicked)
{
    Window& w = openWindow(gallery());
    ColorPicker& picker = w.colorPicker("textColorPicker");
    std::vector<Color> picked;
    picker.onChanged([&](Color c) { picked.push_back(c); });
    // The user's pick both raises onChanged with the colour and becomes the picker's own colour.
    driver->pickColor(w, "textColorPicker", {255, 0, 128});
    EXPECT_EQ(picked, (std::vector<Color>{{255, 0, 128}}));
    EXPECT_EQ(picker.color(), (Color{255, 0, 128}));

    picker.setColor({1, 2, 3}); // the program's own change raises nothing
    EXPECT_EQ(picker.color(), (Color{1, 2, 3}));
    EXPECT_EQ(picked.size(), 1u);
}

TEST_P(RuntimeConformance, StatusBarPanesByIndexIgnoreIndicesOutOfRange)
{
    Window& w = openWindow(gallery());
    StatusBar& bar = w.statusBar("statusBar");
    // Panes are indexed in the order they are added: 0 is 100 wide, 1 is 520, 2 is 80.
    bar.addPane(100);
    bar.addPane(520);
    bar.addPane(80);
    ASSERT_EQ(bar.paneCount(), 3);
    EXPECT_EQ(bar.paneWidth(0), 100);
    EXPECT_EQ(bar.paneWidth(1), 520);
    EXPECT_EQ(bar.paneWidth(2), 80);

    // The literal is split because a hex escape takes in every hex digit that follows it. Written
    // whole, the 4 of 480 would become part of the escape before it.
    bar.setPaneText(0, "640\xA1\xC1"
                       "480");
    bar.setPaneText(2, encrypt);
    // -1 and the count (3) are the nearest indices outside each end, and 100 is far out. Each
    // setting must be dropped without touching panes 0 to 2.
    for (int outside : {-1, 3, 100})
        bar.setPaneText(outside, "lost");
    EXPECT_EQ(bar.paneText(0), "640\xA1\xC1"
                               "480");
    // Pane 1 was never given text, so it reads empty.
    EXPECT_EQ(bar.paneText(1), "");
    EXPECT_EQ(bar.paneText(2), encrypt);
    for (int outside : {-1, 3, 100}) {
        EXPECT_EQ(bar.paneText(outside), "");
        EXPECT_EQ(bar.paneWidth(outside), 0);
    }

    bar.setPaneWidth(1, 456);
    // Index 3 equals the count, so it is ignored, and no pane is added to reach it.
    bar.setPaneWidth(3, 999);
    EXPECT_EQ(bar.paneWidth(1), 456);
    EXPECT_EQ(bar.paneCount(), 3);
}

// Bytes handed to the canvas, whether they are expected to be kept, and the picture size if they
// are.
struct CanvasCase {
    std::string name;
    Bytes bytes;
    bool kept;
    Size size;
};

// Trailers after a complete image are kept with it. Refused are: a header cut short, a magic
// number alone, a PNG, and a BMP header with no pixel data behind its announced 12000 x 12000.
std::vector<CanvasCase> canvasCases()
{
    const Bytes jpeg = veil::testing::tinyJpeg(16, 8);
    return {
        {"jpeg", jpeg, true, {16, 8}},
        {"jpeg followed by a trailer", jpeg + "hidden text\xA1\xF1", true, {16, 8}},
        {"bmp followed by a trailer", veil::testing::tinyBmp(7, 5) + "trailer", true, {7, 5}},
        {"icon", tinyIco(5, 3), true, {5, 3}},
        {"gif followed by a trailer", tinyGif() + "trailer", true, {1, 1}},
        {"text", "this is no picture at all, just words", false, {}},
        {"png, a kind the canvas does not take", tinyPng(4, 4), false, {}},
        {"jpeg cut inside its header", jpeg.substr(0, 20), false, {}},
        {"jpeg start marker alone", "\xFF\xD8\xFF", false, {}},
        {"bmp magic alone", "BM", false, {}},
        {"bmp announcing 12000 x 12000", bmpHeaderOnly(12000, 12000), false, {}},
    };
}

TEST_P(RuntimeConformance, CanvasKeepsOnlyBytesThatDecodeAsAPicture)
{
    Window& w = openWindow(gallery());
    Canvas& canvas = w.canvas("pictureCanvas");
    for (const CanvasCase& c : canvasCases()) {
        SCOPED_TRACE(c.name);
        // A 2 x 2 picture goes in first, so refused bytes are shown to empty the canvas rather
        // than leave the earlier picture.
        canvas.setPicture(veil::testing::tinyBmp(2, 2)); // something to replace
        canvas.setPicture(c.bytes);
        // Kept bytes come back whole, trailer included; refused bytes read as empty.
        EXPECT_EQ(canvas.picture(), c.kept ? c.bytes : Bytes());
        EXPECT_EQ(canvas.pictureSize(), c.size);
    }
    // Empty bytes are refused like any other non-picture, and the canvas empties.
    canvas.setPicture(Bytes());
    EXPECT_EQ(canvas.picture(), "");
    EXPECT_EQ(canvas.pictureSize(), (Size{0, 0}));
}

TEST_P(RuntimeConformance, CanvasTextsStayUntilAPictureCoversThem)
{
    Window& w = openWindow(gallery());
    Canvas& canvas = w.canvas("pictureCanvas");
    canvas.drawText(134, 199, dragHere);
    canvas.drawText(0, 0, "x");
    // Texts are listed in the order drawn, each with its position.
    EXPECT_EQ(driver->drawnTexts(w, "pictureCanvas"),
              (std::vector<DrawnText>{{134, 199, dragHere}, {0, 0, "x"}}));
    // Setting a picture clears every drawn text.
    canvas.setPicture(veil::testing::tinyJpeg(8, 8));
    EXPECT_TRUE(driver->drawnTexts(w, "pictureCanvas").empty());
}

TEST_P(RuntimeConformance, TheSameTextDrawnAgainInTheSamePlaceStaysOneText)
{
    Window& w = openWindow(gallery());
    Canvas& canvas = w.canvas("pictureCanvas");
    for (int i = 0; i < 100; ++i) // an activation each
        canvas.drawText(134, 199, dragHere);
    // A hundred draws at 134, 199 leave one text. One pixel to the right is another place and adds
    // a second text.
    canvas.drawText(135, 199, dragHere);
    EXPECT_EQ(driver->drawnTexts(w, "pictureCanvas"),
              (std::vector<DrawnText>{{134, 199, dragHere}, {135, 199, dragHere}}));
}

TEST_P(RuntimeConformance, TimerTicksOncePerPeriodFromWhenItWasSet)
{
    Window& w = openWindow(gallery());
    Timer& timer = w.timer("noticeTimer");
    int ticks = 0;
    timer.onTick([&] { ++ticks; });
    // With no period set, 500 ms pass without a tick.
    driver->advance(500);
    EXPECT_EQ(ticks, 0); // period 0: stopped

    timer.setPeriod(100);
    EXPECT_EQ(timer.period(), 100);
    driver->advance(99);
    EXPECT_EQ(ticks, 0);
    // Ticks count from the moment the period was set: 99 ms give none and the 100th gives the
    // first. Another 250 ms bring the time to 350, past ticks at 200 and 300, so 3 in all.
    driver->advance(1);
    EXPECT_EQ(ticks, 1);
    driver->advance(250);
    EXPECT_EQ(ticks, 3);
}

TEST_P(RuntimeConformance, SettingThePeriodAgainRestartsTheCount)
{
    Window& w = openWindow(gallery());
    Timer& timer = w.timer("noticeTimer");
    int ticks = 0;
    timer.onTick([&] { ++ticks; });
    timer.setPeriod(100);
    driver->advance(60);
    // Set again at 60 ms, the next tick moves from 100 to 160.
    timer.setPeriod(100); // a second notice within the first one's period
    driver->advance(60);
    EXPECT_EQ(ticks, 0); // 120 ms since the first setting, 60 since the second
    driver->advance(40);
    // At 160 ms, 100 after the second setting, the one tick comes.
    EXPECT_EQ(ticks, 1);

    // Set at 160 ms, a 1500 ms period falls due at 1660: nothing 1499 ms later, the second tick 1
    // ms after that.
    timer.setPeriod(1500);
    EXPECT_EQ(timer.period(), 1500);
    driver->advance(1499);
    EXPECT_EQ(ticks, 1);
    driver->advance(1);
    EXPECT_EQ(ticks, 2);
}

TEST_P(RuntimeConformance, ATickHandlerThatSetsPeriodZeroStopsTheTimer)
{
    Window& w = openWindow(gallery());
    Timer& timer = w.timer("noticeTimer");
    Label& notice = w.label("hintLabel");
    int ticks = 0;
    timer.onTick([&] {
        ++ticks;
        notice.setVisible(false);
        // The timer stops from inside its own tick, so over 5000 ms at a 1000 ms period only the
        // first tick arrives.
        timer.setPeriod(0);
    });
    notice.setVisible(true);
    timer.setPeriod(1000);
    driver->advance(5000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timer.period(), 0);
    EXPECT_FALSE(notice.visible());
}

TEST_P(RuntimeConformance, ATimerStoppedWhileItsTickIsDueNeverTicks)
{
    WindowSpec design = gallery();
    design.controls.push_back(controlSpec(ControlKind::Timer, "secondTimer"));
    Window& w = openWindow(design);
    Timer& first = w.timer("noticeTimer");
    Timer& second = w.timer("secondTimer");
    std::vector<std::string> ticks;
    first.onTick([&] {
        ticks.push_back("first");
        second.setPeriod(0); // the second one's tick is due at this very moment
    });
    second.onTick([&] { ticks.push_back("second"); });
    // Both timers fall due at 100 ms. The first one was set first and is expected to tick first,
    // so its stopping of the second must cancel a tick that is already due.
    first.setPeriod(100);
    second.setPeriod(100);
    driver->advance(100);
    EXPECT_EQ(ticks, std::vector<std::string>{"first"});
    driver->advance(1000);
    // Ticks at 200 to 1100 add ten more for the first timer, eleven in all, and none for the
    // second.
    EXPECT_EQ(ticks, std::vector<std::string>(11, "first"));
    EXPECT_EQ(second.period(), 0);
}

TEST_P(RuntimeConformance, ATimerTicksWhileAMessageBoxIsOpen)
{
    Window& w = openWindow(gallery());
    Timer& timer = w.timer("noticeTimer");
    int ticks = 0;
    int ticksWhenAnswered = -1;
    timer.onTick([&] { ++ticks; });
    w.pictureButton("saveButton").onClicked([&] {
        timer.setPeriod(100);
        rt().messageBox(w, "text", "title", Buttons::Ok);
        ticksWhenAnswered = ticks;
    });
    // The answer is scripted with 350 as its second argument. With a 100 ms period set just before
    // the box opens, ticks at 100, 200 and 300 are expected while it is up, so the handler resumes
    // with 3.
    driver->nextAnswer(Answer::Ok, 350);
    driver->click(w, "saveButton");
    EXPECT_EQ(ticksWhenAnswered, 3);
}

TEST_P(RuntimeConformance, MenuItemsInTheBarASubmenuAndAPopupAreSelected)
{
    Window& w = openWindow(gallery());
    std::vector<std::string> selected;
    for (const char* role :
         {"openMenuItem", "aloneMenuItem", "apartMenuItem", "aboutMenuItem", "showMenuItem"})
        w.menuItem(role).onSelected([&selected, role] { selected.emplace_back(role); });
    driver->selectMenu(w, "openMenuItem");
    driver->selectMenu(w, "apartMenuItem");
    // trayMenu is not in the bar: it must be popped up before its item can be chosen, and the
    // driver reports which menu is up.
    w.popupMenu("trayMenu");
    EXPECT_EQ(driver->poppedUpMenu(w), "trayMenu");
    driver->selectMenu(w, "showMenuItem");
    // aloneMenuItem and aboutMenuItem were bound but never chosen, so they are absent.
    EXPECT_EQ(selected, (std::vector<std::string>{"openMenuItem", "apartMenuItem", "showMenuItem"}));

    MenuItem& apart = w.menuItem("apartMenuItem");
    EXPECT_EQ(apart.role(), "apartMenuItem");
    // Check marks are set by the program, apart from any selection.
    apart.setChecked(true);
    w.menuItem("aloneMenuItem").setChecked(false);
    EXPECT_TRUE(apart.checked());
    EXPECT_FALSE(w.menuItem("aloneMenuItem").checked());
}

TEST_P(RuntimeConformance, UnknownRolesAndWrongKindsAreProgrammingErrors)
{
    Window& w = openWindow(gallery());
    EXPECT_THROW(w.control("noSuchControl"), std::logic_error);
    EXPECT_THROW(w.checkBox("textBox"), std::logic_error);
    EXPECT_THROW(w.canvas("statusBar"), std::logic_error);
    EXPECT_THROW(w.menuItem("noSuchMenuItem"), std::logic_error);
    // popupMenu and bindDropTarget check roles the way control lookups do, throwing
    // std::logic_error for a role the table lacks.
    EXPECT_THROW(w.popupMenu("noSuchMenu"), std::logic_error);
    EXPECT_THROW(w.bindDropTarget("noSuchControl", [](const Drop&) {}), std::logic_error);
}

// The paths dropped, and the one text the target is expected to receive, as Drop::ofFiles joins
// them.
struct DropCase {
    std::string name;
    std::vector<Text> paths;
    Text text;
};

TEST_P(RuntimeConformance, DroppedFilesArriveAsOneText)
{
    const std::vector<DropCase> cases = {
        {"one file: its path alone", {"/pics/a.jpg"}, "/pics/a.jpg"},
        {"a path with spaces and stored-code-page bytes",
         {"/pics/my " + encrypt + ".bmp"},
         "/pics/my " + encrypt + ".bmp"},
        {"three files: each path followed by CR LF",
         {"/pics/a.jpg", "/pics/b.bmp", "/notes/c.txt"},
         "/pics/a.jpg\r\n/pics/b.bmp\r\n/notes/c.txt\r\n"},
    };
    Window& w = openWindow(gallery());
    std::vector<Drop> drops;
    w.bindDropTarget("pictureCanvas", [&](const Drop& d) { drops.push_back(d); });
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size check counts only this drop.
        drops.clear();
        driver->dropFiles(w, "pictureCanvas", c.paths);
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_TRUE(drops[0].files);
        EXPECT_EQ(drops[0].text, c.text);
    }
}

TEST_P(RuntimeConformance, DroppedTextArrivesAsText)
{
    Window& w = openWindow(gallery());
    std::vector<Drop> drops;
    w.bindDropTarget("textBox", [&](const Drop& d) { drops.push_back(d); });
    driver->dropText(w, "textBox", encrypt + "\r\nmore");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_FALSE(drops[0].files);
    EXPECT_EQ(drops[0].text, encrypt + "\r\nmore");

    // No target is bound on the canvas, so this drop reaches no handler and adds nothing.
    driver->dropFiles(w, "pictureCanvas", {"/pics/a.jpg"}); // nothing bound there
    EXPECT_EQ(drops.size(), 1u);
}

TEST_P(RuntimeConformance, ADisabledEditBoxStillTakesDropsAndTheControlUnderneathTakesItsOwn)
{
    Window& w = openWindow(gallery());
    std::vector<std::string> got;
    w.bindDropTarget("textBox", [&](const Drop& d) { got.push_back("textBox: " + d.text); });
    w.bindDropTarget("pictureCanvas", [&](const Drop& d) { got.push_back("pictureCanvas: " + d.text); });
    // Disabling the box stops typing and keys, as shown above, but not drops.
    w.control("textBox").setEnabled(false);
    driver->dropText(w, "textBox", "typed elsewhere");
    driver->dropFiles(w, "textBox", {"/notes/a.txt"});
    // Two paths arrive joined, each followed by CR LF, while a single path arrives alone.
    driver->dropFiles(w, "textBox", {"/notes/a.txt", "/notes/b.txt"});
    // The label inside the canvas takes no drops of its own: they reach the canvas.
    driver->dropFiles(w, "hintLabel", {"/pics/a.jpg"});
    EXPECT_EQ(got, (std::vector<std::string>{"textBox: typed elsewhere", "textBox: /notes/a.txt",
                                             "textBox: /notes/a.txt\r\n/notes/b.txt\r\n",
                                             "pictureCanvas: /pics/a.jpg"}));

    // Unbound again, the box passes nothing on.
    w.bindDropTarget("textBox", {});
    driver->dropText(w, "textBox", "again");
    EXPECT_EQ(got.size(), 4u);
}

// A program started on files gives them to its picture's drop target at creation: they
// must arrive as the user's drop of the same files there does, before the window shows.
TEST_P(RuntimeConformance, GivenFilesArriveAsADropOfThem)
{
    const std::vector<DropCase> cases = {
        {"one file", {"/pics/a.jpg"}, "/pics/a.jpg"},
        {"stored-code-page bytes and a space", {"/pics/my " + encrypt + ".bmp"}, "/pics/my " + encrypt + ".bmp"},
        {"two files", {"/pics/a.jpg", "/pics/b.bmp"}, "/pics/a.jpg\r\n/pics/b.bmp\r\n"},
    };
    // On the canvas itself, and on the label inside it, whose drops reach the canvas.
    for (const char* onto : {"pictureCanvas", "hintLabel"})
        for (const DropCase& c : cases) {
            SCOPED_TRACE(c.name + " onto " + onto);
            // Each case takes a driver made anew from the test parameter, so it builds its window
            // from scratch.
            driver = GetParam().make();
            Window& w = rt().createWindow(gallery());
            std::vector<Drop> given;
            std::vector<bool> visibleThen;
            // Binding and giving both happen in the created handler, as in a program started on
            // files, so the drop must come while the window is still hidden.
            w.onCreated([&] {
                w.bindDropTarget("pictureCanvas", [&](const Drop& d) {
                    given.push_back(d);
                    visibleThen.push_back(w.visible());
                });
                w.giveFiles(onto, c.paths);
            });
            rt().open(w);
            std::vector<Drop> dropped;
            // A second recorder is bound so the user's drop of the same files can be compared with
            // the given one, field by field.
            w.bindDropTarget("pictureCanvas", [&](const Drop& d) { dropped.push_back(d); });
            driver->dropFiles(w, onto, c.paths);
            ASSERT_EQ(given.size(), 1u);
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_TRUE(given[0].files);
            EXPECT_EQ(given[0].text, c.text);
            EXPECT_EQ(given[0].files, dropped[0].files);
            EXPECT_EQ(given[0].text, dropped[0].text);
            EXPECT_EQ(visibleThen, std::vector<bool>{false});
            EXPECT_TRUE(w.visible());
        }
}

TEST_P(RuntimeConformance, AnEmptyNameIsGivenAsOneAndNoNamesGiveNothing)
{
    Window& w = openWindow(gallery());
    std::vector<Drop> given;
    w.bindDropTarget("pictureCanvas", [&](const Drop& d) { given.push_back(d); });
    // No paths give no drop at all, not an empty one.
    w.giveFiles("pictureCanvas", {});
    EXPECT_TRUE(given.empty());
    // One empty name is still one file: a file drop whose text is empty.
    w.giveFiles("pictureCanvas", {""});
    ASSERT_EQ(given.size(), 1u);
    EXPECT_TRUE(given[0].files);
    EXPECT_EQ(given[0].text, "");
    // Where nothing takes drops, nothing takes them either; an unknown role is an error.
    w.giveFiles("textBox", {"/pics/a.jpg"});
    // textBox has no target bound here, so the files reach no handler.
    EXPECT_EQ(given.size(), 1u);
    EXPECT_THROW(w.giveFiles("noSuchControl", {"/pics/a.jpg"}), std::logic_error);
}

TEST_P(RuntimeConformance, AFailureWithGivenFilesIsReportedAndTheWindowStillOpens)
{
    const Text outOfMemory = "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3"; // 内存不足
    Window& w = rt().createWindow(gallery());
    w.onCreated([&] {
        // This target throws during creation, that is, inside open.
        w.bindDropTarget("pictureCanvas", [](const Drop&) { throw std::bad_alloc(); });
        w.giveFiles("pictureCanvas", {"/pics/a.jpg"});
    });
    // The failure is reported in a message box, and a modal service with nothing scripted fails,
    // so its answer is scripted.
    driver->nextAnswer(Answer::Ok, 0);
    rt().open(w);
    const auto shown = driver->messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, HasSubstr(outOfMemory));
    // The report carries the window's own title.
    EXPECT_EQ(shown[0].title, encrypt);
    EXPECT_TRUE(w.visible());
    EXPECT_FALSE(driver->destroyed(w));
}

TEST_P(RuntimeConformance, MinimizingMovesTheWindowAndCentredRestoresIt)
{
    Window& w = openWindow(gallery());
    std::vector<PositionState> statesWhenMoved;
    w.onMoved([&] { statesWhenMoved.push_back(w.positionState()); });
    // The moved event raised by minimising must already see the state as Minimised.
    driver->minimise(w);
    EXPECT_EQ(w.positionState(), PositionState::Minimised);
    ASSERT_FALSE(statesWhenMoved.empty());
    EXPECT_EQ(statesWhenMoved.back(), PositionState::Minimised);

    w.setPositionState(PositionState::Centred);
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    const Size screen = driver->screen();
    // Centred sets Normal and puts the designed 710 x 479 outer size in the middle of the screen,
    // halving by integer division.
    EXPECT_EQ(driver->placeOnScreen(w),
              (Rect{(screen.width - 710) / 2, (screen.height - 479) / 2, 710, 479}));
    EXPECT_EQ(w.outerSize(), (Size{710, 479}));
}

// What a program that goes into the tray does: it hides its window as the window is
// minimised, from the moved event. Minimised by the user or by the program, the window
// stays hidden until the program shows it again.
TEST_P(RuntimeConformance, AWindowHiddenAsItIsMinimisedStaysHidden)
{
    Window& w = openWindow(gallery());
    int hidden = 0;
    w.onMoved([&] {
        // Checking visible as well makes it hide once for each minimising, even if moved is raised
        // again while the window is minimised.
        if (w.positionState() == PositionState::Minimised && w.visible()) {
            w.setVisible(false);
            ++hidden;
        }
    });
    const std::vector<std::pair<const char*, std::function<void()>>> minimisers = {
        {"the user", [&] { driver->minimise(w); }},
        {"the program", [&] { w.setPositionState(PositionState::Minimised); }},
    };
    for (const auto& [who, minimise] : minimisers) {
        SCOPED_TRACE(std::string("minimised by ") + who);
        const int before = hidden;
        minimise();
        EXPECT_EQ(hidden, before + 1);
        EXPECT_FALSE(w.visible());

        // setVisible comes first because a position state is set only while the window is visible.
        w.setVisible(true);
        w.setPositionState(PositionState::Centred);
        EXPECT_TRUE(w.visible());
        EXPECT_EQ(w.positionState(), PositionState::Normal);
    }
}

TEST_P(RuntimeConformance, MaximisingAndRestoringResizeTheWindow)
{
    Window& w = openWindow(gallery());
    std::vector<Size> sizes;
    w.onResized([&] { sizes.push_back(w.outerSize()); });
    // Maximising raises one resize, to a width above the designed 710. Restoring raises a second,
    // back to exactly 710 x 479.
    driver->maximise(w);
    EXPECT_EQ(w.positionState(), PositionState::Maximised);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GT(sizes[0].width, 710);
    driver->restore(w);
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], (Size{710, 479}));
}

TEST_P(RuntimeConformance, TheUserResizesASizableWindowOnly)
{
    Window& sizable = openWindow(gallery());
    int resized = 0;
    sizable.onResized([&] { ++resized; });
    driver->resizeTo(sizable, 800, 600);
    EXPECT_EQ(sizable.outerSize(), (Size{800, 600}));
    EXPECT_EQ(resized, 1);

    WindowSpec fixedSpec = gallery();
    // A second window with its own role, not resizable and with no maximise button. Neither the
    // user's resize nor maximise may change its 710 x 479 or its Normal state, and no resize event
    // may be raised.
    fixedSpec.role = "fixedWindow";
    fixedSpec.resizable = false;
    fixedSpec.maximizeButton = false;
    Window& fixed = openWindow(fixedSpec);
    int fixedResized = 0;
    fixed.onResized([&] { ++fixedResized; });
    driver->resizeTo(fixed, 800, 600);
    driver->maximise(fixed);
    EXPECT_EQ(fixed.outerSize(), (Size{710, 479}));
    EXPECT_EQ(fixed.positionState(), PositionState::Normal);
    EXPECT_EQ(fixedResized, 0);
}

TEST_P(RuntimeConformance, PositionStateIsSetOnlyWhileVisible)
{
    Window& w = openWindow(gallery());
    w.setVisible(false);
    // While hidden, the request is dropped and the state stays Normal.
    w.setPositionState(PositionState::Maximised);
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    w.setVisible(true);
    w.setPositionState(PositionState::Maximised);
    EXPECT_EQ(w.positionState(), PositionState::Maximised);
    // Back to Normal, the window returns to its designed outer size.
    w.setPositionState(PositionState::Normal);
    EXPECT_EQ(w.positionState(), PositionState::Normal);
    EXPECT_EQ(w.outerSize(), (Size{710, 479}));
}

TEST_P(RuntimeConformance, EveryActivationIsReported)
{
    Window& w = openWindow(gallery());
    int activations = 0;
    w.onActivated([&] { ++activations; });
    // A window that is already active still reports each new activation.
    driver->activate(w);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(driver->active(w));
    driver->activate(w);
    EXPECT_EQ(activations, 2);
}

TEST_P(RuntimeConformance, TrayIconCarriesItsTipAndEventsUntilRemoved)
{
    // Skipped, not failed, where the desktop offers no tray.
    if (!rt().trayAvailable())
        GTEST_SKIP() << "this backend has no system tray here";
    Window& w = openWindow(gallery());
    std::vector<TrayEvent> events;
    w.onTrayEvent([&](TrayEvent e) { events.push_back(e); });
    rt().setTrayIcon(w, w.icon(), "Veilpic");
    EXPECT_TRUE(driver->trayShown());
    EXPECT_EQ(driver->trayTip(), "Veilpic");
    driver->trayEvent(w, TrayEvent::LeftDoubleClick);
    driver->trayEvent(w, TrayEvent::RightUp);
    driver->trayEvent(w, TrayEvent::LeftClick);
    EXPECT_EQ(events,
              (std::vector<TrayEvent>{TrayEvent::LeftDoubleClick, TrayEvent::RightUp, TrayEvent::LeftClick}));

    rt().setTrayIcon(w, w.icon(), "second");
    EXPECT_EQ(driver->trayTip(), "second");
    // An empty icon removes the tray icon. Events driven after that reach no handler, so the count
    // stays 3.
    rt().setTrayIcon(w, Bytes(), Text());
    EXPECT_FALSE(driver->trayShown());
    driver->trayEvent(w, TrayEvent::LeftDoubleClick);
    EXPECT_EQ(events.size(), 3u);
}

TEST_P(RuntimeConformance, DestroyActsOnceTheRunningHandlerReturns)
{
    Window& w = openWindow(gallery());
    std::vector<std::string> order;
    w.onWillDestroy([&] { order.push_back("willDestroy"); });
    w.menuItem("exitMenuItem").onSelected([&] {
        // Inside a handler, destroy is deferred, so the next line still sees the window alive, and
        // the second destroy adds no second willDestroy.
        w.destroy();
        order.push_back(std::string("after destroy: ") + (driver->destroyed(w) ? "destroyed" : "alive"));
        w.destroy(); // asked twice, acts once
    });
    driver->selectMenu(w, "exitMenuItem");
    // willDestroy comes after the handler's own entry, and only once.
    EXPECT_EQ(order, (std::vector<std::string>{"after destroy: alive", "willDestroy"}));
    EXPECT_TRUE(driver->destroyed(w));
}

TEST_P(RuntimeConformance, DestroyOutsideAnyHandlerActsAtOnce)
{
    Window& w = openWindow(gallery());
    int willDestroy = 0;
    w.onWillDestroy([&] { ++willDestroy; });
    // No handler is running here, so destroy acts before it returns.
    w.destroy();
    EXPECT_EQ(willDestroy, 1);
    EXPECT_TRUE(driver->destroyed(w));
}

TEST_P(RuntimeConformance, TheCloseBoxDestroysTheWindow)
{
    Window& w = openWindow(gallery());
    int willDestroy = 0;
    w.onWillDestroy([&] { ++willDestroy; });
    // The driver's close box raises willDestroy once and destroys the window.
    driver->close(w);
    EXPECT_EQ(willDestroy, 1);
    EXPECT_TRUE(driver->destroyed(w));
}

struct FileCase {
    std::string name;
    std::optional<Text> chosen;
    std::optional<Text> result;
};

TEST_P(RuntimeConformance, FileDialogsAnswerWithTheChosenPathOrNothing)
{
    // An empty chosen name counts as no choice, just like a cancel.
    const std::vector<FileCase> cases = {
        {"a file chosen", "/pics/" + encrypt + ".jpg", "/pics/" + encrypt + ".jpg"},
        {"cancelled", std::nullopt, std::nullopt},
        {"an empty name", Text(), std::nullopt},
    };
    Window& w = openWindow(gallery());
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file is scripted before each dialog, since each case opens two.
        driver->nextFile(c.chosen);
        EXPECT_EQ(rt().openFileDialog(w, chooseFile, "*.jpg|*.jpg"), c.result);
        driver->nextFile(c.chosen);
        EXPECT_EQ(rt().saveFileDialog(w, "save", "*.txt|*.txt"), c.result);
    }
    const auto dialogs = driver->dialogs();
    // Three cases of two dialogs make six. Each record holds the kind, the title and the filter,
    // checked here for the first pair.
    ASSERT_EQ(dialogs.size(), 6u);
    EXPECT_EQ(dialogs[0], (OpenedDialog{DialogKind::OpenFile, chooseFile, "*.jpg|*.jpg"}));
    EXPECT_EQ(dialogs[1], (OpenedDialog{DialogKind::SaveFile, "save", "*.txt|*.txt"}));
}

TEST_P(RuntimeConformance, MessageBoxShowsItsTextAndTellsTheButtonPressed)
{
    Window& w = openWindow(gallery());
    driver->nextAnswer(Answer::Ok, 0);
    EXPECT_EQ(rt().messageBox(w, enterPassword, decryptData, Buttons::Ok), Answer::Ok);
    driver->nextAnswer(Answer::No, 0);
    EXPECT_EQ(rt().messageBox(w, "go on?", "question", Buttons::YesNo), Answer::No);
    driver->nextAnswer(Answer::Yes, 0);
    EXPECT_EQ(rt().messageBox(w, "go on?", "question", Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(driver->messages(), (std::vector<ShownMessage>{{enterPassword, decryptData, Buttons::Ok},
                                                             {"go on?", "question", Buttons::YesNo},
                                                             {"go on?", "question", Buttons::YesNo}}));
}

TEST_P(RuntimeConformance, PasswordDialogGivesTheTypedTextOrNothingOnCancel)
{
    Window& w = openWindow(gallery());
    driver->nextPassword("s3cret " + encrypt);
    EXPECT_EQ(rt().passwordDialog(w, enterPassword, decryptData), "s3cret " + encrypt);
    // OK with nothing typed gives an empty text, which differs from the nullopt of Cancel.
    driver->nextPassword(Text()); // OK with nothing typed
    EXPECT_EQ(rt().passwordDialog(w, enterPassword, decryptData), Text());
    driver->nextPassword(std::nullopt);
    EXPECT_EQ(rt().passwordDialog(w, enterPassword, decryptData), std::nullopt);
    const auto dialogs = driver->dialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    // The record lists the title before the prompt, though passwordDialog takes the prompt first.
    EXPECT_EQ(dialogs[0], (OpenedDialog{DialogKind::Password, decryptData, enterPassword}));
}

struct MissingCase {
    std::string name;
    std::function<void(Runtime&, Window&)> open;
    std::vector<std::string> mentions; // UTF-8, as people read the failure
};

TEST_P(RuntimeConformance, AModalServiceWithNothingScriptedFailsNamingIt)
{
    // The calls pass stored-code-page bytes while the expected mentions are spelled in UTF-8, so
    // the failure text is expected in UTF-8. Each failure must name the service's title and its
    // prompt or filter, or the modal window's role.
    const std::vector<MissingCase> cases = {
        {"message box",
         [](Runtime& rt, Window& w) { rt.messageBox(w, enterPassword, decryptData, Buttons::Ok); },
         {"解密数据", "请输入密码"}},
        {"open-file dialog",
         [](Runtime& rt, Window& w) { rt.openFileDialog(w, chooseFile, "*.jpg|*.jpg"); },
         {"选择文件", "*.jpg|*.jpg"}},
        {"save-file dialog",
         [](Runtime& rt, Window& w) { rt.saveFileDialog(w, "export", "*.txt|*.txt"); },
         {"export", "*.txt|*.txt"}},
        {"password dialog",
         [](Runtime& rt, Window& w) { rt.passwordDialog(w, enterPassword, decryptData); },
         {"解密数据", "请输入密码"}},
        {"modal window",
         [](Runtime& rt, Window& w) {
             // The bind function is left empty because only the failure matters here.
             rt.showModal(w, windowSpec("aboutWindow", "", {50, 50, 375, 254}), {});
         },
         {"aboutWindow"}},
    };
    Window& w = openWindow(gallery());
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // failureOf runs the call and gives back an optional failure text, which must be present.
        const auto failure = driver->failureOf([&] { c.open(rt(), w); });
        ASSERT_TRUE(failure.has_value());
        for (const std::string& mention : c.mentions)
            EXPECT_THAT(*failure, HasSubstr(mention));
    }
}

TEST_P(RuntimeConformance, AModalWindowRunsUntilClosedAndIsGoneAfterwards)
{
    Window& owner = openWindow(gallery());
    WindowSpec about = windowSpec("aboutWindow", "", {50, 50, 375, 254});
    ControlSpec label = controlSpec(ControlKind::Label, "aboutLabel", {64, 96, 240, 72});
    label.transparent = true;
    label.handCursor = true;
    label.text = "line one\r\nline two";
    about.controls.push_back(label);

    Window* modal = nullptr;
    bool willDestroy = false;
    // The modal script runs while the window is up. The window must be shown and built from its
    // table, and pressing the label fires the handler bound below.
    driver->nextModal([&](Window& w) {
        EXPECT_TRUE(w.visible());
        EXPECT_EQ(w.label("aboutLabel").caption(), "line one\r\nline two");
        driver->press(w, "aboutLabel");
    });
    // bind runs before the window shows, so these handlers are in place when the script presses
    // the label.
    rt().showModal(owner, about, [&](Window& w) {
        modal = &w;
        w.label("aboutLabel").onPressed([&] { rt().openUrl("http://example.org/"); });
        w.onWillDestroy([&] { willDestroy = true; });
    });
    ASSERT_NE(modal, nullptr);
    // The script never closes the window, yet willDestroy has run by the time showModal returns.
    EXPECT_TRUE(willDestroy);
    EXPECT_EQ(driver->urlsOpened(), std::vector<Text>{"http://example.org/"});
    const auto dialogs = driver->dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Modal);
    // The modal window's going does not take its owner with it.
    EXPECT_FALSE(driver->destroyed(owner));
}

// A table like the about window's: a label to press, and a button that closes it.
WindowSpec aboutLike()
{
    WindowSpec about = windowSpec("aboutWindow", "", {50, 50, 375, 254});
    about.controls.push_back(controlSpec(ControlKind::Label, "aboutLabel", {64, 96, 240, 72}));
    ControlSpec close = controlSpec(ControlKind::PictureButton, "closeButton", {300, 200, 60, 24});
    close.picture = veil::testing::tinyJpeg(60, 24);
    about.controls.push_back(close);
    return about;
}

TEST_P(RuntimeConformance, AModalWindowStandsOverTheMiddleOfItsOwner)
{
    Window& owner = openWindow(gallery()); // 710 x 479 at 50, 50
    ASSERT_EQ(driver->placeOnScreen(owner), (Rect{50, 50, 710, 479}));
    Rect placed;
    driver->nextModal([&](Window& about) { placed = driver->placeOnScreen(about); });
    rt().showModal(owner, aboutLike(), {});
    // Over the owner's middle: 50 + (710 - 375) / 2 = 217 and 50 + (479 - 254) / 2 = 162.
    EXPECT_EQ(placed, (Rect{50 + (710 - 375) / 2, 50 + (479 - 254) / 2, 375, 254}));
}

struct OutOfSightCase {
    std::string name;
    std::function<void(RuntimeDriver&, Window&)> hide;
};

TEST_P(RuntimeConformance, AModalWindowOverAnOwnerOutOfSightStandsAtItsTablesPlace)
{
    const std::vector<OutOfSightCase> cases = {
        {"hidden", [](RuntimeDriver&, Window& w) { w.setVisible(false); }},
        {"minimised", [](RuntimeDriver& d, Window& w) { d.minimise(w); }},
    };
    for (const OutOfSightCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes a driver made anew from the test parameter, so the owner starts visible
        // and unminimised.
        driver = GetParam().make();
        Window& owner = openWindow(gallery());
        c.hide(*driver, owner);
        // The owner must be out of sight before the modal window opens.
        ASSERT_FALSE(core(owner).shown());
        Rect placed;
        driver->nextModal([&](Window& about) {
            placed = driver->placeOnScreen(about);
            // Shown or not beside a minimised owner, it goes.
            about.destroy();
        });
        rt().showModal(owner, aboutLike(), {});
        // The table's own place, 50, 50, is used rather than the owner's middle.
        EXPECT_EQ(placed, (Rect{50, 50, 375, 254}));
    }
}

TEST_P(RuntimeConformance, TheClientAreaIsWhatTheFrameLeavesAtEverySize)
{
    Window& w = openWindow(gallery());
    const Size outer = w.outerSize();
    const Size client = w.clientSize();
    EXPECT_GT(client.width, 0);
    EXPECT_GT(client.height, 0);
    EXPECT_LT(client.width, outer.width);
    EXPECT_LT(client.height, outer.height);
    // The frame, the title bar and the menu bar keep their size when the window's changes.
    const Size frame{outer.width - client.width, outer.height - client.height};
    driver->resizeTo(w, 800, 600);
    ASSERT_EQ(w.outerSize(), (Size{800, 600}));
    // The frame's width and height, measured at the designed size, stay the same at 800 x 600.
    EXPECT_EQ(w.clientSize(), (Size{800 - frame.width, 600 - frame.height}));
    // Minimised, it keeps the client area it had.
    driver->minimise(w);
    EXPECT_EQ(w.clientSize(), (Size{800 - frame.width, 600 - frame.height}));
}

struct ModalCloseCase {
    std::string name;
    std::function<void(RuntimeDriver&, Window&)> close;
};

TEST_P(RuntimeConformance, AModalWindowOpenedByAHandlerClosesFromItsOwnLoop)
{
    const std::vector<ModalCloseCase> cases = {
        {"its close box", [](RuntimeDriver& d, Window& about) { d.close(about); }},
        {"its own control", [](RuntimeDriver& d, Window& about) { d.click(about, "closeButton"); }},
    };
    for (const ModalCloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        driver = GetParam().make();
        Window& main = openWindow(gallery());
        // Counted before the modal window opens, so the script can see it add one and the end can
        // see it gone again.
        const std::size_t windows = driver->windowCount();
        std::vector<std::string> order;
        main.menuItem("aboutMenuItem").onSelected([&] {
            rt().showModal(main, aboutLike(), [&](Window& about) {
                // The second case closes the window from its own button. Both cases end in destroy
                // inside the modal window's loop.
                about.pictureButton("closeButton").onClicked([&about] { about.destroy(); });
                about.onWillDestroy([&] { order.push_back("about closes"); });
            });
            order.push_back("about command returns");
        });
        driver->nextModal([&](Window& about) {
            EXPECT_EQ(driver->windowCount(), windows + 1);
            c.close(*driver, about);
            EXPECT_TRUE(driver->destroyed(about)) << "still open after the user closed it";
        });
        driver->selectMenu(main, "aboutMenuItem");
        // The modal window's willDestroy comes before showModal returns to the menu handler.
        EXPECT_EQ(order, (std::vector<std::string>{"about closes", "about command returns"}));
        EXPECT_EQ(driver->windowCount(), windows); // freed once closed
        EXPECT_FALSE(driver->destroyed(main));

        // The main window takes the user's requests again, its own close among them.
        int clicks = 0;
        main.pictureButton("saveButton").onClicked([&] { ++clicks; });
        driver->click(main, "saveButton");
        EXPECT_EQ(clicks, 1);
        // After the modal loop has ended, the main window's own close box still works.
        driver->close(main);
        EXPECT_TRUE(driver->destroyed(main));
    }
}

TEST_P(RuntimeConformance, AMainWindowAskedToGoFromInsideAModalWindowGoesWhenTheOpenerReturns)
{
    Window& main = openWindow(gallery());
    std::vector<std::string> order;
    main.onWillDestroy([&] { order.push_back("main closes"); });
    main.menuItem("aboutMenuItem").onSelected([&] {
        rt().showModal(main, aboutLike(), [&](Window& about) {
            about.pictureButton("closeButton").onClicked([&] {
                main.destroy(); // the opener still uses its window after the modal one
                about.destroy();
            });
        });
        order.push_back(std::string("opener returns, main ") + (driver->destroyed(main) ? "gone" : "there"));
    });
    driver->nextModal([&](Window& about) { driver->click(about, "closeButton"); });
    driver->selectMenu(main, "aboutMenuItem");
    // main.destroy waits until the menu handler returns, so the opener still finds its window, and
    // main closes last.
    EXPECT_EQ(order, (std::vector<std::string>{"opener returns, main there", "main closes"}));
    EXPECT_TRUE(driver->destroyed(main));
}

TEST_P(RuntimeConformance, AMainWindowAskedToGoWhileAModalWindowIsUpClosesItAndGoes)
{
    Window& main = openWindow(gallery());
    std::vector<std::string> order;
    main.onWillDestroy([&] { order.push_back("main closes"); });
    main.menuItem("exitMenuItem").onSelected([&] { main.destroy(); });
    main.menuItem("aboutMenuItem").onSelected([&] {
        rt().showModal(main, aboutLike(),
                       [&](Window& about) { about.onWillDestroy([&] { order.push_back("about closes"); }); });
        order.push_back("about command returns");
    });
    driver->nextModal([&](Window& about) {
        // The tray icon's menu still takes the user's choice while the about window is up.
        driver->selectMenu(main, "exitMenuItem");
        EXPECT_TRUE(driver->destroyed(about)) << "the about window stays up over a main window asked to go";
        EXPECT_FALSE(driver->destroyed(main)) << "the main window went while its handler still ran";
    });
    driver->selectMenu(main, "aboutMenuItem");
    // The about window closes first, then the menu handler returns, and only then does the main
    // window go.
    EXPECT_EQ(order, (std::vector<std::string>{"about closes", "about command returns", "main closes"}));
    EXPECT_TRUE(driver->destroyed(main));
    EXPECT_TRUE(driver->scriptConsumed());
}

TEST_P(RuntimeConformance, AMainWindowClosedWhileAMessageBoxIsUpGoesOnceTheBoxIsAnswered)
{
    Window& main = openWindow(gallery());
    Timer& timer = main.timer("noticeTimer");
    std::vector<std::string> order;
    main.onWillDestroy([&] { order.push_back("main closes"); });
    // The window manager's close request, while the box is up.
    timer.onTick([&] {
        // The timer is stopped first so it ticks only once; the close request then comes while the
        // box is up.
        timer.setPeriod(0);
        driver->close(main);
        order.push_back(std::string("closed, main ") + (driver->destroyed(main) ? "gone" : "there"));
    });
    main.pictureButton("saveButton").onClicked([&] {
        timer.setPeriod(100);
        rt().messageBox(main, "text", "title", Buttons::Ok);
        order.push_back("box answered");
    });
    // With 150 scripted for the box and a 100 ms period, one tick falls while the box is up.
    driver->nextAnswer(Answer::Ok, 150);
    driver->click(main, "saveButton");
    // The close while the box is up leaves main there. The box is then answered, and main goes
    // once the click handler returns.
    EXPECT_EQ(order, (std::vector<std::string>{"closed, main there", "box answered", "main closes"}));
    EXPECT_TRUE(driver->destroyed(main));
}

struct ThrowCase {
    std::string name;
    std::function<void()> fail;
    Text mentions; // what the message names
};

TEST_P(RuntimeConformance, AHandlerThatThrowsIsReportedOnceAndTheWindowGoesOn)
{
    const Text outOfMemory = "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3";              // 内存不足
    const Text systemFailed = "\xCF\xB5\xCD\xB3\xB3\xF6\xB4\xED";             // 系统出错
    const Text internal = "\xB3\xCC\xD0\xF2\xC4\xDA\xB2\xBF\xB3\xF6\xB4\xED"; // 程序内部出错
    // bad_alloc and length_error are both reported as out of memory, a system_error as a system
    // failure, and any other throw, even an int, as an internal error.
    const std::vector<ThrowCase> cases = {
        {"out of memory", [] { throw std::bad_alloc(); }, outOfMemory},
        {"a size too big to hold", [] { throw std::length_error("vector"); }, outOfMemory},
        {"a system call", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); },
         systemFailed},
        {"anything else", [] { throw 42; }, internal},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        driver = GetParam().make();
        Window& w = openWindow(gallery());
        // A picture and typed text are set first, to show that a handler which throws leaves the
        // window's state as it was.
        w.canvas("pictureCanvas").setPicture(veil::testing::tinyJpeg(8, 8));
        driver->type(w, "textBox", "typed text");
        int clicks = 0;
        w.pictureButton("saveButton").onClicked([&] {
            // Only the first click throws. The second shows the window still answers, with no
            // further message.
            if (++clicks == 1)
                c.fail();
        });
        // The report is a message box, so its answer is scripted.
        driver->nextAnswer(Answer::Ok, 0);
        driver->click(w, "saveButton");
        const auto shown = driver->messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0].text, HasSubstr(c.mentions));
        EXPECT_EQ(shown[0].title, encrypt); // the window's own title
        EXPECT_EQ(shown[0].buttons, Buttons::Ok);
        EXPECT_FALSE(driver->destroyed(w));
        EXPECT_EQ(w.editBox("textBox").text(), "typed text");
        EXPECT_EQ(w.canvas("pictureCanvas").pictureSize(), (Size{8, 8}));
        driver->click(w, "saveButton"); // the window still answers
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(driver->messages().size(), 1u);
    }
}

TEST_P(RuntimeConformance, AHandlerThatThrowsInsideAModalWindowLeavesItOpenToClose)
{
    Window& main = openWindow(gallery());
    main.menuItem("aboutMenuItem").onSelected([&] {
        rt().showModal(main, aboutLike(), [](Window& about) {
            // The throw comes from a handler inside the modal window.
            about.label("aboutLabel").onPressed([] { throw std::bad_alloc(); });
        });
    });
    driver->nextModal([&](Window& about) {
        driver->nextAnswer(Answer::Ok, 0);
        driver->press(about, "aboutLabel");
        // The throw is reported once, and the modal window stays up until the user closes it.
        EXPECT_EQ(driver->messages().size(), 1u);
        EXPECT_FALSE(driver->destroyed(about));
        driver->close(about);
        EXPECT_TRUE(driver->destroyed(about));
    });
    driver->selectMenu(main, "aboutMenuItem");
    EXPECT_FALSE(driver->destroyed(main));
}

TEST_P(RuntimeConformance, SoundsWaitCursorAndWebAddressesAreTakenAsGiven)
{
    // The s suffix makes a std::string of the full length; read as a C string, the embedded zero
    // bytes would end it early. The bytes are just the start of a WAV, and the runtime is expected
    // to pass them on as given.
    const Bytes clip = "RIFF\x24\0\0\0WAVEfmt "s;
    rt().playSound(clip);
    rt().playSound(clip); // clips may overlap
    rt().setWaitCursor(true);
    rt().openUrl("http://example.org/a");
    // Both plays are recorded, byte for byte and in order.
    EXPECT_EQ(driver->soundsPlayed(), (std::vector<Bytes>{clip, clip}));
    EXPECT_TRUE(driver->waitCursor());
    rt().setWaitCursor(false);
    EXPECT_FALSE(driver->waitCursor());
    EXPECT_EQ(driver->urlsOpened(), std::vector<Text>{"http://example.org/a"});
}

TEST_P(RuntimeConformance, ProgramDirectoryIsAnExistingFolderWithoutTrailingSeparator)
{
    const Text dir = rt().programDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_P(RuntimeConformance, StartProgramReportsWhetherTheProgramStarted)
{
    veil::testing::ScratchDir scratch;
    const auto program = scratch / platform::executableName("editor");
    // A program is written to the scratch folder so startProgram has a real file to start.
    veil::testing::writeQuittingProgram(program);
    EXPECT_TRUE(rt().startProgram(program.string()));
    // A missing file and a folder both give false.
    EXPECT_FALSE(rt().startProgram((scratch / "missing").string()));
    EXPECT_FALSE(rt().startProgram(scratch.path().string())); // a folder
}

} // namespace
} // namespace veil::platform::conformance
