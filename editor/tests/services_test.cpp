// Notices, clearing, text colour, the activation hint, the tray icon, the about
// window and leaving the program.
#include "editor_harness.h"

#include <functional>

namespace veil::editor::test {
namespace {

using platform::PositionState;
using platform::TrayEvent;

// --- Notices -------------------------------------------------------------------------

struct NoticeCase {
    const char* name;
    friend void PrintTo(const NoticeCase& row, std::ostream* os) { *os << row.name; }
    // The action that ends in the notice, run on the fixture.
    std::function<void(EditorTest&)> act;
    // The caption the notice must show.
    std::string_view text;
    // How long the notice stays up, in milliseconds.
    int periodMs;
    // The only sound the action may play.
    const char* sound;
};

// There is one method per action, and each case's act casts the fixture back to Notices to call
// it.
class Notices : public EditorTest, public ::testing::WithParamInterface<NoticeCase> {
  public:
    void saveOk()
    {
        load(bare());
        saveInPlace();
    }
    // The picture is deleted after loading, so the save fails.
    void saveFails()
    {
        const std::string file = bare();
        load(file);
        fs::remove(file);
        saveInPlace();
    }
    void copyOk()
    {
        load(bare());
        saveCopy(path("copy.jpg"));
    }
    // The target folder does not exist, so the copy fails.
    void copyFails()
    {
        load(bare());
        saveCopy(path("missing-folder/copy.jpg"));
    }
    void exportOk()
    {
        typeText("t");
        // The file the export dialog returns is scripted before the click.
        runtime.nextFile(path("out.txt"));
        w->click(role::exportButton);
    }
    void exportFails()
    {
        typeText("t");
        runtime.nextFile(path("missing-folder/out.txt"));
        w->click(role::exportButton);
    }
    void unsealOk()
    {
        load(sealed("t", "pw"));
        unsealWith("pw");
    }
};

// Wraps a Notices method as a function of the base fixture so the table can hold it. The cast
// holds because every row runs in the Notices suite.
#define NOTICE_ACT(method) [](EditorTest& t) { static_cast<Notices&>(t).method(); }

// Unsealing has its own sound and a 1000 ms period; every other action uses 1500 ms.
const NoticeCase noticeCases[] = {
    {"SaveSucceeded", NOTICE_ACT(saveOk), texts::SaveSucceeded, 1500, "success"},
    {"SaveFailed", NOTICE_ACT(saveFails), texts::SaveFailed, 1500, "failure"},
    {"CopySucceeded", NOTICE_ACT(copyOk), texts::SaveSucceeded, 1500, "success"},
    {"CopyFailed", NOTICE_ACT(copyFails), texts::SaveFailed, 1500, "failure"},
    {"ExportSucceeded", NOTICE_ACT(exportOk), texts::ExportSucceeded, 1500, "success"},
    {"ExportFailed", NOTICE_ACT(exportFails), texts::ExportFailed, 1500, "failure"},
    {"UnsealSucceeded", NOTICE_ACT(unsealOk), texts::UnsealSucceeded, 1000, "unlock"},
};

TEST_P(Notices, ShowForTheirPeriodWithTheirSoundThenHide)
{
    const NoticeCase& c = GetParam();
    c.act(*this);
    EXPECT_EQ(sounds(), std::vector<std::string>{c.sound});
    EXPECT_TRUE(runtime.messages().empty());
    ASSERT_TRUE(noticeShown());
    EXPECT_EQ(notice(), c.text);
    EXPECT_EQ(w->timer(role::noticeTimer).period(), c.periodMs);

    // The notice is still shown 1 ms before its period ends and hidden exactly at the end: for
    // 1500 ms, visible at 1499 and gone at 1500.
    runtime.advance(c.periodMs - 1);
    EXPECT_TRUE(noticeShown());
    runtime.advance(1);
    EXPECT_FALSE(noticeShown());
    // A period of 0 means the timer stopped after firing once.
    EXPECT_EQ(w->timer(role::noticeTimer).period(), 0); // shown once, then stopped
    // Ten more periods show the notice does not come back.
    runtime.advance(10 * c.periodMs);
    EXPECT_FALSE(noticeShown());
}

INSTANTIATE_TEST_SUITE_P(Services, Notices, ::testing::ValuesIn(noticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Services = EditorTest;

TEST_F(Services, ASecondNoticeReplacesTheCaptionAndRestartsThePeriod)
{
    load(bare());
    saveInPlace();
    // This is 1000 ms into the save notice's 1500.
    runtime.advance(1000);
    ASSERT_TRUE(noticeShown());
    typeText("t");
    runtime.nextFile(path("missing-folder/out.txt"));
    // The export failure notice takes over the caption and starts its own 1500 ms period.
    w->click(role::exportButton);
    EXPECT_EQ(notice(), texts::ExportFailed);
    runtime.advance(1000); // 2000 ms after the first notice
    EXPECT_TRUE(noticeShown());
    // The first notice would end at 1500 ms, the second at 1000 + 1500 = 2500. At 2499 it is still
    // shown, and one more millisecond hides it.
    runtime.advance(499);
    EXPECT_TRUE(noticeShown());
    runtime.advance(1);
    EXPECT_FALSE(noticeShown());
}

TEST_F(Services, ANoticeHidesWhileAMessageBoxIsOpen)
{
    load(bare());
    saveInPlace();
    ASSERT_TRUE(noticeShown());
    // Ticking with no password makes the next save ask about the empty password.
    w->click(role::encryptCheck);
    // The question stays open for 1600 ms, longer than the notice's 1500.
    runtime.nextAnswer(Answer::No, 1600); // the user reads the question for 1.6 s
    runtime.nextAnswer(Answer::Ok);
    saveInPlace();
    EXPECT_FALSE(noticeShown());
    // Two boxes were shown: the empty-password question and the refusal after No.
    EXPECT_EQ(runtime.messages().size(), 2u);
}

// --- Clearing and colour -------------------------------------------------------------

TEST_F(Services, ClearingKeepsThePathTheColourAndTheButtons)
{
    const std::string file = plain("words");
    load(file);
    // A colour picked before clearing must survive the clear.
    w->pickColor(role::textColorPicker, {200, 10, 10});
    w->click(role::clearButton);
    EXPECT_EQ(sounds(), std::vector<std::string>{"clear"});
    EXPECT_EQ(editor->currentPath(), file);
    EXPECT_EQ(w->editBox(role::textBox).textColor(), (platform::Color{200, 10, 10}));
    EXPECT_TRUE(enabled(role::saveButton));
    EXPECT_EQ(text(), "");
    // Clearing empties and disables the text box but leaves the save button enabled.
    EXPECT_FALSE(enabled(role::textBox));
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("words")); // clearing writes nothing
}

TEST_F(Services, PickingAColourColoursTheTextAndNothingElse)
{
    typeText("coloured");
    // Each pick replaces the last, down to black.
    for (const platform::Color colour : {platform::Color{0, 128, 255}, platform::Color{0, 0, 0}}) {
        w->pickColor(role::textColorPicker, colour);
        EXPECT_EQ(w->editBox(role::textBox).textColor(), colour);
    }
    EXPECT_EQ(text(), "coloured");
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
}

// --- The activation hint ----------------------------------------------------------

TEST_F(Services, TheDropHintIsDrawnOnEachActivationWithoutAPicture)
{
    // Where the hint is drawn on the canvas and what it says.
    const DrawnText hint{134, 199, str(texts::DropHint)};
    const auto drawn = w->drawnTexts(role::pictureCanvas);
    ASSERT_FALSE(drawn.empty()); // opening activated the window
    EXPECT_EQ(drawn.back(), hint);

    // Drawn again at every activation, in the same place: it stays one hint.
    for (int i = 0; i < 20; ++i)
        w->activate();
    // Twenty activations still leave one drawn hint, so each draw replaces the last instead of
    // adding another.
    EXPECT_EQ(w->drawnTexts(role::pictureCanvas), std::vector<DrawnText>{hint});

    load(bare());
    w->activate();
    // Once a picture is loaded, activating draws no hint.
    EXPECT_TRUE(w->drawnTexts(role::pictureCanvas).empty()); // a picture covers the canvas

    w->click(role::clearButton);
    w->activate();
    ASSERT_FALSE(w->drawnTexts(role::pictureCanvas).empty());
    EXPECT_EQ(w->drawnTexts(role::pictureCanvas).back(), hint);
}

TEST_F(Services, TheDropHintIsDrawnAsSoonAsTheCanvasIsLeftEmpty)
{
    const DrawnText hint{134, 199, str(texts::DropHint)};
    load(bare());
    ASSERT_TRUE(w->drawnTexts(role::pictureCanvas).empty());
    w->click(role::clearButton);
    EXPECT_EQ(w->drawnTexts(role::pictureCanvas), std::vector<DrawnText>{hint}) << "cleared";

    load(bare());
    // These bytes carry a plain trailer but no picture, so the canvas stays empty and the hint is
    // drawn.
    drop(write("words.jpg", "just words" + core::buildPlainTrailer("inside")));
    ASSERT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    EXPECT_EQ(w->drawnTexts(role::pictureCanvas), std::vector<DrawnText>{hint})
        << "a file that shows no picture";
}

// --- Tray -------------------------------------------------------------------------------

TEST_F(Services, MinimisingHidesTheWindowIntoTheTray)
{
    VEIL_REQUIRE_TRAY();
    w->minimise();
    EXPECT_FALSE(w->visible());
    EXPECT_TRUE(runtime.trayShown());
    EXPECT_EQ(runtime.trayTip(), "Veilpic");
    EXPECT_EQ(runtime.trayIcon(), editor->assets().icon);

    w->trayEvent(TrayEvent::LeftClick); // does nothing
    EXPECT_FALSE(w->visible());

    w->trayEvent(TrayEvent::LeftDoubleClick);
    EXPECT_TRUE(w->visible());
    EXPECT_EQ(w->positionState(), PositionState::Normal);
    const platform::Rect place = w->placeOnScreen();
    // The window is restored centred on the screen, by its 710 by 479 outer size.
    EXPECT_EQ(place.left, (runtime.driver().screen().width - 710) / 2);
    EXPECT_EQ(place.top, (runtime.driver().screen().height - 479) / 2);
    EXPECT_TRUE(runtime.trayShown()); // stays until the next minimise or the end
}

TEST_F(Services, TheTrayMenuShowsTheWindowOrEndsTheProgram)
{
    VEIL_REQUIRE_TRAY();
    w->minimise();
    w->trayEvent(TrayEvent::RightUp);
    // Releasing the right button over the tray icon pops up the tray menu.
    EXPECT_EQ(w->poppedUpMenu(), std::optional<std::string>(str(role::trayMenu)));
    w->selectMenu(role::showWindowMenuItem);
    EXPECT_TRUE(w->visible());
    EXPECT_EQ(w->positionState(), PositionState::Normal);

    w->minimise();
    w->trayEvent(TrayEvent::RightUp);
    w->selectMenu(role::exitMenuItem);
    EXPECT_TRUE(w->destroyed());
    EXPECT_FALSE(runtime.trayShown()); // removed as the window goes
}

TEST_F(Services, WithoutATrayAMinimisedWindowStaysMinimised)
{
    // The tray is turned off, and the assertion checks that the runtime accepted this.
    ASSERT_TRUE(runtime.setTrayAvailable(false));
    w->minimise();
    // With no tray to hide into, minimising is an ordinary minimise and the window stays visible.
    EXPECT_EQ(w->positionState(), PositionState::Minimised);
    EXPECT_TRUE(w->visible());
    EXPECT_FALSE(runtime.trayShown());
}

TEST_F(Services, ClosingTheWindowRemovesTheTrayIcon)
{
    VEIL_REQUIRE_TRAY();
    w->minimise();
    w->trayEvent(TrayEvent::LeftDoubleClick);
    ASSERT_TRUE(runtime.trayShown());
    w->close();
    EXPECT_TRUE(w->destroyed());
    EXPECT_FALSE(runtime.trayShown());
}

// --- About window ------------------------------------------------------------------

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Splits on CR LF pairs. The rest after the last pair, even when empty, becomes one more line,
    // so "a\r\n" gives "a" and "".
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

TEST_F(Services, TheAboutWindowShowsOurFourLinesAndItsLabelOpensTheGuide)
{
    std::string seenCaption;
    platform::Rect seenPlace;
    std::string seenTitle;
    platform::Size seenSize;
    platform::Rect seenOnScreen;
    const std::size_t windows = runtime.windowCount();
    // The scripted callback runs while the about window is open as a modal and records what it
    // shows. Pressing the label happens inside it, before the window closes.
    runtime.nextModal([&](UserWindow& about) {
        seenTitle = about.title();
        seenSize = about.outerSize();
        seenOnScreen = about.placeOnScreen();
        seenCaption = about.label(role::aboutLabel).caption();
        seenPlace = about.control(role::aboutLabel).place();
        about.press(role::aboutLabel);
        EXPECT_FALSE(about.destroyed()); // pressing the label leaves it open
    });
    w->selectMenu(role::aboutMenuItem);

    EXPECT_TRUE(runtime.scriptConsumed());
    EXPECT_EQ(runtime.windowCount(), windows); // gone once closed
    EXPECT_EQ(seenTitle, "");
    EXPECT_EQ(seenSize, (platform::Size{375, 254}));
    // Over the middle of the main window (710 x 479 at 50, 50), not over its menu bar.
    EXPECT_EQ(seenOnScreen, (platform::Rect{217, 162, 375, 254}));
    EXPECT_EQ(seenPlace, (platform::Rect{64, 96, 240, 72}));
    const std::string address = platform::fileAddress(path("veil-guide.html"));
    // When the release date is empty, the fourth line shows the version instead.
    const std::string released = VEIL_TEST_RELEASE_DATE;
    if (!released.empty()) {
        // A date as yyyy-mm-dd.
        const std::string shape = "dddd-dd-dd";
        ASSERT_EQ(released.size(), shape.size()) << released;
        // Each d in the shape must be a digit in the date, and each other position a dash.
        for (std::size_t i = 0; i < shape.size(); ++i)
            EXPECT_TRUE(shape[i] == 'd' ? released[i] >= '0' && released[i] <= '9' : released[i] == '-')
                << released;
    }
    const std::vector<std::string> expected = {
        str(texts::AboutAuthor) + "Veil \xBF\xAA\xB7\xA2\xD7\xE9",              // Veil 开发组
        str(texts::AboutFeedback) + "\xBC\xFB\xD3\xC3\xBB\xA7\xD6\xB8\xC4\xCF", // 见用户指南
        str(texts::AboutBlog) + "veil-guide.html",                              // the address is the press's
        released.empty() ? str(texts::AboutVersion) + VEIL_TEST_VERSION
                         : str(texts::AboutReleased) + released,
    };
    // The caption is split on CR LF, so exactly four lines are expected, in this order.
    EXPECT_EQ(lines(seenCaption), expected);
    // Pressing the label opened the guide's file address exactly once.
    EXPECT_EQ(runtime.urlsOpened(), std::vector<std::string>{address});

    // Closed, it gives the main window back, which still closes.
    EXPECT_TRUE(w->visible());
    w->close();
    EXPECT_TRUE(w->destroyed());
}

} // namespace
} // namespace veil::editor::test
