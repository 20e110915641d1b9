// The viewer's window, its states as a table, loading, viewing and unsealing, the
// layouts, the tray, the about window and leaving the program.
#include "layout_steps.h"
#include "viewer_harness.h"

#include "common/look.h"

#include <algorithm>
#include <array>
#include <functional>

namespace veil::viewer::test {
namespace {

using platform::PositionState;
using platform::TrayEvent;

// --- The window ---------------------------------------------------------------------

using Window = ViewerTest;

// These are the values given at creation. Pane 1 is 350 here, but once the layout handler runs at
// this same size it becomes 456 (see TheDesignSizeGivesTheDesignedPlaces).
TEST_F(Window, OpensAsItsTableSays)
{
    EXPECT_TRUE(w->visible());
    EXPECT_EQ(w->title(), "Veilpeek");
    EXPECT_EQ(w->outerSize(), (platform::Size{636, 556}));
    EXPECT_EQ(w->icon(), viewer->assets().icon);
    auto& bar = w->statusBar(role::statusBar);
    ASSERT_EQ(bar.paneCount(), 3);
    EXPECT_EQ(bar.paneWidth(0), 100);
    EXPECT_EQ(bar.paneWidth(1), 350);
    EXPECT_EQ(bar.paneWidth(2), 100);
    // The text box was given the picture's place at creation.
    EXPECT_EQ(place(role::textBox), place(role::pictureCanvas));
    EXPECT_FALSE(textShown());
    EXPECT_TRUE(w->menuItem(role::dataAloneMenuItem).checked());
    EXPECT_FALSE(w->menuItem(role::sideBySideMenuItem).checked());
    EXPECT_EQ(viewCaption(), "解密");
    EXPECT_EQ(viewer->state(), ViewerState::NoPicture);
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
}

TEST_F(Window, OpenTakesAnyNameFromItsDialogAndACancelDoesNothing)
{
    // A cancelled dialog (nullopt) comes first, then a dialog returning an empty name. Both must
    // leave the viewer in NoPicture with no sound.
    runtime.nextFile(std::nullopt);
    w->click(role::openButton);
    runtime.nextFile("");
    w->selectMenu(role::openMenuItem);
    const auto dialogs = runtime.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    for (const auto& d : dialogs) {
        EXPECT_EQ(d.title, "");
        // The filter is pairs of a shown name and a pattern, separated by bars. It lists only
        // lower-case jpg, bmp and ico.
        EXPECT_EQ(d.filterOrPrompt, "*.jpg|*.jpg|*.bmp|*.bmp|*.ico|*.ico");
    }
    EXPECT_EQ(viewer->state(), ViewerState::NoPicture);
    EXPECT_TRUE(runtime.soundsPlayed().empty());

    // The dialog applies no test to the name: a file in capitals loads.
    openByDialog(bare("SHOUT.JPG"));
    EXPECT_EQ(viewCaption(), "无数据");
    EXPECT_EQ(pane(1), path("SHOUT.JPG"));
}

// --- States as a table -----------------------------------------------------------------

struct StateRow {
    const char* name;
    friend void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }
    ViewerState state;
    std::function<void(ViewerTest&)> reach;
    const char* caption;
    bool textShown;
    std::string text;
    std::string_view dataState;
};

// The rows' reach lambdas get a ViewerTest& and cast it to States to call these helpers. That cast
// is only valid because every row runs on this fixture.
class States : public ViewerTest, public ::testing::WithParamInterface<StateRow> {
  public:
    void reachBare() { load(bare()); }
    void reachPlain() { load(plain("p")); }
    void reachSealed() { load(sealed("s", "pw")); }
    void reachViewing()
    {
        load(plain("hidden words"));
        view();
    }
};

// One row per ViewerState. NoPicture needs no reaching, and only Viewing shows the text box and
// its text.
const StateRow stateTable[] = {
    {"NoPicture", ViewerState::NoPicture, [](ViewerTest&) {}, "解密", false, "", ""},
    {"Bare", ViewerState::Bare, [](ViewerTest& t) { static_cast<States&>(t).reachBare(); }, "无数据", false,
     "", texts::StateNoData},
    {"PlainData", ViewerState::PlainData, [](ViewerTest& t) { static_cast<States&>(t).reachPlain(); }, "查看",
     false, "", texts::StateNotEncrypted},
    {"SealedLocked", ViewerState::SealedLocked, [](ViewerTest& t) { static_cast<States&>(t).reachSealed(); },
     "解密", false, "", texts::StateEncrypted},
    {"Viewing", ViewerState::Viewing, [](ViewerTest& t) { static_cast<States&>(t).reachViewing(); }, "返回",
     true, "hidden words", texts::StateNotEncrypted},
};

TEST_P(States, ShowWhatTheStateTableLists)
{
    const StateRow& row = GetParam();
    row.reach(*this);
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(viewer->state(), row.state);
    EXPECT_EQ(viewCaption(), row.caption);
    EXPECT_EQ(textShown(), row.textShown);
    EXPECT_EQ(text(), row.text);
    EXPECT_EQ(pane(2), row.dataState);
    // Every loaded state shows the picture's 24 by 16 size in pane 0 and the harness's default
    // photo.jpg path in pane 1. NoPicture leaves both blank.
    const bool loaded = row.state != ViewerState::NoPicture;
    EXPECT_EQ(pane(0), loaded ? "24\xA1\xC1"
                                "16"
                              : "");
    EXPECT_EQ(pane(1), loaded ? path("photo.jpg") : "");
    // Never disabled or hidden in any state.
    for (const auto role :
         {role::openButton, role::editButton, role::viewButton, role::exitButton, role::textColorPicker}) {
        EXPECT_TRUE(w->control(role).visible()) << role;
        EXPECT_TRUE(w->control(role).enabled()) << role;
    }
    // The program's own table, which its commands apply, says the same.
    common::Look look = stateLook(row.state, viewer->assets());
    EXPECT_EQ(common::differences(w->window(), role::statusBar, look), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ViewerStates, States, ::testing::ValuesIn(stateTable),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Loading ------------------------------------------------------------------------------

using Loading = ViewerTest;

TEST_F(Loading, ShowsThePictureItsSizePathAndKindAndPlaysTheLoadedSound)
{
    load(sealed("s", "pw"));
    // 24 by 16 is the size of the harness's pictureBytes picture.
    EXPECT_EQ(w->canvas(role::pictureCanvas).pictureSize(), (platform::Size{24, 16}));
    EXPECT_EQ(viewer->currentPath(), path("photo.jpg"));
    EXPECT_EQ(sounds(), std::vector<std::string>{"loaded"});
    // The next file dialog opens here; a file that shows no picture changes nothing.
    EXPECT_EQ(runtime.forProgram().dialogFolder(), folder());
    // The dropped path lies in a folder that does not exist. Since nothing could be shown, the
    // dialog folder must stay on the scratch folder.
    drop(platform::joinPath(path("elsewhere"), "gone.jpg"));
    EXPECT_EQ(runtime.forProgram().dialogFolder(), folder());
}

TEST_F(Loading, ADropTakesJpgJpegBmpAndIcoOnlyExactly)
{
    // Each accepted name ends in a lower-case extension. photo.final.jpeg shows that only the text
    // after the last dot counts.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"a.jpg", pictureBytes()},
        {"photo.final.jpeg", pictureBytes()},
        {"b.bmp", veil::testing::tinyBmp(4, 3)},
        {"c.ico", veil::testing::tinyIco(16, 16)},
    };
    for (const auto& [name, bytes] : accepted) {
        SCOPED_TRACE(name);
        // Clears what was recorded before, so the checks below see only this drop's messages and
        // sounds.
        forget();
        drop(write(name, bytes));
        EXPECT_TRUE(runtime.messages().empty());
        EXPECT_EQ(pane(1), path(name));
        EXPECT_EQ(sounds(), std::vector<std::string>{"loaded"});
    }
    // A wrong case of the extension, no dot, or another extension is refused, even though the
    // bytes are a valid picture.
    const std::vector<std::vector<std::string>> refused =
        {
            {write("a.JPG", pictureBytes())}, {write("b.Jpeg", pictureBytes())},
            {write("nodot", pictureBytes())}, {write("x.png", pictureBytes())},
            {path("a.jpg"), path("b.bmp")}, // two at once: the text ends in CR LF
        };
    for (const auto& files : refused) {
        SCOPED_TRACE(files.front());
        forget();
        // Answers the unsupported-type box that each of these drops raises.
        runtime.nextAnswer(Answer::Ok);
        w->dropFiles(role::pictureCanvas, files);
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
        EXPECT_EQ(sounds(), std::vector<std::string>{"warning"});
        // c.ico was the last accepted drop above, and no refusal replaces it.
        EXPECT_EQ(pane(1), path("c.ico")); // the last load stays
    }
}

TEST_F(Loading, ADroppedReadOnlyPictureShowsLikeAnyOther)
{
    const std::string picture = plain("read-only words");
    // Running as root defeats ordinary permissions, so the test skips when the helper cannot make
    // the file immutable.
    if (!veil::testing::setReadOnly(veil::testing::fileOf(picture), true))
        GTEST_SKIP() << "this file system cannot make a file immutable (chattr +i), so a read-only picture "
                        "cannot be made for root";
    load(picture);
    EXPECT_EQ(viewCaption(), "查看");
    view();
    EXPECT_EQ(text(), "read-only words");
    veil::testing::setReadOnly(veil::testing::fileOf(picture), false);
}

TEST_F(Loading, AFileThatCannotBeReadLoadsAsAnEmptyPictureThatCountsAsNotLoaded)
{
    // Nothing was written under this name, so the drop reads an absent file.
    drop(path("gone.jpg"));
    EXPECT_EQ(pane(0), "0\xA1\xC1"
                       "0");
    EXPECT_EQ(pane(1), path("gone.jpg"));
    EXPECT_EQ(pane(2), texts::StateNoData);
    EXPECT_EQ(viewCaption(), "无数据");
    EXPECT_EQ(viewer->currentPath(), path("gone.jpg"));
    forget();
    // Both view and edit are refused with the denied clip, because an empty picture counts as not
    // loaded.
    view();
    w->click(role::editButton);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"denied", "denied"}));
    // The refused edit must leave no st.tmp file behind in the scratch folder.
    EXPECT_FALSE(fs::exists(dir / "st.tmp"));
}

TEST_F(Loading, JustAMarkClassifiesButShowsNoPicture)
{
    // A file holding nothing but one of the marks is run for each mark in turn.
    for (const std::string& mark : {std::string(core::SealedMark), std::string(core::PlainMark)}) {
        SCOPED_TRACE(mark);
        drop(write("mark.jpg", mark));
        EXPECT_EQ(pane(2), mark == core::SealedMark ? texts::StateEncrypted : texts::StateNotEncrypted);
        forget();
        view();
        // The kind shows in pane 2, but viewing is denied. For the sealed mark no password is even
        // asked.
        EXPECT_EQ(sounds(), std::vector<std::string>{"denied"});
        EXPECT_TRUE(runtime.dialogs().empty());
    }
}

// A picture whose own pixels happen to end like a trailer, its opening among them,
// carries no text: a trailer only begins behind the picture's data.
TEST_F(Loading, PixelsThatLookLikeATrailerCarryNoText)
{
    for (const std::string& mark : {std::string(core::SealedMark), std::string(core::PlainMark)}) {
        SCOPED_TRACE(mark);
        std::string bmp = veil::testing::tinyBmp(32, 32);
        // Writes two bytes at offset 80, inside the bitmap's own data, and overwrites the last
        // four bytes with a mark. Everything stays within the picture, so no trailer follows it.
        bmp.replace(80, 2, mark == core::SealedMark ? "%Q" : "\xA1\xF1");
        bmp.replace(bmp.size() - 4, 4, mark == core::SealedMark ? "&*?*" : mark);
        load(write("marked.bmp", bmp));
        EXPECT_EQ(pane(2), texts::StateNoData);
        EXPECT_EQ(viewCaption(), "无数据");
        forget();
        view();
        // A picture with no data answers view with warning. An empty picture answers with denied
        // (as in JustAMarkClassifiesButShowsNoPicture).
        EXPECT_EQ(sounds(), std::vector<std::string>{"warning"});
        EXPECT_TRUE(runtime.dialogs().empty());
    }
}

TEST_F(Loading, IsRefusedWhileTheTextIsShown)
{
    // Beside the picture, so that the picture can still be dropped on (laid over it, the
    // text box takes the drop, and it has no drop target).
    w->selectMenu(role::sideBySideMenuItem);
    // The text is now shown beside the picture, leaving the canvas free to take the drop below.
    load(plain("shown"));
    view();
    const std::string other = bare("other.jpg");
    forget();
    runtime.nextAnswer(Answer::Ok);
    // The drop, the open button and the open menu each get their own answered box. All three are
    // refused in the same way.
    drop(other);
    runtime.nextAnswer(Answer::Ok);
    w->click(role::openButton); // refused before its dialog opens
    runtime.nextAnswer(Answer::Ok);
    w->selectMenu(role::openMenuItem);
    const Shown viewing = box(texts::ViewingText, texts::ViewingTitle);
    // One viewing box and one warning per attempt, no file dialog, and the current path and state
    // unchanged.
    EXPECT_EQ(shown(), (std::vector<Shown>{viewing, viewing, viewing}));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"warning", "warning", "warning"}));
    EXPECT_TRUE(runtime.dialogs().empty());
    EXPECT_EQ(viewer->currentPath(), path("photo.jpg"));
    EXPECT_EQ(viewer->state(), ViewerState::Viewing);
}

TEST_F(Loading, AKindFoundAtLoadStaysUntilTheNextLoad)
{
    const std::string picture = bare();
    load(picture);
    // Rewrites the loaded file with a plain trailer, but the kind found at load still says no
    // data.
    write("photo.jpg", pictureBytes() + core::buildPlainTrailer("later"));
    EXPECT_EQ(viewCaption(), "无数据");
    forget();
    view();
    // Still answered as a picture with no data, because the kind is not read again until the next
    // load.
    EXPECT_EQ(sounds(), std::vector<std::string>{"warning"});
    EXPECT_TRUE(runtime.messages().empty());
    // Loading the same path again reads the trailer that is now there.
    load(picture);
    EXPECT_EQ(viewCaption(), "查看");
}

// --- Viewing ------------------------------------------------------------------------------

using Viewing = ViewerTest;

TEST_F(Viewing, APlainTextIsShownAtOnceAndBackHidesIt)
{
    // Multi-line text with non-ASCII bytes must come back byte for byte, CR LF included.
    load(plain("line one\r\n\xC4\xE3\xBA\xC3")); // 你好
    forget();
    view();
    EXPECT_TRUE(runtime.dialogs().empty()); // no password asked
    EXPECT_TRUE(textShown());
    EXPECT_EQ(text(), "line one\r\n\xC4\xE3\xBA\xC3");
    EXPECT_EQ(viewCaption(), "返回");
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    view();
    EXPECT_FALSE(textShown());
    // Going back hides the text box and also empties it.
    EXPECT_EQ(text(), "");
    EXPECT_EQ(viewCaption(), "查看");
    EXPECT_EQ(sounds(), (std::vector<std::string>{"success", "back"}));
}

TEST_F(Viewing, ASealedTextAsksForThePasswordEveryTime)
{
    load(sealed("secret \xC4\xE3\xBA\xC3", "pw"));
    forget();
    // Even a right password goes through the password dialog, whose kind, title and prompt are
    // checked.
    viewWith("pw");
    ASSERT_EQ(runtime.dialogs().size(), 1u);
    EXPECT_EQ(runtime.dialogs()[0].kind, platform::conformance::DialogKind::Password);
    EXPECT_EQ(runtime.dialogs()[0].title, texts::DecryptTitle);
    EXPECT_EQ(runtime.dialogs()[0].filterOrPrompt, texts::EnterPasswordText);
    EXPECT_EQ(text(), "secret \xC4\xE3\xBA\xC3");
    EXPECT_EQ(viewCaption(), "返回");
    EXPECT_EQ(pane(2), texts::StateEncrypted); // the word of the load stays
    view();
    EXPECT_EQ(viewCaption(), "解密");
    // After going back, viewing again opens a second dialog. No password is remembered.
    viewWith("pw"); // asked anew
    EXPECT_EQ(runtime.dialogs().size(), 2u);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"unlock", "back", "unlock"}));
}

TEST_F(Viewing, AWrongOrEmptyPasswordGivesTheNoticeForItsPeriod)
{
    load(sealed("secret", "pw"));
    // typed is a std::string built from each literal. The empty password is refused in the same
    // way as a wrong one.
    for (const std::string typed : {"wrong", ""}) {
        SCOPED_TRACE(typed);
        forget();
        viewWith(typed);
        EXPECT_TRUE(noticeShown());
        EXPECT_EQ(notice(), texts::WrongPassword);
        // At W/2 - 50, H/2 of the window's outer size, inside the picture.
        EXPECT_EQ(place(role::noticeLabel).left, 636 / 2 - 50);
        EXPECT_EQ(place(role::noticeLabel).top, 556 / 2);
        EXPECT_EQ(sounds(), std::vector<std::string>{"denied"});
        EXPECT_EQ(viewer->state(), ViewerState::SealedLocked);
        EXPECT_FALSE(textShown());
        // The notice lasts exactly 1500 units of runtime time: it is still shown after 1499 and
        // gone after one more.
        runtime.advance(1499);
        EXPECT_TRUE(noticeShown());
        runtime.advance(1);
        EXPECT_FALSE(noticeShown());
        // After it expires the notice timer is left with period 0.
        EXPECT_EQ(w->timer(role::noticeTimer).period(), 0);
    }
}

TEST_F(Viewing, ARightPasswordWhileTheNoticeShowsLeavesItToTheTimer)
{
    load(sealed("secret", "pw"));
    viewWith("wrong");
    // 1000 units in, the notice is still within its 1500.
    runtime.advance(1000);
    viewWith("pw");
    EXPECT_EQ(text(), "secret");
    // The right password shows the text but does not hide the notice early. Only its timer does,
    // within the next 1500.
    EXPECT_TRUE(noticeShown());
    runtime.advance(1500);
    EXPECT_FALSE(noticeShown());
}

TEST_F(Viewing, CancellingThePasswordChangesNothing)
{
    load(sealed("secret", "pw"));
    forget();
    viewWith(std::nullopt);
    // A cancelled dialog plays no clip, shows no notice and keeps the sealed state.
    EXPECT_TRUE(runtime.soundsPlayed().empty());
    EXPECT_FALSE(noticeShown());
    EXPECT_EQ(viewer->state(), ViewerState::SealedLocked);
}

TEST_F(Viewing, ActsOnTheFileAsItIsNow)
{
    // Lost its trailer since the load.
    load(plain("was here"));
    // Removes the trailer behind the viewer's back. The plain kind found at load remains.
    write("photo.jpg", pictureBytes());
    forget();
    runtime.nextAnswer(Answer::Ok);
    view();
    // The file as it is now has no text, so viewing says it is not sealed under the decrypt title,
    // and the state stays PlainData.
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::NotSealedText, texts::DecryptTitle)});
    EXPECT_EQ(viewer->state(), ViewerState::PlainData);

    // Sealed since the load: the password is asked.
    write("photo.jpg", pictureBytes() + core::sealText("now sealed", "pw"));
    viewWith("pw");
    EXPECT_EQ(text(), "now sealed");
    view();
    // Plain again: shown at once, and back follows the kind of the load.
    write("photo.jpg", pictureBytes() + core::buildPlainTrailer("plain again"));
    view();
    EXPECT_EQ(text(), "plain again");
    view();
    EXPECT_EQ(viewCaption(), "查看");
}

TEST_F(Viewing, ATextBehindABigPictureIsFoundFromTheEnd)
{
    // A picture much bigger than one read of its end, with a long text behind it.
    const std::string longText = veil::testing::longTextInLines(300 * 1024, 'x');
    // Two megabytes of filler after the picture push the trailer far from the picture's data, so
    // it must be found by reading from the end of the file.
    const std::string big = pictureBytes() + std::string(2 * 1024 * 1024, '\x55');
    write("big.jpg", big + core::buildPlainTrailer("short"));
    load(path("big.jpg"));
    view();
    EXPECT_EQ(text(), "short");
    view();
    write("big.jpg", big + core::buildPlainTrailer(longText));
    view();
    // A 300 KiB text behind the same big picture must also come back whole, plain here and sealed
    // below.
    EXPECT_EQ(text(), longText);
    view();
    write("big.jpg", big + core::sealText(longText, "pw"));
    viewWith("pw");
    EXPECT_EQ(text(), longText);
}

TEST_F(Viewing, ThePickedColourColoursTextsShownLater)
{
    // The colour is picked before anything is loaded, yet it applies to a text shown later.
    w->pickColor(role::textColorPicker, {200, 30, 40});
    load(plain("red"));
    view();
    EXPECT_EQ(w->editBox(role::textBox).textColor(), (platform::Color{200, 30, 40}));
}

// --- Layout -----------------------------------------------------------------------------

using Layout = ViewerTest;

// Resizes the window away and back to the design size, so the layout handler runs there.
void atDesignSize(UserWindow& w, TestRuntime& runtime)
{
    // Resizes to 700 by 600 first, so that the return to the design size is a real change.
    runtime.driver().resizeTo(w.window(), 700, 600);
    runtime.driver().resizeTo(w.window(), 636, 556);
}

TEST_F(Layout, TheDesignSizeGivesTheDesignedPlaces)
{
    atDesignSize(*w, runtime);
    // At 636 by 556 the canvas is 616 by 426, which is the outer width minus 20 and the outer
    // height minus 130.
    EXPECT_EQ(place(role::pictureCanvas), (platform::Rect{0, 0, 616, 426}));
    EXPECT_EQ(place(role::textBox), (platform::Rect{0, 0, 619, 428}));
    // The four buttons stand 104 apart on one row at top 435.
    const int lefts[] = {139, 243, 347, 451};
    const std::string_view buttons[] = {role::openButton, role::editButton, role::viewButton,
                                        role::exitButton};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(place(buttons[i]).left, lefts[i]) << buttons[i];
        EXPECT_EQ(place(buttons[i]).top, 435) << buttons[i];
    }
    EXPECT_EQ(place(role::textColorPicker).left, 578);
    EXPECT_EQ(place(role::textColorPicker).top, 438);
    // W - 6, where the frame leaves that much (a thicker sizing border leaves less).
    EXPECT_EQ(place(role::statusBar).width, std::min(630, w->clientSize().width));
    // 456 here against 350 at creation shows that the layout handler sets pane 1 itself.
    EXPECT_EQ(w->statusBar(role::statusBar).paneWidth(1), 456);
}

// Resized and switched step by step, on every backend: each control stands where the
// formula puts it, ended at the client area's edge where it would reach past it, and
// the status bar's panes end at the bar's edge.
TEST_F(Layout, EachControlTakesTheFormulasPlaceEndedAtTheClientAreasEdge)
{
    // layoutSteps resizes and switches layouts in turn. After each step every formula place is
    // checked against the client area it finds.
    for (const LayoutStep& step : layoutSteps) {
        SCOPED_TRACE(step.name);
        takeStep(*w, runtime, step);
        ASSERT_EQ(w->outerSize(), step.outer);
        const platform::Size client = w->clientSize();
        for (const FormulaPlace& c : formulaPlaces(step)) {
            SCOPED_TRACE(c.role);
            // endedAtEdge cuts a formula place short where it would run past the client area. At
            // the design size nothing may be cut.
            EXPECT_EQ(place(c.role), endedAtEdge(c.formula, client));
            if (step.designSize) {
                EXPECT_EQ(place(c.role), c.formula) << "cut at the design size";
            }
        }
        // The bar is as wide as the row says, unless the client area is narrower. paneWidthsShown
        // then gives the panes that fit that bar.
        const int bar = std::min(step.row.barWidth, client.width);
        EXPECT_EQ(place(role::statusBar).width, bar);
        const std::array<int, 3> panes = paneWidthsShown(step.row, bar);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w->statusBar(role::statusBar).paneWidth(i), panes[std::size_t(i)]) << "pane " << i;
    }
}

TEST_F(Layout, TheTwoLayoutsSwitchAndTheCheckedOneDoesNothing)
{
    atDesignSize(*w, runtime);
    w->selectMenu(role::sideBySideMenuItem);
    // Side by side at the design size gives the canvas 616 - 200 = 416 and puts the 200-wide text
    // box right after it.
    EXPECT_EQ(place(role::pictureCanvas).width, 416);
    EXPECT_EQ(place(role::textBox).left, 416);
    EXPECT_EQ(place(role::textBox).width, 200);
    EXPECT_TRUE(w->menuItem(role::sideBySideMenuItem).checked());
    EXPECT_FALSE(w->menuItem(role::dataAloneMenuItem).checked());
    // Selecting the checked layout again must leave every place as it was.
    w->selectMenu(role::sideBySideMenuItem);
    EXPECT_EQ(place(role::pictureCanvas).width, 416);

    w->selectMenu(role::dataAloneMenuItem);
    EXPECT_EQ(place(role::pictureCanvas).width, 616);
    EXPECT_EQ(place(role::textBox).left, 0);
    EXPECT_EQ(place(role::textBox).width, 616);
    EXPECT_TRUE(w->menuItem(role::dataAloneMenuItem).checked());
    EXPECT_FALSE(w->menuItem(role::sideBySideMenuItem).checked());
    w->selectMenu(role::dataAloneMenuItem);
    EXPECT_EQ(place(role::pictureCanvas).width, 616);
}

TEST_F(Layout, ASqueezedPictureSplitsTheWindowInHalvesOnTheNextChange)
{
    w->selectMenu(role::sideBySideMenuItem);
    runtime.driver().resizeTo(w->window(), 380, 556);
    // The canvas was wider than 200 before this change, so the rule is W - 200: 380 - 200 = 180.
    EXPECT_EQ(place(role::pictureCanvas).width, 180); // W - 200
    runtime.driver().resizeTo(w->window(), 381, 556);
    // The canvas was 180, which is 200 or less, so this change halves the window: 381 / 2 = 190.
    EXPECT_EQ(place(role::pictureCanvas).width, 190); // W / 2, truncated
    EXPECT_EQ(place(role::textBox).left, 190);
    // W - 190, ended at the client area's edge.
    EXPECT_EQ(place(role::textBox).width, std::min(191, w->clientSize().width - 190));
    runtime.driver().resizeTo(w->window(), 800, 556);
    // The canvas was 190 before this change, so it halves again: 800 / 2 = 400.
    EXPECT_EQ(place(role::pictureCanvas).width, 400); // still 200 or less before: halves
    runtime.driver().resizeTo(w->window(), 801, 556);
    // The canvas was 400, over 200, so the rule returns to W - 200: 801 - 200 = 601.
    EXPECT_EQ(place(role::pictureCanvas).width, 601); // W - 200 again
}

TEST_F(Layout, MaximisingAndRestoringLayOutBothTimes)
{
    runtime.driver().maximise(w->window());
    const platform::Size big = w->outerSize();
    // Maximising runs the layout with the same minus 20 and minus 130 rule. Restoring brings back
    // the design values.
    EXPECT_EQ(place(role::pictureCanvas).width, big.width - 20);
    EXPECT_EQ(place(role::pictureCanvas).height, big.height - 130);
    runtime.driver().restore(w->window());
    EXPECT_EQ(place(role::pictureCanvas).width, 616);
    EXPECT_EQ(place(role::pictureCanvas).height, 426);
}

// --- Tray, about, leaving -------------------------------------------------------------

using Services = ViewerTest;

TEST_F(Services, MinimisingHidesTheWindowIntoTheTrayAndItComesBack)
{
    // Skips where the runtime has no tray.
    VEIL_REQUIRE_TRAY();
    w->minimise();
    EXPECT_FALSE(w->visible());
    EXPECT_TRUE(runtime.trayShown());
    EXPECT_EQ(runtime.trayTip(), "Veilpeek");
    EXPECT_EQ(runtime.trayIcon(), viewer->assets().icon);
    // A single left click leaves the window hidden. A right button release pops up the tray menu,
    // and only a double click brings the window back.
    w->trayEvent(TrayEvent::LeftClick);
    EXPECT_FALSE(w->visible());
    w->trayEvent(TrayEvent::RightUp);
    EXPECT_EQ(w->poppedUpMenu(), std::optional<std::string>(str(role::trayMenu)));
    w->trayEvent(TrayEvent::LeftDoubleClick);
    EXPECT_TRUE(w->visible());
    EXPECT_EQ(w->positionState(), PositionState::Normal);
    const platform::Rect at = w->placeOnScreen();
    // The window comes back centred horizontally on the screen.
    EXPECT_EQ(at.left, (runtime.driver().screen().width - 636) / 2);
    w->minimise();
    // Choosing exit from the tray menu destroys the window and also removes the tray icon.
    w->selectMenu(role::exitMenuItem);
    EXPECT_TRUE(w->destroyed());
    EXPECT_FALSE(runtime.trayShown());
}

TEST_F(Services, WithoutATrayAMinimisedWindowStaysMinimised)
{
    // With no tray available, minimising keeps the window visible in the minimised state.
    ASSERT_TRUE(runtime.setTrayAvailable(false));
    w->minimise();
    EXPECT_EQ(w->positionState(), PositionState::Minimised);
    EXPECT_TRUE(w->visible());
    EXPECT_FALSE(runtime.trayShown());
}

TEST_F(Services, TheAboutWindowIsTheEditorsAndClosesAgain)
{
    std::string caption;
    // The script runs when the modal about window opens. It records the caption, checks the size
    // and place, and presses the label.
    runtime.nextModal([&](UserWindow& about) {
        caption = about.label(role::aboutLabel).caption();
        EXPECT_EQ(about.outerSize(), (platform::Size{375, 254}));
        // Over the middle of the main window (636 x 556 at 50, 50).
        EXPECT_EQ(about.placeOnScreen(), (platform::Rect{180, 201, 375, 254}));
        about.press(role::aboutLabel);
    });
    w->selectMenu(role::aboutMenuItem);
    EXPECT_EQ(caption, common::aboutCaption());
    // Pressing the label opens the guide beside the program as a file address. scriptConsumed
    // confirms that the script actually ran.
    EXPECT_EQ(runtime.urlsOpened(), std::vector<std::string>{platform::fileAddress(path("veil-guide.html"))});
    EXPECT_TRUE(runtime.scriptConsumed());
    w->close();
    EXPECT_TRUE(w->destroyed());
}

TEST_F(Services, TheExitButtonEndsTheProgramInEveryState)
{
    // The state with the text shown is reached first, so even there the exit button ends the
    // program.
    load(plain("shown"));
    view();
    w->click(role::exitButton);
    EXPECT_TRUE(w->destroyed());
}

} // namespace
} // namespace veil::viewer::test
