// The order in which the user meets the feedback of one command: a refusal's sound
// starts before its message box opens, a box opens while the window still shows what
// the command found (the box is modal, the controls change after it), and a save in
// place keeps the wait cursor up over its questions while a copy shows none.
#include "editor_harness.h"

#include <functional>

namespace veil::editor::test {
namespace {

// One log in order of the sounds started, the message boxes opened (with what the
// window showed at that moment) and the cursor changes.
class FeedbackOrder : public EditorTest {
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        RecordingRuntime& recorder = runtime.forProgram();
        recorder.soundName = [this](const std::string& clip) { return soundName(clip); };
        recorder.describe = [this] {
            return std::string(checkBox().checked() ? "ticked" : "unticked") + ", password \"" +
                   w->editBox(role::passwordBox).text() + "\"";
        };
    }

    platform::CheckBox& checkBox() { return w->checkBox(role::encryptCheck); }
    std::string file(std::string_view name, std::string_view bytes) { return write(name, bytes); }
    void start() { runtime.forProgram().log.clear(); }
    const std::vector<std::string>& log() { return runtime.log(); }
    static std::string box(std::string_view title, std::string_view shown)
    {
        return "box " + std::string(title) + " [" + std::string(shown) + "]";
    }
};

TEST_F(FeedbackOrder, NothingToExportSoundsBeforeItsBox)
{
    start();
    runtime.nextAnswer(Answer::Ok);
    w->click(role::exportButton);
    EXPECT_EQ(log(), (std::vector<std::string>{
                               "sound error", box(texts::ExportDataTitle, "unticked, password \"\"")}));
}

TEST_F(FeedbackOrder, AnEmptyPasswordSoundsBeforeItsBox)
{
    load(file("s.jpg", pictureBytes() + core::sealText("t", "pw")));
    w->click(role::encryptCheck);
    start();
    runtime.nextAnswer(Answer::Ok);
    w->click(role::unlockButton);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"sound error", box(texts::DecryptTitle, "ticked, password \"\"")}));
}

TEST_F(FeedbackOrder, AWrongPasswordIsEmptiedOnlyAfterItsBoxCloses)
{
    load(file("s.jpg", pictureBytes() + core::sealText("t", "pw")));
    w->click(role::encryptCheck);
    w->type(role::passwordBox, "wrong");
    start();
    runtime.nextAnswer(Answer::Ok);
    w->pressKey(role::passwordBox, platform::KeyEnter);
    EXPECT_EQ(log(), (std::vector<std::string>{
                               "sound error", box(texts::DecryptTitle, "ticked, password \"wrong\"")}));
    EXPECT_EQ(w->editBox(role::passwordBox).text(), "");
}

TEST_F(FeedbackOrder, TickingWithoutAPictureSoundsFirstAndUnticksAfterTheBox)
{
    start();
    runtime.nextAnswer(Answer::Ok);
    w->click(role::encryptCheck);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"sound error", box(texts::NoDataTitle, "ticked, password \"\"")}));
    EXPECT_FALSE(checkBox().checked());
}

TEST_F(FeedbackOrder, TheRefusalsWithoutASoundPlayNone)
{
    start();
    runtime.nextAnswer(Answer::Ok);
    w->dropFiles(role::pictureCanvas, {file("photo.JPG", pictureBytes())});
    runtime.nextAnswer(Answer::Ok);
    w->dropFiles(role::textBox, {file("notes.doc", "words")});
    EXPECT_EQ(log(),
              (std::vector<std::string>{box(texts::UnsupportedTypeTitle, "unticked, password \"\""),
                                        box(texts::FormatTitle, "unticked, password \"\"")}));
}

TEST_F(FeedbackOrder, ASaveInPlaceAsksUnderTheWaitCursor)
{
    const std::string picture = file("photo.jpg", pictureBytes());
    load(picture);
    w->click(role::encryptCheck);
    start();
    runtime.nextAnswer(Answer::No);
    runtime.nextAnswer(Answer::Ok);
    w->click(role::saveButton);
    EXPECT_EQ(log(), (std::vector<std::string>{
                               "wait cursor", box(texts::EmptyPasswordTitle, "ticked, password \"\""),
                               box(texts::SaveDataTitle, "ticked, password \"\""), "normal cursor"}));
    EXPECT_EQ(veil::testing::readFile(picture), pictureBytes());

    start();
    w->type(role::passwordBox, "pw");
    w->click(role::saveButton);
    // The outcome's sound comes while the wait cursor is still up.
    EXPECT_EQ(log(), (std::vector<std::string>{"wait cursor", "sound success", "normal cursor"}));
    EXPECT_FALSE(runtime.waitCursor());
}

TEST_F(FeedbackOrder, ASaveIntoACopyShowsNoWaitCursor)
{
    load(file("photo.jpg", pictureBytes()));
    w->click(role::encryptCheck);
    start();
    runtime.nextFile((dir / "copy.jpg").string());
    runtime.nextAnswer(Answer::No);
    runtime.nextAnswer(Answer::Ok);
    w->click(role::saveAsButton);
    runtime.nextFile((dir / "copy.jpg").string());
    runtime.nextAnswer(Answer::Yes);
    w->click(role::saveAsButton);
    EXPECT_EQ(log(), (std::vector<std::string>{box(texts::EmptyPasswordTitle, "ticked, password \"\""),
                                                     box(texts::SaveDataTitle, "ticked, password \"\""),
                                                     box(texts::EmptyPasswordTitle, "ticked, password \"\""),
                                                     "sound success"}));
    EXPECT_FALSE(checkBox().checked()); // reset after the write, not before the question
}

} // namespace
} // namespace veil::editor::test
