// Saving the text into the picture itself and into a copy.
#include "editor_harness.h"

#include "platform/tests/faulty_disk.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>

namespace veil::editor::test {
namespace {

// These two bytes are also the first two of the trailer that an empty plain text gets, so a typed
// text holding them looks like a trailer boundary.
const std::string fieldSep = "\xA1\xF1"; // ●

// This fixture is shared by every save test and by the parameterised suites below. Its helpers
// check what the window reports once a save returns.
class Saving : public EditorTest {
  protected:
    // The password row after a save in place: always unticked, empty, disabled.
    void expectPasswordRowReset()
    {
        EXPECT_FALSE(checked());
        EXPECT_EQ(password(), "");
        EXPECT_FALSE(enabled(role::passwordBox));
    }
    // A good save shows the success notice on a 1500 ms timer, and the success sound is the only
    // sound in the list.
    void expectSucceeded()
    {
        EXPECT_TRUE(noticeShown());
        EXPECT_EQ(notice(), texts::SaveSucceeded);
        EXPECT_EQ(w->timer(role::noticeTimer).period(), 1500);
        EXPECT_EQ(sounds(), std::vector<std::string>{"success"});
    }
    // This is the same notice and the same 1500 ms timer as a success, with the failure text and
    // the failure sound instead.
    void expectFailed()
    {
        EXPECT_TRUE(noticeShown());
        EXPECT_EQ(notice(), texts::SaveFailed);
        EXPECT_EQ(w->timer(role::noticeTimer).period(), 1500);
        EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    }
    // Use this for saves the user called off: there is neither a notice nor any sound.
    void expectNothingReported()
    {
        EXPECT_FALSE(noticeShown());
        EXPECT_TRUE(runtime.soundsPlayed().empty());
    }
    // It returns the text a password opens. If the file or password is refused, it returns the
    // marker <refused>, so a failed EXPECT_EQ shows which case happened.
    static std::string sealedTextOf(const std::string& file, const std::string& password)
    {
        const core::UnsealResult r = core::unsealText(file, password);
        return r.accepted ? r.text : "<refused>";
    }
};

// --- Save in place: the trailer written ---------------------------------------------

TEST_F(Saving, AnEmptyTextSavedPlainWritesTheSixByteTrailer)
{
    const std::string file = bare();
    load(file);
    forget();
    saveInPlace();
    // Even an empty text gets a trailer: the separator bytes and four more, six bytes in all,
    // behind the untouched picture.
    EXPECT_EQ(read(file), pictureBytes() + std::string("\xA1\xF1\x2A\xA3\xA3\x2A"));
    expectSucceeded();
    // An empty plain save needs no message box.
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    // The wait cursor is off again once the save returns.
    EXPECT_FALSE(runtime.waitCursor());
}

TEST_F(Saving, SavingPlainTwiceLeavesOneTrailerWithTheSecondText)
{
    const std::string file = bare();
    load(file);
    typeText("first");
    saveInPlace();
    typeText("second");
    saveInPlace();
    // The second save strips the first trailer before appending. The file ends with one trailer
    // only, and reading it back gives the newer text.
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("second"));
    EXPECT_EQ(core::extractPlainText(read(file)), "second");
}

TEST_F(Saving, AnOldPlainTextLongerThanOneReadOfTheFilesEndIsStrippedWhole)
{
    // Only the file's end is read; a long text's separator lies far in front of it.
    const std::string longText = veil::testing::longTextInLines(300 * 1024, 'x');
    const std::string file = write("photo.jpg", pictureBytes() + core::buildPlainTrailer(longText));
    load(file);
    // The long text loads whole, so loading does reach the separator far from the end.
    EXPECT_EQ(text(), longText);
    typeText("short");
    saveInPlace();
    // Not one of the 300 KiB of old text is left between the picture and the new short trailer.
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("short"));
    expectSucceeded();
}

// A save changes only the file. The text, the enabled boxes and the hidden unlock button stay as
// they were.
TEST_F(Saving, TheWindowKeepsItsStateAndTextAfterASave)
{
    const std::string file = plain("old");
    load(file);
    typeText("new words");
    saveInPlace();
    EXPECT_EQ(text(), "new words");
    EXPECT_TRUE(enabled(role::textBox));
    EXPECT_TRUE(enabled(role::saveButton));
    EXPECT_FALSE(visible(role::unlockButton));
}

TEST_F(Saving, SealedOverPlainStripsThePlainTrailerAndAppendsTheSealedOne)
{
    const std::string file = plain("old plain");
    load(file);
    typeText("new sealed");
    tickWithPassword("pw");
    forget();
    saveInPlace();

    const std::string saved = read(file);
    // The picture bytes still lead the file, unchanged.
    EXPECT_EQ(saved.substr(0, pictureBytes().size()), pictureBytes());
    EXPECT_EQ(core::classifyCarrier(saved), core::CarrierKind::Sealed);
    // Neither the plain mark nor the old words remain anywhere in the file. Only the sealed
    // trailer follows the picture.
    EXPECT_EQ(core::findFirstBytes(saved, core::PlainMark), core::npos);
    EXPECT_EQ(core::findFirstBytes(saved, "old plain"), core::npos);
    EXPECT_EQ(sealedTextOf(saved, "pw"), "new sealed");
    EXPECT_EQ(pane(2), texts::StateEncrypted);
    expectSucceeded();
    expectPasswordRowReset();
    // The window does not lock itself after sealing.
    EXPECT_EQ(text(), "new sealed");
    EXPECT_TRUE(enabled(role::textBox));
    EXPECT_FALSE(visible(role::unlockButton));
}

// No earlier text survives a save: an unsealed secret saved plain, or sealed again
// under a new password, leaves only the new trailer behind the picture.
TEST_F(Saving, ASaveAfterUnsealingReplacesTheSealedTrailer)
{
    // The first pass saves the unsealed text plain. The second seals it again under a new
    // password.
    for (const bool sealAgain : {false, true}) {
        // Two sealed trailers follow each other, the last under pw0 and an earlier one under pw.
        // Only the pw0 one is opened, yet the save must remove both.
        const std::string file = write("photo.jpg", pictureBytes() + core::sealText("old secret", "pw") +
                                                        core::sealText("older secret", "pw0"));
        load(file);
        unsealWith("pw0");
        typeText("now this");
        if (sealAgain)
            tickWithPassword("new pw");
        saveInPlace();
        const std::string saved = read(file);
        // The file is exactly the picture plus the single new trailer, so both old sealed trailers
        // are gone.
        EXPECT_EQ(saved, pictureBytes() + (sealAgain ? core::sealText("now this", "new pw")
                                                     : core::buildPlainTrailer("now this")));
        // Not even a cut of the file opens an old text with its old password.
        EXPECT_FALSE(core::unsealText(saved.substr(0, saved.size() - 1), "pw").accepted);
        EXPECT_FALSE(core::unsealText(saved, "pw0").accepted);
        // The pane reads encrypted only after sealing again. A plain save after unsealing reads as
        // decrypted.
        EXPECT_EQ(pane(2), sealAgain ? texts::StateEncrypted : texts::StateDecrypted);
    }
}

TEST_F(Saving, APictureReachedThroughALinkIsSavedIntoTheFileItPointsTo)
{
    // The test is skipped where the system cannot make symbolic links.
    if (const auto reason = veil::testing::symlinksUnavailable())
        GTEST_SKIP() << *reason;
    const std::string file = bare();
    const std::string link = path("link.jpg");
    fs::create_symlink(veil::testing::fileOf(file), veil::testing::fileOf(link));
    load(link);
    typeText("through the link");
    saveInPlace();
    // The save writes through the link. The link stays a link, and the file it points to gets the
    // trailer.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("through the link"));
}

// --- Pictures whose own bytes look like a trailer, or run to the file's end ---------

// A valid BMP whose pixels hold A1 F1 and whose last pixel bytes are the plain mark: all
// of it is picture. It used to be read as carrying a text and cut at that A1 F1.
std::string markedBmp()
{
    std::string bmp = veil::testing::tinyBmp(64, 64);
    bmp.replace(100, 2, "\xA1\xF1");
    // The last four bytes are overwritten with the plain mark, so the file ends the way a plain
    // trailer does.
    bmp.replace(bmp.size() - 4, 4, core::PlainMark);
    return bmp;
}

TEST_F(Saving, PixelsThatLookLikeATrailerAreNeitherShownNorCut)
{
    const std::string original = markedBmp();
    // This is a precondition: the image parser takes every byte as picture. Any trailer found
    // inside would be a misreading.
    ASSERT_EQ(core::findImageEnd(original).end, original.size());
    const std::string file = write("marked.bmp", original);
    load(file);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    typeText("behind it");
    saveInPlace();
    // The new trailer goes after all of the original bytes, in place and in the copy alike.
    // Nothing from the inner A1 F1 on was cut.
    EXPECT_EQ(read(file), original + core::buildPlainTrailer("behind it"));
    saveCopy(path("copy.bmp"));
    EXPECT_EQ(read(path("copy.bmp")), original + core::buildPlainTrailer("behind it"));
}

// A JPEG cut off before its end marker would read the text as more of its picture.
TEST_F(Saving, APictureRunningToItsEndAsksFirst)
{
    // Dropping the last two bytes removes the JPEG end marker, so the picture data runs to the
    // file's end.
    const std::string cutOff = pictureBytes().substr(0, pictureBytes().size() - 2);
    // Each answer runs on a freshly written file: No first, then Yes.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        const std::string file = write("cut.jpg", cutOff);
        drop(file);
        // The test is skipped when the decoder shows nothing for the truncated image, since then
        // there is no loaded picture to save into.
        if (w->canvas(role::pictureCanvas).picture().empty())
            GTEST_SKIP() << "this system's decoder shows no JPEG cut off before its end marker";
        typeText("words");
        forget();
        runtime.nextAnswer(answer);
        saveInPlace();
        EXPECT_EQ(shown(),
                  std::vector<Shown>{box(texts::PictureRunsToEndText, texts::SaveDataTitle, Buttons::YesNo)});
        // Only Yes appends the trailer. No leaves the truncated bytes exactly as they were.
        EXPECT_EQ(read(file), answer == Answer::Yes ? cutOff + core::buildPlainTrailer("words") : cutOff);
        if (answer == Answer::No)
            expectNothingReported();
        else
            expectSucceeded();
        EXPECT_FALSE(runtime.waitCursor());
    }
}

// --- The empty-password confirmation ---------------------------------------------

struct ConfirmCase {
    // This name labels the instance, and PrintTo prints it in failure output.
    const char* name;
    friend void PrintTo(const ConfirmCase& row, std::ostream* os) { *os << row.name; }
    // This answer is scripted for the empty-password question.
    Answer answer;
    // This says whether that answer lets the plain trailer be written.
    bool written;
};

class EmptyPassword : public Saving, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(EmptyPassword, OnlyYesSavesPlain)
{
    const ConfirmCase& c = GetParam();
    const std::string file = bare();
    load(file);
    typeText("words");
    // Ticking the encrypt box and typing no password makes the save ask the empty-password
    // question.
    w->click(role::encryptCheck);
    forget();
    runtime.nextAnswer(c.answer);
    // A refusal is followed by a second box with only OK, which needs its own scripted answer.
    if (!c.written)
        runtime.nextAnswer(Answer::Ok);
    saveInPlace();

    std::vector<Shown> expected{box(texts::EmptyPasswordText, texts::EmptyPasswordTitle, Buttons::YesNo)};
    if (c.written) {
        EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("words"));
        expectSucceeded();
        EXPECT_EQ(pane(2), texts::StateNotEncrypted);
        // After a Yes the text is saved plain, and the row is reset as after any save in place.
        expectPasswordRowReset();
    } else {
        expected.push_back(box(texts::SaveRefusedText, texts::SaveDataTitle));
        EXPECT_EQ(read(file), pictureBytes());
        expectNothingReported();
        EXPECT_TRUE(checked()); // the row stays as it was
        EXPECT_TRUE(enabled(role::passwordBox));
    }
    EXPECT_EQ(shown(), expected);
    EXPECT_FALSE(runtime.waitCursor());
}

// Closing the box without a button counts as a refusal, like No. Each instance is named after its
// row.
INSTANTIATE_TEST_SUITE_P(Saving, EmptyPassword,
                         ::testing::Values(ConfirmCase{"Yes", Answer::Yes, true},
                                           ConfirmCase{"No", Answer::No, false},
                                           ConfirmCase{"Closed", Answer::Closed, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A plain text holding the separator's bytes -----------------------------------

struct SeparatorCase {
    const char* name;
    friend void PrintTo(const SeparatorCase& row, std::ostream* os) { *os << row.name; }
    // The typed text, holding the separator bytes at the place the row names.
    std::string text;
};

class SeparatorInText : public Saving, public ::testing::WithParamInterface<SeparatorCase> {};

// Answering No leaves the old plain trailer in place and reports nothing.
TEST_P(SeparatorInText, APlainSaveAsksFirstAndNoWritesNothing)
{
    const std::string file = plain("old");
    load(file);
    typeText(GetParam().text);
    forget();
    runtime.nextAnswer(Answer::No);
    saveInPlace();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::FieldSepInText, texts::SaveDataTitle, Buttons::YesNo)});
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("old"));
    expectNothingReported();
    EXPECT_FALSE(runtime.waitCursor());
}

TEST_P(SeparatorInText, YesWritesItPlainAndOnlyTheTailReadsBack)
{
    const std::string& typed = GetParam().text;
    const std::string file = bare();
    load(file);
    typeText(typed);
    forget();
    runtime.nextAnswer(Answer::Yes);
    saveInPlace();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::FieldSepInText, texts::SaveDataTitle, Buttons::YesNo)});
    // Yes writes exactly the typed bytes, separator included, inside an ordinary plain trailer.
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer(typed));
    expectSucceeded();
}

// A sealed save asks no question, and unsealing gives back every typed byte, separator included.
TEST_P(SeparatorInText, ASealedSaveCarriesTheTextWholeAndAsksNothing)
{
    const std::string& typed = GetParam().text;
    const std::string file = bare();
    load(file);
    typeText(typed);
    tickWithPassword("pw");
    saveInPlace();
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_EQ(sealedTextOf(read(file), "pw"), typed);
}

// The rows cover the separator in the middle, at the start, at the end, and formed across a
// character boundary.
INSTANTIATE_TEST_SUITE_P(
    Saving, SeparatorInText,
    ::testing::Values(SeparatorCase{"InTheMiddle", "a" + fieldSep + "b"},
                      SeparatorCase{"AtTheStart", fieldSep + "tail"},
                      SeparatorCase{"AtTheEnd", "head" + fieldSep},
                      // 啊 (B0 A1) then 瘛 (F1 A1): the pair A1 F1 straddles two characters.
                      SeparatorCase{"AcrossTwoCharacters", "\xB0\xA1\xF1\xA1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Save-as asks the same question before it writes. After No there is no copy, and the loaded file
// is unchanged.
TEST_F(Saving, APlainCopyAsksTheSameAndNoWritesNoCopy)
{
    const std::string file = bare();
    load(file);
    typeText("a" + fieldSep + "b");
    forget();
    runtime.nextAnswer(Answer::No);
    saveCopy(path("copy.jpg"));
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::FieldSepInText, texts::SaveDataTitle, Buttons::YesNo)});
    EXPECT_FALSE(fs::exists(path("copy.jpg")));
    EXPECT_EQ(read(file), pictureBytes());
    expectNothingReported();
}

// The two questions come in turn. A Yes to the empty password does not skip the separator check,
// and a No there still writes nothing.
TEST_F(Saving, AfterAYesToAnEmptyPasswordTheSeparatorQuestionStillComes)
{
    const std::string file = bare();
    load(file);
    typeText("x" + fieldSep + "y");
    w->click(role::encryptCheck);
    forget();
    runtime.nextAnswer(Answer::Yes);
    runtime.nextAnswer(Answer::No);
    saveInPlace();
    EXPECT_EQ(shown(),
              (std::vector<Shown>{box(texts::EmptyPasswordText, texts::EmptyPasswordTitle, Buttons::YesNo),
                                  box(texts::FieldSepInText, texts::SaveDataTitle, Buttons::YesNo)}));
    EXPECT_EQ(read(file), pictureBytes());
    expectNothingReported();
}

// --- Save in place: failures -------------------------------------------------------

TEST_F(Saving, AReadOnlyPictureFailsAndStaysByteForByte)
{
    const std::string file = plain("old");
    const std::string before = read(file);
    load(file);
    // The file is made unwritable only after loading, so loading itself still succeeds.
    ReadOnly guard(file);
    VEIL_REQUIRE_READ_ONLY(guard);
    typeText("new");
    forget();
    saveInPlace();
    expectFailed();
    EXPECT_EQ(read(file), before);
    // The password row is reset even though the write failed.
    expectPasswordRowReset();
    EXPECT_FALSE(runtime.waitCursor());
}

// The pane turns to encrypted only after a sealed write succeeds. Here it keeps the state read at
// load.
TEST_F(Saving, AFailedSealedSaveLeavesTheDataStatePaneAsItWas)
{
    const std::string file = bare();
    load(file);
    ReadOnly guard(file);
    VEIL_REQUIRE_READ_ONLY(guard);
    typeText("secret");
    tickWithPassword("pw");
    forget();
    saveInPlace();
    expectFailed();
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    EXPECT_EQ(read(file), pictureBytes());
}

TEST_F(Saving, APictureGoneSinceLoadingWritesNothing)
{
    const std::string file = plain("old");
    load(file);
    // The picture is deleted between load and save.
    fs::remove(file);
    typeText("new");
    tickWithPassword("pw");
    forget();
    saveInPlace();
    expectFailed();
    EXPECT_FALSE(fs::exists(file)); // never a file holding only a trailer
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    // A missing picture is reported through the notice, with no message box.
    EXPECT_TRUE(runtime.messages().empty());
    expectPasswordRowReset();
    EXPECT_FALSE(runtime.waitCursor());
}

TEST_F(Saving, APictureReplacedByAFolderWritesNothing)
{
    const std::string file = bare();
    load(file);
    fs::remove(file);
    // A folder now stands at the picture's path. The save must fail rather than write into it or
    // replace it.
    fs::create_directory(file);
    forget();
    saveInPlace();
    expectFailed();
    EXPECT_TRUE(fs::is_directory(file));
}

// The disk fails under the write: a device that fills up half-way, one that stores
// something else than it was given.
class FaultySaving : public Saving {
  protected:
    void TearDown() override { platform::testing::resetFaults(); }
    // Counts the entries in the test folder, to show whether a failed save leaves an extra file
    // behind.
    std::size_t entries() const
    {
        return std::size_t(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
};

TEST_F(FaultySaving, AWriteThatFailsHalfWayLeavesThePictureByteForByte)
{
    const std::string file = plain("old");
    const std::string before = read(file);
    load(file);
    typeText(veil::testing::longTextInLines(100000, 'x'));
    // It is counted just before the save, so any file the save creates and leaves behind shows up
    // in the comparison.
    const std::size_t entriesBefore = entries();
    forget();
    platform::testing::failNthWrite(2, ENOSPC); // the trailer's write: the disk is full
    saveInPlace();
    expectFailed();
    EXPECT_TRUE(read(file) == before);   // no dump of 100 kB on failure
    EXPECT_EQ(entries(), entriesBefore); // no temporary file left behind
}

// The write call itself succeeds, but the bytes read back differ, and that alone makes the save a
// failure.
TEST_F(FaultySaving, ASaveWhoseReadBackDiffersIsReportedAsAFailure)
{
    const std::string file = bare();
    load(file);
    typeText("secret");
    tickWithPassword("pw");
    forget();
    platform::testing::corruptNextWrite();
    saveInPlace();
    expectFailed();
    EXPECT_EQ(pane(2), texts::StateNotEncrypted); // "encrypted" only after a good write
}

TEST_F(FaultySaving, ACopyWhoseReadBackDiffersIsReportedAsAFailure)
{
    load(bare());
    typeText("copied");
    forget();
    platform::testing::corruptNextWrite();
    saveCopy(path("copy.jpg"));
    expectFailed();
    // A copy that failed its read-back check is not left on disk.
    EXPECT_FALSE(fs::exists(path("copy.jpg")));
}

TEST_F(FaultySaving, ACopyWhoseWriteFailsIsReportedAsAFailure)
{
    load(bare());
    forget();
    // The copy's first write fails with an I/O error. No partial copy may remain.
    platform::testing::failNthWrite(1, EIO);
    saveCopy(path("copy.jpg"));
    expectFailed();
    EXPECT_FALSE(fs::exists(path("copy.jpg")));
}

// --- What a save that went wrong says ------------------------------------------------

TEST_F(FaultySaving, AWriteThatCouldNotBeConfirmedSaysSoAndTheNextSaveGoesAhead)
{
    const std::string file = plain("old");
    load(file);
    typeText("new");
    forget();
    // The write lands, but its confirmation step fails. The user is told in a message box with
    // only OK instead of through the notice.
    platform::testing::failNextConfirmation();
    runtime.nextAnswer(Answer::Ok);
    saveInPlace();
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::SaveUnconfirmedText, texts::SaveDataTitle)});
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    EXPECT_FALSE(noticeShown());
    // The data did reach the disk; only its confirmation was lost.
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("new"));
    // The file holds this editor's own write: it is not taken for another program's.
    typeText("newer");
    forget();
    saveInPlace();
    expectSucceeded();
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("newer"));
}

TEST_F(FaultySaving, ADamagedPictureSaysWhereItsOldContentIsKept)
{
    // A picture with a second name is written in place; the disk stores the new trailer
    // wrongly, then fails for good, so the old trailer cannot be put back.
    const std::string file = plain("old");
    const std::string before = read(file);
    std::error_code linked;
    fs::create_hard_link(veil::testing::fileOf(file), veil::testing::fileOf(path("also.jpg")), linked);
    // The test is skipped on file systems that make no hard links.
    if (linked)
        GTEST_SKIP() << "this file system makes no hard links: " << linked.message();
    load(file);
    typeText("new");
    forget();
    platform::testing::corruptNextWrite();
    platform::testing::failWritesFrom(2, EIO);
    runtime.nextAnswer(Answer::Ok);
    saveInPlace();
    // Faults are cleared before the checks below touch the disk again.
    platform::testing::resetFaults();
    // The old content is kept beside the picture, under its stem with .old before the extension.
    const std::string kept = path("photo.old.jpg");
    EXPECT_EQ(shown(),
              std::vector<Shown>{box(str(texts::SaveDamagedKeptText) + "\n" + kept, texts::SaveDataTitle)});
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    EXPECT_FALSE(noticeShown());
    // The kept file holds the picture as it was before the save, old trailer included.
    EXPECT_EQ(read(kept), before);
    expectPasswordRowReset();
    EXPECT_FALSE(runtime.waitCursor());
}

TEST_F(FaultySaving, ADamagedPictureWhoseOldContentFoundNoPlaceSaysThat)
{
    const std::string file = plain("old");
    load(file);
    // New files are refused in the test folder, so the old content cannot be kept beside the
    // picture. The test is skipped where that cannot be arranged.
    if (const auto reason = veil::testing::refuseNewFiles(dir.path(), true))
        GTEST_SKIP() << *reason;
    // The user's own folder cannot be made either: its place is taken by a file.
    const veil::testing::ScratchDir other;
    veil::testing::writeFile(other / "taken", "a file");
    const platform::conformance::PrivateUserFolder unusable((other / "taken").string());
    typeText("new");
    forget();
    platform::testing::corruptNextWrite();
    platform::testing::failWritesFrom(2, EIO);
    runtime.nextAnswer(Answer::Ok);
    saveInPlace();
    platform::testing::resetFaults();
    veil::testing::refuseNewFiles(dir.path(), false);
    // With neither place available, the message says the old content was lost and names no path.
    EXPECT_EQ(shown(), std::vector<Shown>{box(texts::SaveDamagedLostText, texts::SaveDataTitle)});
    EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
    EXPECT_FALSE(noticeShown());
}

// --- A picture changed behind the editor's back ----------------------------------------

struct ChangeCase {
    // This name labels the instance in test names and failure output.
    const char* name;
    friend void PrintTo(const ChangeCase& row, std::ostream* os) { *os << row.name; }
    // Changes the loaded picture `file` as another program would.
    std::function<void(const veil::testing::PictureFiles&, const std::string& file)> change;
};

// Each row is one way another program can change the picture between load and save.
class ChangedPicture : public Saving, public ::testing::WithParamInterface<ChangeCase> {
  protected:
    // Loads the picture, lets the row change it, and says what the file then holds.
    std::string loadAndChange(const std::string& file)
    {
        // An older time, so that a write within the file system's clock tick shows.
        const fs::path f = veil::testing::fileOf(file);
        fs::last_write_time(f, fs::last_write_time(f) - std::chrono::hours(1));
        load(file);
        GetParam().change(*this, file);
        // These bytes are what the file holds after the change. They are used to show that the
        // refused save left it alone.
        return read(file);
    }
    // A refused save shows a box with only OK and plays the failure sound. The notice is never
    // shown.
    void expectRefused()
    {
        EXPECT_EQ(shown(), std::vector<Shown>{box(texts::SaveChangedText, texts::SaveDataTitle)});
        EXPECT_EQ(sounds(), std::vector<std::string>{"failure"});
        EXPECT_FALSE(noticeShown());
    }
};

TEST_P(ChangedPicture, ASaveInPlaceIsRefusedAndWritesNothing)
{
    const std::string file = plain("old");
    const std::string changed = loadAndChange(file);
    typeText("new");
    tickWithPassword("pw");
    forget();
    runtime.nextAnswer(Answer::Ok);
    saveInPlace();
    expectRefused();
    EXPECT_EQ(read(file), changed);
    EXPECT_EQ(pane(2), texts::StateNotEncrypted); // nothing was sealed into it
    expectPasswordRowReset();
    EXPECT_FALSE(runtime.waitCursor());
    // Only the picture is in the folder, so the refused save left no temporary or kept file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // Opened again, the picture as it now is can be saved.
    load(file);
    forget();
    // The new load records the file as it now is, so the earlier change no longer blocks the save.
    saveInPlace();
    expectSucceeded();
}

// A copy is checked against the loaded file too. A change since loading refuses it, and no copy is
// made.
TEST_P(ChangedPicture, ASaveIntoACopyIsRefusedAndMakesNoCopy)
{
    const std::string file = plain("old");
    const std::string changed = loadAndChange(file);
    typeText("new");
    forget();
    runtime.nextAnswer(Answer::Ok);
    saveCopy(path("copy.jpg"));
    expectRefused();
    EXPECT_FALSE(fs::exists(path("copy.jpg")));
    EXPECT_EQ(read(file), changed);
}

INSTANTIATE_TEST_SUITE_P(
    Saving, ChangedPicture,
    ::testing::Values(
        // Another text of the same length, so that only the time and not the size tells.
        ChangeCase{"RewrittenSameSize",
                   [](const veil::testing::PictureFiles& files, const std::string& file) {
                       files.write("photo.jpg", pictureBytes() + core::buildPlainTrailer("OLD"));
                       const fs::path f = veil::testing::fileOf(file);
                       // After the rewrite, the time is pushed two hours past now. That is three
                       // hours past the time seen at load, which had been set an hour back.
                       fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(2));
                   }},
        // The same bytes and time, but another file: what a program that saves by
        // renaming a new file over the old one leaves.
        ChangeCase{"ReplacedByAnotherFile",
                   [](const veil::testing::PictureFiles& files, const std::string& file) {
                       const std::string twin = files.write("twin.jpg", files.read(file));
                       // The twin gets the current file's time, so neither its size nor its time
                       // tells it apart.
                       fs::last_write_time(veil::testing::fileOf(twin),
                                           fs::last_write_time(veil::testing::fileOf(file)));
                       fs::rename(veil::testing::fileOf(twin), veil::testing::fileOf(file));
                   }},
        ChangeCase{"GrownByAnotherProgram",
                   [](const veil::testing::PictureFiles& files, const std::string& file) {
                       // Appending changes both the size and the content.
                       files.write("photo.jpg", files.read(file) + "another program's block");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Nothing to save ---------------------------------------------------------------

TEST_F(Saving, WithNoPictureBothButtonsDoNothingEvenWithText)
{
    typeText("typed before any picture");
    saveInPlace();
    w->click(role::saveAsButton); // no file scripted: a dialog would fail the test
    // Without a loaded picture, neither button opened a dialog or showed a message.
    EXPECT_TRUE(runtime.dialogs().empty());
    EXPECT_TRUE(runtime.messages().empty());
    expectNothingReported();
    EXPECT_FALSE(runtime.waitCursor());
}

TEST_F(Saving, AfterClearingNothingIsSavedThoughThePathIsKept)
{
    const std::string file = bare();
    load(file);
    typeText("words");
    // Clear empties the text but keeps the path, as the assertion below requires.
    w->click(role::clearButton);
    ASSERT_EQ(editor->currentPath(), file);
    forget();
    saveInPlace();
    w->click(role::saveAsButton);
    // After clearing, both buttons leave the file as it was, open no dialog and report nothing.
    EXPECT_EQ(read(file), pictureBytes());
    EXPECT_TRUE(runtime.dialogs().empty());
    expectNothingReported();
}

// --- Save into a copy --------------------------------------------------------------

TEST_F(Saving, ACopyReplacesTheOldTrailerAndLeavesThePictureAlone)
{
    const std::string file = plain("old text");
    load(file);
    typeText("new text");
    const std::string copy = path("copy.jpg");
    forget();
    saveCopy(copy);

    EXPECT_EQ(read(copy), pictureBytes() + core::buildPlainTrailer("new text"));
    EXPECT_EQ(read(file), pictureBytes() + core::buildPlainTrailer("old text"));
    expectSucceeded();
    // The copy does not become the loaded picture.
    EXPECT_EQ(editor->currentPath(), file);
    EXPECT_EQ(pane(1), file);
    // The copy's path came through a save-file dialog, the last dialog recorded.
    EXPECT_EQ(runtime.dialogs().back().kind, DialogKind::SaveFile);
}

// A sealed copy of a picture with a plain text must not carry that text along.
TEST_F(Saving, ASealedCopyOfAPlainPictureHoldsNoPlainText)
{
    const std::string file = plain("plain words");
    load(file);
    // No text is typed, so the loaded plain text itself is what gets sealed.
    tickWithPassword("pw");
    saveCopy(path("copy.jpg"));
    const std::string copy = read(path("copy.jpg"));
    EXPECT_EQ(copy, pictureBytes() + core::sealText("plain words", "pw"));
    // The old words appear nowhere in the copy, not even outside the sealed part.
    EXPECT_EQ(copy.find("plain words"), std::string::npos);
}

TEST_F(Saving, ASealedCopyResetsThePasswordRowAndLeavesTheStatusBarAlone)
{
    const std::string file = bare();
    load(file);
    typeText("sealed copy");
    tickWithPassword("pw");
    const std::string copy = path("copy.jpg");
    saveCopy(copy);
    EXPECT_EQ(sealedTextOf(read(copy), "pw"), "sealed copy");
    EXPECT_EQ(read(file), pictureBytes());
    // The pane describes the loaded picture, and the copy left that picture unchanged.
    EXPECT_EQ(pane(2), texts::StateNotEncrypted);
    // A sealed copy resets the password row just as a sealed save in place does.
    expectPasswordRowReset();
}

TEST_F(Saving, APlainCopyLeavesAnUntickedPasswordRowAlone)
{
    // Clearing leaves the password box enabled; with the box unticked a copy does not
    // touch the row, where a save in place would reset it.
    const std::string file = bare();
    load(file);
    w->click(role::encryptCheck);
    w->click(role::clearButton);
    // Ticking, clearing and loading again leaves the box unticked with the password box still
    // enabled, the state this test needs.
    load(file);
    ASSERT_FALSE(checked());
    ASSERT_TRUE(enabled(role::passwordBox));
    w->type(role::passwordBox, "kept");
    typeText("plain copy");
    saveCopy(path("copy.jpg"));
    EXPECT_EQ(read(path("copy.jpg")), pictureBytes() + core::buildPlainTrailer("plain copy"));
    // The typed password stays, because a plain copy does not touch an unticked row.
    EXPECT_EQ(password(), "kept");
    EXPECT_TRUE(enabled(role::passwordBox));
}

TEST_F(Saving, ACopyAimedAtTheLoadedPictureFailsAndLeavesItUnchanged)
{
    const std::string file = plain("old");
    const std::string before = read(file);
    load(file);
    typeText("new");
    forget();
    // The copy's target is the loaded picture's own path, and the copy is refused rather than
    // written.
    saveCopy(file);
    expectFailed();
    EXPECT_EQ(read(file), before);
}

TEST_F(Saving, AReadOnlyPictureCanBeSavedIntoACopy)
{
    const std::string file = plain("old");
    // The file is made read-only before loading, and loading still shows its text.
    ReadOnly guard(file);
    VEIL_REQUIRE_READ_ONLY(guard);
    load(file);
    EXPECT_EQ(text(), "old");
    typeText("copied");
    forget();
    saveCopy(path("copy.jpg"));
    expectSucceeded();
    EXPECT_EQ(read(path("copy.jpg")), pictureBytes() + core::buildPlainTrailer("copied"));
}

TEST_F(Saving, ACopyOfAPictureGoneSinceLoadingWritesNothing)
{
    const std::string file = bare();
    load(file);
    fs::remove(file);
    typeText("words");
    tickWithPassword("pw");
    forget();
    saveCopy(path("copy.jpg"));
    expectFailed();
    // With the source deleted, the copy fails and makes no file. The password row is reset all the
    // same.
    EXPECT_FALSE(fs::exists(path("copy.jpg")));
    expectPasswordRowReset();
}

TEST_F(Saving, ACopyIntoAnUnwritableFileFails)
{
    const std::string file = bare();
    load(file);
    const std::string target = write("target.jpg", "old target");
    ReadOnly guard(target);
    VEIL_REQUIRE_READ_ONLY(guard);
    forget();
    saveCopy(target);
    expectFailed();
    // The read-only target keeps its old content.
    EXPECT_EQ(read(target), "old target");
}

TEST_F(Saving, ACopyReplacesAnExistingFileWhole)
{
    const std::string file = bare();
    load(file);
    // 5000 bytes is longer than the new copy, so a copy written without shortening the target
    // would leave x bytes at its end. The exact comparison below rules that out.
    const std::string target = write("target.jpg", std::string(5000, 'x'));
    typeText("t");
    saveCopy(target);
    EXPECT_EQ(read(target), pictureBytes() + core::buildPlainTrailer("t"));
}

TEST_F(Saving, ARefusedCopyWritesNothing)
{
    const std::string file = bare();
    load(file);
    w->click(role::encryptCheck);
    forget();
    // The answers are No to the empty-password question, then OK on the refusal box.
    runtime.nextAnswer(Answer::No);
    runtime.nextAnswer(Answer::Ok);
    saveCopy(path("copy.jpg"));
    EXPECT_EQ(shown(),
              (std::vector<Shown>{box(texts::EmptyPasswordText, texts::EmptyPasswordTitle, Buttons::YesNo),
                                  box(texts::SaveRefusedText, texts::SaveDataTitle)}));
    EXPECT_FALSE(fs::exists(path("copy.jpg")));
    expectNothingReported();
    // The encrypt box stays ticked after the refused copy.
    EXPECT_TRUE(checked());
}

} // namespace
} // namespace veil::editor::test
