// Unsealing a sealed picture with its password, and the password row's check box.
#include "editor_harness.h"

namespace veil::editor::test {
namespace {

using Unsealing = EditorTest;

// One row for each way of submitting the password. The name becomes the test-name suffix through
// the lambda given to INSTANTIATE_TEST_SUITE_P.
struct Trigger {
    const char* name;
    // Lets gtest print a row by its name in failure messages instead of dumping the struct's
    // bytes.
    friend void PrintTo(const Trigger& row, std::ostream* os) { *os << row.name; }
    bool enter; // Enter in the password box instead of the unlock button
};

// Every TEST_P below runs twice, once per Trigger, so the unlock button and Enter must have the
// same effects.
class UnsealBy : public EditorTest, public ::testing::WithParamInterface<Trigger> {
  protected:
    // Submits the password in the way the current row picks; the tests arrange everything else
    // themselves.
    void unlock()
    {
        if (GetParam().enter)
            w->pressKey(role::passwordBox, platform::KeyEnter);
        else
            w->click(role::unlockButton);
    }
};

TEST_P(UnsealBy, TheRightPasswordShowsTheTextAndEntersUnsealed)
{
    load(sealed("the hidden text", "pass word"));
    tickWithPassword("pass word");
    // Comes between the setup and the submit, so the sound and notice checks below are about the
    // unlock alone.
    forget();
    unlock();

    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(sounds(), std::vector<std::string>{"unlock"});
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(notice(), texts::UnsealSucceeded);
    EXPECT_EQ(w->timer(role::noticeTimer).period(), 1000);
    EXPECT_EQ(text(), "the hidden text");
    EXPECT_TRUE(enabled(role::textBox));
    // On success the password row is emptied, unticked and disabled, as the Unsealed row of the
    // state table lists.
    EXPECT_EQ(password(), "");
    EXPECT_FALSE(enabled(role::passwordBox));
    EXPECT_FALSE(checked());
    EXPECT_FALSE(visible(role::unlockButton));
    EXPECT_EQ(caption(role::promptLabel), texts::PromptNormal);
    EXPECT_EQ(caption(role::passwordLabel), texts::PasswordLabelEncrypt);
    EXPECT_TRUE(enabled(role::saveButton));
    EXPECT_TRUE(enabled(role::saveAsButton));
    EXPECT_TRUE(enabled(role::exportButton));
    EXPECT_EQ(pane(2), texts::StateDecrypted);
}

TEST_P(UnsealBy, AWrongPasswordKeepsTheLockAndEmptiesTheBoxForAnotherTry)
{
    load(sealed("the hidden text", "pw"));
    // Each try differs from "pw" in exactly one way: the case, a trailing space, a prefix, or
    // extra bytes at the end.
    for (const std::string wrong : {"PW", "pw ", "p", "pw\xA1\xF1"}) {
        SCOPED_TRACE(wrong);
        // A refusal leaves the box ticked, so the click happens only on the first pass; clicking
        // on a later pass would untick it.
        if (!checked())
            w->click(role::encryptCheck);
        w->type(role::passwordBox, wrong);
        forget();
        // Each message box needs an answer scripted before the action that shows it.
        runtime.nextAnswer(Answer::Ok);
        unlock();
        EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::WrongPasswordText, texts::DecryptTitle)});
        EXPECT_EQ(password(), "");
        EXPECT_TRUE(enabled(role::passwordBox)); // still ticked
        EXPECT_TRUE(checked());
        EXPECT_EQ(text(), "");
        EXPECT_FALSE(enabled(role::textBox));
        EXPECT_TRUE(visible(role::unlockButton));
        EXPECT_EQ(pane(2), texts::StateEncrypted);
        EXPECT_FALSE(noticeShown());
    }
}

TEST_P(UnsealBy, AnEmptyPasswordIsRefusedBeforeAnyFileIsRead)
{
    const std::string file = sealed("t", "pw");
    load(file);
    // Ticks without typing anything, so the password box is empty when the unlock comes.
    w->click(role::encryptCheck);
    fs::remove(file); // would give a wrong-password refusal if the file were read
    forget();
    runtime.nextAnswer(Answer::Ok);
    unlock();
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::EnterPasswordText, texts::DecryptTitle)});
    EXPECT_TRUE(enabled(role::passwordBox));
    EXPECT_TRUE(visible(role::unlockButton));
}

INSTANTIATE_TEST_SUITE_P(Unsealing, UnsealBy,
                         ::testing::Values(Trigger{"UnlockButton", false}, Trigger{"Enter", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Enter on a picture with no sealed data still tries the password and answers with the
// wrong-password box, not with a different message.
TEST_F(Unsealing, EnterInABareOrPlainPictureRefusesThePassword)
{
    for (const std::string& file : {bare("b.jpg"), plain("words", "p.jpg")}) {
        SCOPED_TRACE(file);
        load(file);
        tickWithPassword("anything");
        forget();
        runtime.nextAnswer(Answer::Ok);
        w->pressKey(role::passwordBox, platform::KeyEnter);
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::WrongPasswordText, texts::DecryptTitle)});
        EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
        EXPECT_EQ(password(), "");
        EXPECT_TRUE(enabled(role::passwordBox));
        // Unticks so that the next file's tickWithPassword starts from an unticked box.
        w->click(role::encryptCheck); // untick for the next file
    }
}

TEST_F(Unsealing, OtherKeysDoNothing)
{
    load(sealed("t", "pw"));
    tickWithPassword("pw");
    // Neither key is Enter, so the typed password and the sealed state must stay as they are.
    w->pressKey(role::passwordBox, 10);
    w->pressKey(role::passwordBox, 'a');
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(password(), "pw");
    EXPECT_EQ(pane(2), texts::StateEncrypted);
}

TEST_F(Unsealing, EnterInADisabledPasswordBoxDoesNothing)
{
    load(sealed("t", "pw"));
    // Loading a sealed picture leaves the password box disabled until the row is ticked.
    ASSERT_FALSE(enabled(role::passwordBox));
    w->pressKey(role::passwordBox, platform::KeyEnter);
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
}

TEST_F(Unsealing, AWrongPasswordWithTheBoxUntickedDisablesThePasswordBox)
{
    // Clearing leaves the password box enabled and the check box unticked.
    load(sealed("t", "pw"));
    w->click(role::encryptCheck);
    w->click(role::clearButton);
    ASSERT_TRUE(enabled(role::passwordBox));
    ASSERT_FALSE(checked());
    w->type(role::passwordBox, "wrong");
    runtime.nextAnswer(Answer::Ok);
    w->pressKey(role::passwordBox, platform::KeyEnter);
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::WrongPasswordText, texts::DecryptTitle)});
    EXPECT_FALSE(enabled(role::passwordBox));
}

// Unsealing has to work on a file the program cannot write.
TEST_F(Unsealing, AReadOnlySealedPictureUnseals)
{
    const std::string file = sealed("read-only secret", "pw");
    ReadOnly guard(file);
    VEIL_REQUIRE_READ_ONLY(guard);
    load(file);
    EXPECT_EQ(pane(2), texts::StateEncrypted);
    unsealWith("pw");
    EXPECT_EQ(text(), "read-only secret");
    EXPECT_EQ(pane(2), texts::StateDecrypted);
}

TEST_F(Unsealing, TheNewestOfTwoSealedTrailersCounts)
{
    // The trailer sealed with "new" comes last in the file, and only its password opens the data.
    load(
        write("photo.jpg", pictureBytes() + core::sealText("older", "old") + core::sealText("newer", "new")));
    unsealWith("new");
    EXPECT_EQ(text(), "newer");
}

TEST_F(Unsealing, ASealedTextLongerThanOneReadOfTheFilesEndUnseals)
{
    // 300 × 1024 = 307200 characters, split into lines.
    const std::string longText = veil::testing::longTextInLines(300 * 1024, 'y');
    load(write("photo.jpg", pictureBytes() + core::sealText(longText, "pw")));
    unsealWith("pw");
    EXPECT_EQ(text(), longText);
}

TEST_F(Unsealing, ChineseTextAndPasswordRoundTrip)
{
    // The text and the password are both stored-code-page bytes, not UTF-8.
    const std::string chinese = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7"; // 你好，世界
    const std::string password = "\xC3\xDC\xC2\xEB";                        // 密码
    load(sealed(chinese, password));
    unsealWith(password);
    EXPECT_EQ(text(), chinese);
}

// --- The password row's check box ------------------------------------------------

TEST_F(Unsealing, TickingWithoutAPictureIsRefused)
{
    // Ticking with no picture loaded shows a box, and that box needs this scripted answer.
    runtime.nextAnswer(Answer::Ok);
    w->click(role::encryptCheck);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::AddDataFirstText, texts::NoDataTitle)});
    EXPECT_FALSE(checked());
    EXPECT_FALSE(enabled(role::passwordBox));
}

TEST_F(Unsealing, TickingEnablesThePasswordBoxAndUntickingEmptiesAndDisablesIt)
{
    load(bare());
    w->click(role::encryptCheck);
    EXPECT_TRUE(checked());
    EXPECT_TRUE(enabled(role::passwordBox));
    w->type(role::passwordBox, "typed");
    w->click(role::encryptCheck);
    EXPECT_FALSE(checked());
    EXPECT_EQ(password(), "");
    EXPECT_FALSE(enabled(role::passwordBox));
    EXPECT_TRUE(runtime.messages().empty());
}

// Clearing brings back the no-picture refusal, even though a picture had been loaded before.
TEST_F(Unsealing, AfterClearingTickingIsRefusedAgain)
{
    load(bare());
    w->click(role::clearButton);
    forget();
    runtime.nextAnswer(Answer::Ok);
    w->click(role::encryptCheck);
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::AddDataFirstText, texts::NoDataTitle)});
    EXPECT_FALSE(checked());
}

} // namespace
} // namespace veil::editor::test
