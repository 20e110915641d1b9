// Importing a text into the text box (menu, dropped file, dropped text) and exporting
// the text box's text into a text file.
#include "editor_harness.h"

#include "platform/tests/faulty_disk.h"

#include <cerrno>
#include <functional>
#include <utility>

namespace veil::editor::test {
namespace {

using Importing = EditorTest;
using Exporting = EditorTest;

// An import replaces the whole text box, not the selection, and brings neither a message nor a
// sound.
TEST_F(Importing, TheMenuReplacesTheWholeTextWithTheFilesBytes)
{
    // A CR LF and bytes of 80 and above go in; the text box must hold them unchanged, with no
    // line-end or character conversion.
    const std::string notes = write("notes.txt", "line one\r\n\xC4\xE3\xBA\xC3"); // 你好
    typeText("old text");
    runtime.nextFile(notes);
    w->selectMenu(role::importTextMenuItem);
    EXPECT_EQ(text(), "line one\r\n\xC4\xE3\xBA\xC3");
    EXPECT_TRUE(runtime.messages().empty());
}

// An import does not depend on a picture or on the text box's state.
TEST_F(Importing, WorksInEveryStateEvenWithTheTextBoxDisabled)
{
    // A sealed picture leaves the text box disabled, which the import must not undo.
    load(sealed("s", "pw"));
    ASSERT_FALSE(enabled(role::textBox));
    runtime.nextFile(write("notes.txt", "imported"));
    w->selectMenu(role::importTextMenuItem);
    EXPECT_EQ(text(), "imported");
    EXPECT_FALSE(enabled(role::textBox));
}

// An import only reads the file, so a file that no program may write still comes in.
TEST_F(Importing, AReadOnlyTextFileImports)
{
    const std::string notes = write("notes.txt", "read-only notes");
    ReadOnly guard(notes);
    // Skips rather than fails where the file system cannot make the file unwritable, since the
    // test would then prove nothing.
    VEIL_REQUIRE_READ_ONLY(guard);
    runtime.nextFile(notes);
    w->selectMenu(role::importTextMenuItem);
    EXPECT_EQ(text(), "read-only notes");
}

// A path with no file behind it empties the text box instead of keeping the old text, and the user
// gets neither a box nor a sound.
TEST_F(Importing, AFileThatCannotBeReadEmptiesTheTextBoxSilently)
{
    typeText("old text");
    runtime.nextFile(path("missing.txt"));
    w->selectMenu(role::importTextMenuItem);
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
}

// Where a text file's text ends.
struct ContentCase {
    const char* name;
    // Lets gtest print a failing row by its name instead of its raw bytes.
    friend void PrintTo(const ContentCase& row, std::ostream* os) { *os << row.name; }
    std::string bytes;
    std::string text;
};

// Each row runs on a fresh editor through the import menu.
class TextFileContent : public EditorTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(TextFileContent, EndsAtTheFirstZeroOrUnpaired1A)
{
    const ContentCase& c = GetParam();
    runtime.nextFile(write("notes.txt", c.bytes));
    w->selectMenu(role::importTextMenuItem);
    EXPECT_EQ(text(), c.text);
}

// For LeadByteThenZero, 81 is followed by zero, so the index moves by one and stops on the zero,
// keeping a and 81; for LeadByteAtTheEnd, C4 has no byte after it and is kept alone; the lambda
// names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Importing, TextFileContent,
    ::testing::Values(ContentCase{"Whole", "abc", "abc"}, ContentCase{"Empty", "", ""},
                      ContentCase{"ZeroEnds", std::string("ab\0cd", 5), "ab"},
                      ContentCase{"ControlZEnds",
                                  "ab\x1A"
                                  "cd",
                                  "ab"},
                      // 0x1A as the second byte of a two-byte character is part of it.
                      ContentCase{"ControlZAfterLeadByte",
                                  "\x81\x1A"
                                  "cd\x1A"
                                  "ef",
                                  "\x81\x1A"
                                  "cd"},
                      // A lead byte followed by zero is a byte of its own; the zero ends.
                      ContentCase{"LeadByteThenZero", std::string("a\x81\0b", 4), "a\x81"},
                      ContentCase{"LeadByteAtTheEnd", "ab\xC4", "ab\xC4"},
                      ContentCase{"UnpairedAfterPairs",
                                  "\xC4\xE3\xBA\xC3\x1A"
                                  "x",
                                  "\xC4\xE3\xBA\xC3"},
                      // UTF-16 text ends at its first zero byte.
                      ContentCase{"Utf16",
                                  std::string("\xFF\xFE"
                                              "a\0b\0",
                                              6),
                                  "\xFF\xFE"
                                  "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// A dropped file goes through the same end-of-text rule as the menu, so the text stops before the
// 1A.
TEST_F(Importing, ADroppedTxtFileIsImported)
{
    const std::string notes = write("notes.txt", "dropped notes\x1A"
                                                 "after");
    w->dropFiles(role::textBox, {notes});
    EXPECT_EQ(text(), "dropped notes");
    EXPECT_TRUE(runtime.messages().empty());
}

// Every drop the text box does not take gets the same format box and leaves the old text as it
// was.
TEST_F(Importing, OtherDroppedFilesAreRefused)
{
    const std::string upper = write("notes.TXT", "upper");
    const std::string picture = bare();
    const std::string a = write("a.txt", "a");
    const std::string b = write("b.txt", "b");
    // An upper-case TXT is refused because the extension must match exactly; a picture, two text
    // files at once and a name without an extension are refused too.
    const std::vector<std::vector<std::string>> drops = {{upper}, {picture}, {a, b}, {path("noext")}};
    typeText("kept");
    for (const auto& files : drops) {
        SCOPED_TRACE(files.front());
        forget();
        runtime.nextAnswer(Answer::Ok);
        w->dropFiles(role::textBox, files);
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::OnlyTxtText, texts::FormatTitle)});
        // The format box is the only feedback here, unlike the error sound other refusals play.
        EXPECT_TRUE(runtime.soundsPlayed().empty()); // this refusal has no sound
        EXPECT_EQ(text(), "kept");
    }
}

// A dropped text is taken as it stands, with no file behind it.
TEST_F(Importing, ADroppedTextReplacesTheText)
{
    typeText("old");
    w->dropText(role::textBox, "\xC4\xE3\xBA\xC3 dropped"); // 你好
    EXPECT_EQ(text(), "\xC4\xE3\xBA\xC3 dropped");
    // The eleven bytes hold a zero after "up to", and the text box keeps only the bytes before it.
    w->dropText(role::textBox, std::string("up to\0 here", 11));
    EXPECT_EQ(text(), "up to");
}

// Being disabled blocks typing only: dropped text and dropped files still reach the text box.
TEST_F(Importing, DropsReachTheTextBoxWhileItIsDisabled)
{
    const std::string notes = write("notes.txt", "from a file");
    const std::string picture = bare("other.jpg");
    const std::vector<std::pair<const char*, std::function<void()>>> disabledBy = {
        {"a sealed picture", [&] { load(sealed("s", "pw")); }},
        {"clearing", [&] { w->click(role::clearButton); }},
    };
    // The cases run in turn on one editor, so the second starts with the text the first left
    // behind.
    for (const auto& [state, reach] : disabledBy) {
        SCOPED_TRACE(state);
        reach();
        ASSERT_FALSE(enabled(role::textBox));
        forget();
        w->dropText(role::textBox, "dropped");
        EXPECT_EQ(text(), "dropped");
        w->dropFiles(role::textBox, {notes});
        EXPECT_EQ(text(), "from a file");
        runtime.nextAnswer(Answer::Ok);
        w->dropFiles(role::textBox, {picture});
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::OnlyTxtText, texts::FormatTitle)});
        EXPECT_EQ(text(), "from a file");
        // The refused picture drop changed neither the text nor the box's disabled state.
        EXPECT_FALSE(enabled(role::textBox)); // an import leaves the box as it was
    }
}

// --- Export ----------------------------------------------------------------------

TEST_F(Exporting, AnEmptyTextIsRefusedWithoutADialog)
{
    // The Ok answers the refusal box; no file dialog opens, since the text is checked before a
    // target is asked for.
    runtime.nextAnswer(Answer::Ok);
    w->click(role::exportButton);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::NothingToExportText, texts::ExportDataTitle)});
    EXPECT_TRUE(runtime.dialogs().empty());
}

// The file gets the text box's bytes unchanged, and success shows as a notice on its timer plus a
// sound, never as a message box.
TEST_F(Exporting, ANewFileHoldsExactlyTheTextsBytes)
{
    const std::string chinese = "\xC4\xE3\xBA\xC3\r\nsecond line"; // 你好
    typeText(chinese);
    const std::string out = path("out.txt");
    runtime.nextFile(out);
    w->click(role::exportButton);
    EXPECT_EQ(read(out), chinese);
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(notice(), texts::ExportSucceeded);
    EXPECT_EQ(w->timer(role::noticeTimer).period(), 1500);
    EXPECT_EQ(sounds(), std::vector<std::string>{"success"});
    EXPECT_TRUE(runtime.messages().empty());
}

// The new content replaces the old file whole; no bytes of the longer old content remain after the
// short text.
TEST_F(Exporting, AnExistingLongerFileKeepsNoOldTail)
{
    const std::string out = write("out.txt", "a much longer old content of this file");
    typeText("short");
    runtime.nextFile(out);
    w->click(role::exportButton);
    EXPECT_EQ(read(out), "short");
}

// Export reads only the text box, so it needs no loaded picture.
TEST_F(Exporting, WorksWithoutAPicture)
{
    typeText("no picture needed");
    runtime.nextFile(path("out.txt"));
    w->click(role::exportButton);
    EXPECT_EQ(read(path("out.txt")), "no picture needed");
}

// A target that cannot be written gives the failure notice and sound, and its old content stays.
TEST_F(Exporting, AFailedWriteShowsTheFailureNoticeAndLeavesTheFile)
{
    const std::string out = write("out.txt", "old content");
    ReadOnly guard(out);
    VEIL_REQUIRE_READ_ONLY(guard);
    typeText("new");
    runtime.nextFile(out);
    w->click(role::exportButton);
    EXPECT_EQ(notice(), texts::ExportFailed);
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    EXPECT_EQ(read(out), "old content");
}

// A target in a missing folder fails the export.
TEST_F(Exporting, IntoAFolderThatDoesNotExistFails)
{
    typeText("words");
    runtime.nextFile(path("no-such-folder/out.txt"));
    w->click(role::exportButton);
    EXPECT_EQ(notice(), texts::ExportFailed);
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    // The export must not make the folder to get its write through.
    EXPECT_FALSE(fs::exists(path("no-such-folder")));
}

// Even when the first write fails partway, the old content must remain whole.
TEST_F(Exporting, AWriteThatFailsHalfWayLeavesTheOldFile)
{
    const std::string out = write("out.txt", "old content");
    typeText("new content");
    runtime.nextFile(out);
    // The first write fails as if the disk were full.
    platform::testing::failNthWrite(1, ENOSPC);
    w->click(role::exportButton);
    platform::testing::resetFaults();
    EXPECT_EQ(notice(), texts::ExportFailed);
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    EXPECT_EQ(read(out), "old content");
}

TEST_F(Exporting, AWriteThatReadsBackDifferentlyIsReportedAsAFailure)
{
    // The disk stores something else than it was given: the export must not claim
    // success, and the old file stays as it was.
    const std::string out = write("out.txt", "old content");
    typeText("new content");
    runtime.nextFile(out);
    platform::testing::corruptNextWrite();
    w->click(role::exportButton);
    platform::testing::resetFaults();
    // The failure shows just as for a write the disk refused: the failure notice and the failure
    // sound.
    EXPECT_EQ(notice(), texts::ExportFailed);
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    EXPECT_EQ(read(out), "old content");
}

} // namespace
} // namespace veil::editor::test
