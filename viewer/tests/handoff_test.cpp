// Handing a picture from the viewer to the editor: the viewer writes the hand-off file
// and starts the editor beside it; the editor, started in the same folder, opens the
// picture and deletes the file.
#include "viewer_harness.h"

#include "common/handoff.h"
#include "editor/editor.h"
#include "editor/texts.h"

namespace veil::viewer::test {
namespace {

class Handoff : public ViewerTest {
  protected:
    // The program folder is the user's own, as a scratch folder is whatever the umask.
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_EQ(veil::testing::letEveryoneWrite(dir.path(), false), std::nullopt);
    }
    std::string handoff() const { return path("st.tmp"); }
    // The editor's program, as the viewer finds it beside itself.
    void editorInstalled() const { write(platform::executableName("veilpic"), "#!/bin/sh\n"); }
    void edit() { w->click(role::editButton); }

    // The editor started in the same folder, on a runtime of its own, as a second
    // process would be: its current path afterwards, and the boxes it showed.
    struct EditorStart {
        std::string currentPath;
        std::vector<std::string> messages;
    };
    EditorStart startEditor(int boxesExpected = 0)
    {
        TestRuntime second;
        second.setProgramDirectory(folder());
        for (int i = 0; i < boxesExpected; ++i)
            second.nextAnswer(Answer::Ok);
        editor::Editor started(second.forProgram());
        started.open();
        EditorStart result{started.currentPath(), {}};
        for (const auto& m : second.messages())
            result.messages.push_back(m.text);
        return result;
    }
};

TEST_F(Handoff, WithoutAPictureOnlyTheDeniedSoundPlays)
{
    editorInstalled();
    edit();
    w->selectMenu(role::editMenuItem);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"denied", "denied"}));
    EXPECT_FALSE(fs::exists(handoff()));
    EXPECT_TRUE(runtime.forProgram().programsStarted.empty());
    EXPECT_TRUE(runtime.messages().empty());
}

TEST_F(Handoff, TheFileHoldsExactlyThePathAndTheEditorBesideIsStarted)
{
    editorInstalled();
    // Spaces and a Chinese name: the bytes go over unchanged, the start needs no shell.
    const std::string picture = plain("handed over", "my \xCD\xBC photo.jpg"); // 图
    load(picture);
    view(); // the hand-off works while the text is shown too
    forget();
    w->selectMenu(role::editMenuItem);
    EXPECT_EQ(read(handoff()), picture);
    EXPECT_EQ(runtime.forProgram().programsStarted,
              std::vector<std::string>{path(platform::executableName("veilpic"))});
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
    EXPECT_EQ(viewer->state(), ViewerState::Viewing);

    // The editor started there opens it and deletes the file.
    const EditorStart started = startEditor();
    EXPECT_EQ(started.currentPath, picture);
    EXPECT_TRUE(started.messages.empty());
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, AMissingEditorIsToldAndTheFileStaysForAnEditorStartedByHand)
{
    const std::string picture = sealed("s", "pw");
    load(picture);
    forget();
    runtime.nextAnswer(Answer::Ok);
    edit();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::EditorMissingText, texts::EditorMissingTitle)});
    EXPECT_EQ(sounds(), std::vector<std::string>{"denied"});
    EXPECT_EQ(read(handoff()), picture);

    EXPECT_EQ(startEditor().currentPath, picture);
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, AHandOffFileThatCannotBeWrittenStartsNothing)
{
    editorInstalled();
    load(bare());
    fs::create_directory(handoff()); // in the way
    forget();
    runtime.nextAnswer(Answer::Ok);
    edit();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::HandoffWriteText, texts::HandoffWriteTitle)});
    EXPECT_EQ(sounds(), std::vector<std::string>{"denied"});
    EXPECT_TRUE(runtime.forProgram().programsStarted.empty());
}

TEST_F(Handoff, TheHandOffFileIsNeverWrittenThroughALink)
{
    if (const auto reason = veil::testing::symlinksUnavailable())
        GTEST_SKIP() << *reason;
    editorInstalled();
    const std::string elsewhere = write("elsewhere.txt", "keep me");
    fs::create_symlink(veil::testing::fileOf(elsewhere), veil::testing::fileOf(handoff()));
    const std::string picture = bare();
    load(picture);
    edit();
    EXPECT_EQ(read(elsewhere), "keep me");
    EXPECT_FALSE(fs::is_symlink(handoff()));
    EXPECT_EQ(read(handoff()), picture);
}

TEST_F(Handoff, AnIconIsRefusedByTheEditorWhichStillDeletesTheFile)
{
    editorInstalled();
    load(write("x.ico", veil::testing::tinyIco(16, 16)));
    edit();
    const EditorStart started = startEditor(1);
    EXPECT_EQ(started.messages, std::vector<std::string>{str(editor::texts::UnsupportedTypeText)});
    EXPECT_EQ(started.currentPath, "");
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, AProgramFolderThatCannotBeWrittenUsesTheUsersOwnFolder)
{
    editorInstalled();
    const std::string picture = bare();
    load(picture);
    if (const auto reason = veil::testing::refuseNewFiles(dir.path(), true))
        GTEST_SKIP() << *reason;
    forget();
    edit();
    const std::string own =
        platform::joinPath(platform::joinPath(veil::testing::storedPathOf(userDir.path()), "veil"), "st.tmp");
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_FALSE(fs::exists(handoff()));
    EXPECT_EQ(read(own), picture);
    EXPECT_EQ(runtime.forProgram().programsStarted.size(), 1u);

    const EditorStart started = startEditor();
    veil::testing::refuseNewFiles(dir.path(), false);
    EXPECT_EQ(started.currentPath, picture);
    EXPECT_FALSE(fs::exists(own));
}

TEST_F(Handoff, TheEditorTakesTheProgramFoldersFileFirst)
{
    const std::string first = bare("first.jpg");
    const std::string second = bare("second.jpg");
    write("st.tmp", first);
    fs::create_directories(userDir.path() / "veil");
    veil::testing::writeFile(userDir.path() / "veil" / "st.tmp", second);
    EXPECT_EQ(startEditor().currentPath, first);
    EXPECT_FALSE(fs::exists(handoff()));
    EXPECT_EQ(startEditor().currentPath, second); // the next start takes the other
}

// A program folder that someone else may write to could have its hand-off file read or
// replaced by them: the viewer writes into the user's own folder instead, where the
// editor finds it.
struct SharedProgramFolder {
    const char* name;
    std::function<std::optional<std::string>(const fs::path& folder)> share;
    friend void PrintTo(const SharedProgramFolder& row, std::ostream* os) { *os << row.name; }
};

class HandoffSharedFolder : public Handoff, public ::testing::WithParamInterface<SharedProgramFolder> {};

TEST_P(HandoffSharedFolder, SendsTheHandOffToTheUsersOwnFolder)
{
    editorInstalled();
    const std::string picture = bare();
    load(picture);
    if (const auto reason = GetParam().share(dir.path()))
        GTEST_SKIP() << *reason;
    forget();
    edit();
    const fs::path own = userDir.path() / "veil" / "st.tmp";
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_FALSE(fs::exists(handoff()));
    EXPECT_EQ(veil::testing::readFile(own), picture);
    EXPECT_EQ(runtime.forProgram().programsStarted.size(), 1u);

    EXPECT_EQ(startEditor().currentPath, picture);
    EXPECT_FALSE(fs::exists(own));
}

INSTANTIATE_TEST_SUITE_P(
    Handoff, HandoffSharedFolder,
    ::testing::Values(SharedProgramFolder{"everyoneMayWrite",
                                          [](const fs::path& folder) {
                                              return veil::testing::letEveryoneWrite(folder, true);
                                          }},
                      SharedProgramFolder{"anotherUsers",
                                          [](const fs::path& folder) {
                                              return veil::testing::giveToAnotherUser(folder);
                                          }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace veil::viewer::test
