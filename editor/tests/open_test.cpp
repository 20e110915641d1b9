// Opening a picture: by a drop on the picture area, by the menu, and by the hand-off
// file the viewer leaves in the program directory.
#include "editor_harness.h"

#include "common/handoff.h"

#include "platform/text/text.h"

namespace veil::editor::test {
namespace {

using Opening = EditorTest;

// --- Drops and their extension ---------------------------------------------------

struct ExtensionCase {
    // Serves both as the label PrintTo prints and, through the name generator at the
    // instantiation, as the suffix of each generated test name, so each row's name must be
    // distinct and usable in a test name.
    const char* name;
    friend void PrintTo(const ExtensionCase& row, std::ostream* os) { *os << row.name; }
    std::string fileName;
    bool accepted;
};

// Joins the editor fixture with a value parameter, so every row of the table runs the same drop
// check on a fresh editor.
class DroppedExtension : public EditorTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(DroppedExtension, OnlyJpgJpegAndBmpInLowerCaseAreLoaded)
{
    const ExtensionCase& c = GetParam();
    // A picture with its own text is loaded first, so a refused drop can be shown to leave the
    // earlier path, path pane and text untouched.
    const std::string before = plain("before");
    load(before);
    const std::string file = plain("dropped text", c.fileName);
    forget();
    // A refused drop raises a message box, so the runtime is given its answer before the drop; an
    // accepted drop raises none, and that branch checks that no message was recorded.
    if (!c.accepted)
        runtime.nextAnswer(Answer::Ok);

    drop(file);

    // On acceptance the current path, the path pane (pane 1) and the text box all follow the
    // dropped file.
    if (c.accepted) {
        EXPECT_TRUE(runtime.messages().empty());
        EXPECT_EQ(editor->currentPath(), file);
        EXPECT_EQ(pane(1), file);
        EXPECT_EQ(text(), "dropped text");
    } else {
        // Exactly one box is expected: the unsupported-type text under its title, and nothing
        // else.
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
        EXPECT_EQ(editor->currentPath(), before); // nothing else changes
        EXPECT_EQ(pane(1), before);
        EXPECT_EQ(text(), "before");
    }
    // Neither outcome plays a sound.
    EXPECT_TRUE(runtime.soundsPlayed().empty());
}

// The rows trace the rule: the extension is what follows the last dot, and it is compared case by
// case. "archive.tar.bmp" passes on "bmp", "photo.jpg.txt" fails on "txt", and "photo." fails with
// an empty extension.
INSTANTIATE_TEST_SUITE_P(
    Opening, DroppedExtension,
    ::testing::Values(
        ExtensionCase{"jpg", "photo.jpg", true}, ExtensionCase{"jpeg", "photo.jpeg", true},
        ExtensionCase{"bmp", "photo.bmp", true}, ExtensionCase{"lastDotCounts", "archive.tar.bmp", true},
        ExtensionCase{"noExtension", "photo", false}, ExtensionCase{"upperJPG", "photo.JPG", false},
        ExtensionCase{"mixedBmp", "photo.Bmp", false}, ExtensionCase{"jpegUpper", "photo.JPEG", false},
        ExtensionCase{"endsWithDot", "photo.", false}, ExtensionCase{"icon", "photo.ico", false},
        ExtensionCase{"gif", "photo.gif", false}, ExtensionCase{"jpgThenMore", "photo.jpg.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Opening, APathWithoutAnyDotIsRefused)
{
    // The scratch folder's name has no dot, so the whole path is the "extension".
    const std::string file = write("nodot", pictureBytes());
    // If the scratch path holds a dot anywhere, the last dot falls inside a folder name, and the
    // case would no longer test a path without a dot.
    if (file.find('.') != std::string::npos)
        GTEST_SKIP() << "the temporary folder's path holds a dot: " << file;
    runtime.nextAnswer(Answer::Ok);
    drop(file);
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
}

TEST_F(Opening, SeveralDroppedFilesAreRefusedAsOne)
{
    const std::string a = bare("a.jpg");
    const std::string b = bare("b.jpg");
    runtime.nextAnswer(Answer::Ok);
    // Both names carry an accepted extension, yet a drop of two files gets the same refusal as a
    // wrong type, and nothing is loaded.
    w->dropFiles(role::pictureCanvas, {a, b});
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    EXPECT_EQ(editor->currentPath(), "");
    EXPECT_EQ(pane(1), "");
}

TEST_F(Opening, ADropShowsThePictureItsSizeItsPathAndItsState)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string size;
    };
    // Each case pairs the picture bytes with the text the size pane must show. The last row shows
    // that an EXIF orientation of 6 swaps the reported width and height.
    const std::vector<Case> cases = {
        {"small.jpg", pictureBytes(),
         "24\xA1\xC1"
         "16"}, // 24×16
        {"wide.bmp", veil::testing::tinyBmp(7, 3),
         "7\xA1\xC1"
         "3"}, // 7×3
        {"tall.jpeg", veil::testing::tinyJpeg(9, 31),
         "9\xA1\xC1"
         "31"}, // 9×31
        {"held upright.jpg", veil::testing::withExifOrientation(veil::testing::tinyJpeg(40, 30), 6),
         "30\xA1\xC1"
         "40"}, // stored 40×30, shown 30×40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trailer is appended after the picture bytes. The canvas is expected to receive the
        // whole file, trailer included, not only the picture part.
        const std::string file = write(c.name, c.bytes + core::buildPlainTrailer("t"));
        load(file);
        EXPECT_EQ(w->canvas(role::pictureCanvas).picture(), c.bytes + core::buildPlainTrailer("t"));
        EXPECT_EQ(pane(0), c.size);
        EXPECT_EQ(pane(1), file);
        EXPECT_EQ(pane(2), texts::StateNotEncrypted);
        EXPECT_EQ(text(), "t");
    }
}

TEST_F(Opening, AChineseFileNameLoadsAndShowsItsStoredBytes)
{
    const std::string name = "\xCD\xBC\xC6\xAC.jpg"; // 图片.jpg
    // The file's own name, in UTF-8: the program holds the stored bytes.
    veil::testing::writeFile(dir.path() / veil::testing::pathOf("\xE5\x9B\xBE\xE7\x89\x87.jpg"),
                             pictureBytes() + core::buildPlainTrailer("\xC4\xE3\xBA\xC3")); // 你好
    // path() builds the full path from the stored-byte name. Loading it must reach the file
    // written under its UTF-8 name, so the conversion between the two forms has to round-trip.
    const std::string file = path(name);
    load(file);
    EXPECT_EQ(pane(1), file);
    EXPECT_EQ(text(), "\xC4\xE3\xBA\xC3");
}

TEST_F(Opening, AMissingFileShowsNoPictureAndCountsAsBare)
{
    const std::string missing = path("gone.jpg");
    // A missing file is not refused. It becomes the current path and is shown in the path pane,
    // the size pane reads a zero size, the state is not encrypted, and no message appears.
    drop(missing);
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    EXPECT_EQ(pane(0), "0\xA1\xC1"
                       "0"); // 0×0
    EXPECT_EQ(pane(1), missing);
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    EXPECT_EQ(editor->currentPath(), missing);
    EXPECT_TRUE(runtime.messages().empty());
}

TEST_F(Opening, AFileThatIsNoPictureIsClassifiedButCountsAsNoPicture)
{
    // The file has a ".jpg" name but no picture bytes. Its trailer is still found, and its text is
    // shown.
    const std::string file = write("notes.jpg", "just words" + core::buildPlainTrailer("inside"));
    drop(file);
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    EXPECT_EQ(pane(0), "0\xA1\xC1"
                       "0");
    EXPECT_EQ(text(), "inside");
    // No picture counts as loaded: saving does nothing at all.
    saveInPlace();
    EXPECT_EQ(read(file), "just words" + core::buildPlainTrailer("inside"));
    EXPECT_FALSE(noticeShown());
}

TEST_F(Opening, TheMenuTakesAnyNameAndLeavesSizeAndPathPanesAlone)
{
    const std::string first = bare("first.jpg");
    load(first);
    // The menu accepts an upper-case extension that a drop refuses (compare the "upperJPG" row).
    const std::string capitals = plain("menu text", "second.JPG");
    runtime.nextFile(capitals);
    w->selectMenu(role::addPictureMenuItem);

    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), capitals);
    EXPECT_EQ(w->canvas(role::pictureCanvas).picture(), read(capitals));
    EXPECT_EQ(text(), "menu text");
    // The size pane still holds what the drop of "first.jpg" set, because the menu path never
    // writes it.
    EXPECT_EQ(pane(0), "24\xA1\xC1"
                       "16");
    EXPECT_EQ(pane(1), first); // still the last drop's
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
}

TEST_F(Opening, FileDialogsOpenWhereTheLastPictureOpenedOrSavedWas)
{
    const platform::Text before = runtime.forProgram().dialogFolder();
    // A precondition: the starting dialog folder differs from the program directory.
    EXPECT_NE(before, runtime.forProgram().programDirectory());
    fs::create_directory(dir / "shelf");
    fs::create_directory(dir / "copies");
    fs::create_directory(dir / "menu");

    // A missing file still becomes the current path (see the missing-file test above), but it does
    // not move the dialog folder. Only a picture actually opened, or a copy saved, moves it.
    drop(path("missing.jpg")); // nothing opened: nothing changes
    EXPECT_EQ(runtime.forProgram().dialogFolder(), before);
    load(write("shelf/photo.jpg", pictureBytes()));
    EXPECT_EQ(runtime.forProgram().dialogFolder(), path("shelf"));
    saveCopy(path("copies/copy.jpg"));
    EXPECT_EQ(runtime.forProgram().dialogFolder(), path("copies"));
    runtime.nextFile(write("menu/other.jpg", pictureBytes()));
    w->selectMenu(role::addPictureMenuItem);
    EXPECT_EQ(runtime.forProgram().dialogFolder(), path("menu"));
}

TEST_F(Opening, TheMenuOpensASealedPictureLocked)
{
    // No drop comes before the menu here, so panes 0 and 1 stay empty even though a sealed picture
    // is opened.
    runtime.nextFile(sealed("s", "pw", "locked.jpg"));
    w->selectMenu(role::addPictureMenuItem);
    EXPECT_EQ(pane(2), texts::StateEncrypted);
    EXPECT_TRUE(visible(role::unlockButton));
    EXPECT_FALSE(enabled(role::textBox));
    EXPECT_EQ(pane(0), ""); // never set by the menu
    EXPECT_EQ(pane(1), "");
}

TEST_F(Opening, LoadingLeavesThePasswordRowAsItWas)
{
    // Ticking the password row for one picture and then loading another keeps the tick, the typed
    // password and the enabled password box.
    load(bare("a.jpg"));
    tickWithPassword("typed");
    load(plain("x", "b.jpg"));
    EXPECT_TRUE(checked());
    EXPECT_EQ(password(), "typed");
    EXPECT_TRUE(enabled(role::passwordBox));
}

TEST_F(Opening, ASecondDropReplacesThePathTheNextSaveGoesTo)
{
    const std::string a = bare("a.jpg");
    const std::string b = bare("b.jpg");
    load(a);
    load(b);
    EXPECT_EQ(editor->currentPath(), b);
    typeText("to b");
    saveInPlace();
    // The save goes to the second path only. The first file keeps its bare picture bytes with no
    // trailer added.
    EXPECT_EQ(read(b), pictureBytes() + core::buildPlainTrailer("to b"));
    EXPECT_EQ(read(a), pictureBytes());
}

TEST_F(Opening, AReadOnlyPictureShowsItsHiddenText)
{
    const std::string file = plain("read me");
    // The guard makes the file read-only for the test's duration. The save button stays enabled
    // even though the file cannot be written.
    ReadOnly guard(file);
    VEIL_REQUIRE_READ_ONLY(guard);
    load(file);
    EXPECT_EQ(text(), "read me");
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    EXPECT_TRUE(enabled(role::saveButton));
}

TEST_F(Opening, ADroppedTextOnThePictureAreaIsIgnored)
{
    // Text dropped on the picture area, even text that looks like a picture name, is neither
    // opened nor answered with a message.
    w->dropText(role::pictureCanvas, "photo.jpg");
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), "");
}

// --- The hand-off file -------------------------------------------------------------

class Handoff : public EditorTest {
  protected:
    // The editor starts in each case, after the hand-off file is laid. The program
    // folder is the user's own, as a scratch folder is whatever the umask.
    void SetUp() override
    {
        // The scratch folder becomes the program directory, so the hand-off file is read from
        // "st.tmp" in it.
        runtime.setProgramDirectory(folder());
        // Write access for others is taken away, because a program folder others may write to is
        // not searched at all (see HandoffSharedFolder); without this, the program-directory cases
        // would depend on the umask.
        ASSERT_EQ(veil::testing::letEveryoneWrite(dir.path(), false), std::nullopt);
    }
    std::string handoff() const { return path("st.tmp"); }
    // The second place searched: "st.tmp" under a "veil" folder in the user's own directory.
    fs::path ownHandoff() const { return userDir.path() / "veil" / "st.tmp"; }
    void layOwnHandoff(const std::string& picture) const
    {
        // The "veil" folder does not exist beforehand, so it is created before the file is
        // written.
        fs::create_directories(ownHandoff().parent_path());
        veil::testing::writeFile(ownHandoff(), picture);
    }
};

TEST_F(Handoff, FileNameIsInTheProgramDirectoryFirstThenTheUsersOwnFolder)
{
    // The order matters: the program directory's file is tried before the user's own.
    EXPECT_EQ(common::handoffReadPaths(runtime.forProgram()),
              (std::vector<std::string>{
                  platform::joinPath(folder(), "st.tmp"),
                  platform::joinPath(platform::joinPath(veil::testing::storedPathOf(userDir.path()), "veil"),
                                     "st.tmp")}));
}

TEST_F(Handoff, AValidPathIsLoadedAndTheFileDeleted)
{
    // A name with spaces is taken whole. After it is read, the hand-off file is deleted.
    const std::string file = plain("handed over", "with space in name.jpg");
    write("st.tmp", file);
    openEditor();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), file);
    EXPECT_EQ(pane(1), file);
    EXPECT_EQ(pane(0), "24\xA1\xC1"
                       "16");
    EXPECT_EQ(text(), "handed over");
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, ASealedPictureOpensLocked)
{
    write("st.tmp", sealed("locked", "pw"));
    openEditor();
    EXPECT_EQ(pane(2), texts::StateEncrypted);
    EXPECT_TRUE(visible(role::unlockButton));
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, TheTextEndsAtAZeroByte)
{
    const std::string file = bare();
    // The length argument is needed because a char literal would end at the embedded zero.
    // Everything after the zero, including ".ico", is ignored, so it cannot decide the extension.
    write("st.tmp", file + std::string("\0junk.ico", 9));
    openEditor();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), file);
    EXPECT_FALSE(fs::exists(handoff()));
}

struct RefusedHandoff {
    const char* name;
    friend void PrintTo(const RefusedHandoff& row, std::ostream* os) { *os << row.name; }
    // The content is built from the running fixture, because the picture paths lie in a scratch
    // folder known only once the test runs.
    std::function<std::string(EditorTest&)> content;
};

class HandoffRefused : public Handoff, public ::testing::WithParamInterface<RefusedHandoff> {
  public:
    // Public, so the row lambdas, which receive an EditorTest&, can cast it to HandoffRefused and
    // reach bare(). The cast holds because each test object of this suite is a HandoffRefused.
    std::string picture(std::string_view name) { return bare(name); }
};

TEST_P(HandoffRefused, ShowsTheUnsupportedTypeMessageAndDeletesTheFile)
{
    write("st.tmp", GetParam().content(*this));
    runtime.nextAnswer(Answer::Ok);
    openEditor();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    EXPECT_EQ(editor->currentPath(), "");
    EXPECT_EQ(pane(1), "");
    EXPECT_FALSE(fs::exists(handoff()));
}

// A trailing CR LF or LF is not stripped, so it becomes part of the extension and the path is
// refused. Capitals are refused as they are for a drop, and an empty file names no picture.
INSTANTIATE_TEST_SUITE_P(
    Handoff, HandoffRefused,
    ::testing::Values(
        RefusedHandoff{"iconPath",
                       [](EditorTest& t) { return static_cast<HandoffRefused&>(t).picture("x.ico"); }},
        RefusedHandoff{
            "endsWithLineBreak",
            [](EditorTest& t) { return static_cast<HandoffRefused&>(t).picture("a.jpg") + "\r\n"; }},
        RefusedHandoff{"endsWithNewline",
                       [](EditorTest& t) { return static_cast<HandoffRefused&>(t).picture("a.jpg") + "\n"; }},
        RefusedHandoff{"capitals",
                       [](EditorTest& t) { return static_cast<HandoffRefused&>(t).picture("A.JPG"); }},
        RefusedHandoff{"empty", [](EditorTest&) { return std::string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handoff, AMissingPictureLoadsNothingAndTheFileIsDeleted)
{
    const std::string gone = path("moved-away.jpg");
    // A path to a missing picture is taken as the current path, as a drop of a missing file is,
    // with no message.
    write("st.tmp", gone);
    openEditor();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    EXPECT_EQ(editor->currentPath(), gone);
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, WithoutTheFileTheEditorStartsWithNoPicture)
{
    openEditor();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), "");
    EXPECT_EQ(pane(1), "");
    // Without a hand-off, even the state pane stays empty. A missing picture named by a hand-off
    // sets it to not-encrypted instead.
    EXPECT_EQ(pane(2), "");
    EXPECT_FALSE(fs::exists(handoff()));
}

TEST_F(Handoff, ADirectoryInItsPlaceIsReadAsNothingAndRefused)
{
    fs::create_directory(handoff());
    runtime.nextAnswer(Answer::Ok);
    openEditor();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_EQ(editor->currentPath(), "");
}

TEST_F(Handoff, ARefusedPathIsNotTakenUpAgainOnTheNextStart)
{
    write("st.tmp", bare("x.ico"));
    runtime.nextAnswer(Answer::Ok);
    openEditor();
    ASSERT_EQ(runtime.messages().size(), 1u);
    // A second runtime and editor start on the same program folder. The first start deleted the
    // refused hand-off, so the second finds nothing and shows no message.
    TestRuntime second;
    second.setProgramDirectory(folder());
    Editor again(second.forProgram());
    again.open();
    EXPECT_TRUE(second.messages().empty());
    EXPECT_EQ(again.currentPath(), "");
}

// What no one but the user could have left is the only hand-off: anything else in its
// place names no picture, is refused as a path of the wrong type and is deleted.
struct ForeignHandoff {
    // Used for the printed label and, through the instantiation's generator, the test name.
    const char* name;
    // Lays it at `at` naming `picture`; nullopt, or why this system cannot.
    std::function<std::optional<std::string>(const fs::path& at, const std::string& picture)> lay;
    friend void PrintTo(const ForeignHandoff& row, std::ostream* os) { *os << row.name; }
};

class HandoffForeign : public Handoff, public ::testing::WithParamInterface<ForeignHandoff> {};

TEST_P(HandoffForeign, NamesNoPictureAndIsDeleted)
{
    const std::string picture = plain("not for you");
    const fs::path at = veil::testing::fileOf(handoff());
    // lay returns a reason when this system cannot build the case, and the test is skipped with
    // that reason.
    if (const auto reason = GetParam().lay(at, picture))
        GTEST_SKIP() << *reason;
    runtime.nextAnswer(Answer::Ok);
    openEditor();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_EQ(editor->currentPath(), "");
    EXPECT_TRUE(w->canvas(role::pictureCanvas).picture().empty());
    // symlink_status checks the link itself. A plain status would follow a leftover link to its
    // target file, which still exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
    // The picture the foreign file names is left untouched, not loaded, re-saved or deleted.
    EXPECT_EQ(read(picture), pictureBytes() + core::buildPlainTrailer("not for you"));
}

INSTANTIATE_TEST_SUITE_P(
    Handoff, HandoffForeign,
    ::testing::Values(
        ForeignHandoff{"aLinkToAFileNamingThePicture",
                       [](const fs::path& at, const std::string& picture) -> std::optional<std::string> {
                           if (auto reason = veil::testing::symlinksUnavailable())
                               return reason;
                           // The link points to a file whose content names the picture, so only
                           // the link, not the content, makes it foreign.
                           veil::testing::writeFile(at.parent_path() / "elsewhere.txt", picture);
                           fs::create_symlink(at.parent_path() / "elsewhere.txt", at);
                           return std::nullopt;
                       }},
        ForeignHandoff{"anotherUsersFile",
                       [](const fs::path& at, const std::string& picture) {
                           veil::testing::writeFile(at, picture);
                           // Returns a reason when ownership cannot be handed to another user
                           // here, and the row is skipped.
                           return veil::testing::giveToAnotherUser(at);
                       }},
        // The path, then a zero byte (where the text ends) and more than a path needs.
        ForeignHandoff{"longerThanAHandOff",
                       [](const fs::path& at, const std::string& picture) {
                           std::string content = picture + std::string(1, '\0');
                           // The padding makes the file exactly one byte over handoffMaxBytes,
                           // whatever the path's length. The path before the zero is valid on its
                           // own, so only the length causes the refusal.
                           content.resize(common::handoffMaxBytes + 1, 'x');
                           veil::testing::writeFile(at, content);
                           return std::optional<std::string>();
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handoff, AHandOffFileAsLongAsAllowedIsTaken)
{
    const std::string picture = plain("all of it");
    std::string content = picture + std::string(1, '\0');
    // The same layout padded to exactly handoffMaxBytes is accepted, which pins the limit: at
    // handoffMaxBytes the file is taken, at handoffMaxBytes + 1 it is refused.
    content.resize(common::handoffMaxBytes, 'x');
    write("st.tmp", content);
    openEditor();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), picture);
    EXPECT_FALSE(fs::exists(handoff()));
}

// A program folder someone else may write to could hold anyone's hand-off file: the
// editor does not look there, only in the user's own folder.
struct SharedProgramFolder {
    const char* name;
    std::function<std::optional<std::string>(const fs::path& folder)> share;
    friend void PrintTo(const SharedProgramFolder& row, std::ostream* os) { *os << row.name; }
};

class HandoffSharedFolder : public Handoff, public ::testing::WithParamInterface<SharedProgramFolder> {};

TEST_P(HandoffSharedFolder, IsNotLookedIn)
{
    const std::string planted = bare("planted.jpg");
    const std::string own = bare("own.jpg");
    // One hand-off is laid in the program directory and another in the user's own folder, both
    // before the program folder is shared.
    write("st.tmp", planted);
    layOwnHandoff(own);
    if (const auto reason = GetParam().share(dir.path()))
        GTEST_SKIP() << *reason;
    // Once the folder is shared, the program directory drops out of the search list, leaving only
    // the user's own file.
    EXPECT_EQ(common::handoffReadPaths(runtime.forProgram()),
              std::vector<std::string>{veil::testing::storedPathOf(ownHandoff())});
    openEditor();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(editor->currentPath(), own);
    EXPECT_FALSE(fs::exists(ownHandoff()));
    // The file in the shared folder is neither read nor deleted, and the user's own hand-off is
    // the one loaded.
    EXPECT_EQ(read(handoff()), planted); // neither taken nor deleted
}

INSTANTIATE_TEST_SUITE_P(
    Handoff, HandoffSharedFolder,
    ::testing::Values(SharedProgramFolder{"everyoneMayWrite",
                                          [](const fs::path& folder) {
                                              // Returns a reason, and the row is skipped, when
                                              // write access for everyone cannot be set here.
                                              return veil::testing::letEveryoneWrite(folder, true);
                                          }},
                      SharedProgramFolder{"anotherUsers",
                                          [](const fs::path& folder) {
                                              // Returns a reason, and the row is skipped, when the
                                              // folder cannot be given to another user here.
                                              return veil::testing::giveToAnotherUser(folder);
                                          }}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// On Windows, opening a path on another computer connects to it with the user's
// credentials, and a device name opens the device: such a path is refused before
// anything is opened.
class HandoffElsewhere : public Handoff, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandoffElsewhere, IsRefusedAndDeleted)
{
    // Each row is a network-share form, a device-namespace path or a reserved device name. The
    // editor refuses each one and deletes the hand-off file.
    write("st.tmp", GetParam());
    runtime.nextAnswer(Answer::Ok);
    openEditor();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle)});
    EXPECT_EQ(editor->currentPath(), "");
    EXPECT_FALSE(fs::exists(handoff()));
}

// The tests are named by index, because these strings contain characters a test name cannot hold.
INSTANTIATE_TEST_SUITE_P(Handoff, HandoffElsewhere,
                         ::testing::Values(R"(\\host\share\a.jpg)", "//host/share/a.jpg",
                                           R"(\\?\UNC\host\share\a.jpg)", R"(\\.\pipe\a.jpg)",
                                           R"(C:\pics\NUL.jpg)", "COM1.jpg"),
                         [](const auto& info) { return "path" + std::to_string(info.index); });
#endif

} // namespace
} // namespace veil::editor::test
