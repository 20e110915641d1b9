// Runs the built veil program as a user would, on real files and pipes: the
// behaviour every system shares. The terminal's and the system's own cases are in
// cli_tests_posix.cpp and cli_tests_windows.cpp.
#include "cli/tests/cli_support.h"
#include "core/seal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veil::clitest {

namespace {

// Every test calls the built program through runVeil; this shorthand lets a test write only the
// arguments, and passes no standard input unless one is given.
Result veil(const std::vector<std::string>& args, const std::string& input = "")
{
    return runVeil(args, input);
}

// --- round trips ---------------------------------------------------------------

enum class Source { Option, File, Stdin };
enum class Target { InPlace, Copy };

// One round-trip case: a text, how it reaches hide, whether a password seals it, and whether hide
// writes in place or into a copy.
struct RoundTrip {
    const char* name;
    std::string text;     // UTF-8
    // An empty password means the case is plain: no password option is added and the file must end
    // in the plain mark.
    std::string password; // empty: plain
    Source source;
    Target target;
    bool bmp;
    // Set for texts holding a character that code page 936 has no form for; such cases are skipped
    // where storedCodePageIsGbkOnly() is true.
    bool outsideGbk = false;
};

// Lets gtest name a failing case by its name field instead of dumping the text and password bytes.
void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the Cli fixture's scratch folder and picture helpers with the RoundTrip parameter.
class CliRoundTrip : public Cli, public ::testing::WithParamInterface<RoundTrip> {};

// Hides the text, checks the exact bytes written, then checks that info and show report what was
// hidden.
TEST_P(CliRoundTrip, HidesAndShowsTheSameText)
{
    const RoundTrip& c = GetParam();
    if (c.outsideGbk && storedCodePageIsGbkOnly())
        GTEST_SKIP() << outsideGbkUnderWine;
    // bmp picks the picture format; the second argument to picture() is true for a JPEG.
    const fs::path pic = picture(c.bmp ? "photo.bmp" : "photo.jpg", !c.bmp);
    const std::string original = readFile(pic);
    const bool sealed = !c.password.empty();

    std::vector<std::string> args = {"hide", u8(pic)};
    std::string input;
    switch (c.source) {
    case Source::Option:
        args.insert(args.end(), {"--text", c.text});
        break;
    case Source::File:
        writeFile(dir / "text.txt", c.text);
        args.insert(args.end(), {"--text-file", u8(dir / "text.txt")});
        break;
    // Text from standard input takes no option: hide reads it when neither --text nor --text-file
    // is given.
    case Source::Stdin:
        input = c.text;
        break;
    }
    if (sealed) {
        // Standard input can carry only one thing, so when it holds the text the password goes
        // into a file instead.
        if (c.source == Source::Stdin) {
            writeFile(dir / "pw", c.password + "\n");
            args.insert(args.end(), {"--password-file", u8(dir / "pw")});
        } else {
            args.push_back("--password-stdin");
            // The trailing line break is the one that hide drops from a password read on standard
            // input.
            input = c.password + "\n";
        }
    }
    // In place the picture itself receives the trailer; with Target::Copy it goes to copy.jpg
    // through --out and the picture must stay byte for byte.
    const fs::path written = c.target == Target::Copy ? dir / "copy.jpg" : pic;
    if (c.target == Target::Copy)
        args.insert(args.end(), {"--out", u8(written)});

    // A successful hide is silent: status 0 and nothing on either stream.
    const Result hidden = veil(args, input);
    ASSERT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(hidden.out, "");
    EXPECT_EQ(hidden.err, "");

    const std::string bytes = readFile(written);
    if (c.target == Target::Copy) {
        EXPECT_EQ(readFile(pic), original) << "the picture itself must not change";
    }
    // The picture's own bytes come first, unchanged; whatever hide adds goes after them.
    EXPECT_TRUE(bytes.starts_with(original));
    if (sealed) {
        EXPECT_TRUE(endsWith(bytes, sealedMark));
        if (!c.text.empty()) {
            // A sealed text must not appear in its stored form anywhere after the picture. An
            // empty text is skipped because an empty needle would always be found.
            EXPECT_EQ(bytes.find(stored(c.text), original.size()), std::string::npos)
                << "a sealed text must not be readable in the file";
        }
    } else {
        // A plain trailer is the field separator, the text converted to the stored code page, then
        // the plain mark. For EmptyPlain it is just fieldSep followed by plainMark.
        EXPECT_EQ(bytes, original + fieldSep + stored(c.text) + plainMark);
    }

    const Result info = veil({"info", u8(written)});
    EXPECT_EQ(info.status, 0);
    // info prints the state, a tab and the path as it was given, one line per file.
    EXPECT_EQ(info.out, std::string(sealed ? "sealed" : "plain") + "\t" + u8(written) + "\n");

    // The password is sent with CR LF here, so show must drop a whole CR LF line end, not only the
    // LF.
    const Result shown = sealed ? veil({"show", u8(written), "--password-stdin"}, c.password + "\r\n")
                                : veil({"show", u8(written)});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // show adds one line feed after the text, so a text that already ends in one comes back with
    // two.
    EXPECT_EQ(shown.out, c.text + "\n");
    EXPECT_EQ(shown.err, "");
}

// Each case mixes script, plain or sealed, text source and target. BulletInsideSealed shows a ● is
// accepted inside a sealed text, and the Empty cases store a zero-length text.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliRoundTrip,
    ::testing::Values(
        RoundTrip{"ChinesePlainInPlace", "你好，世界！这是隐藏的文字。", "", Source::Option, Target::InPlace,
                  false},
        RoundTrip{"ChinesePlainCopy", "图片后面的字", "", Source::File, Target::Copy, false},
        RoundTrip{"EmojiPlainInPlace", "smile 😀 and 𠀀 rare", "", Source::Stdin, Target::InPlace, true, true},
        RoundTrip{"EmojiPlainCopy", "🙂🙃", "", Source::Option, Target::Copy, false, true},
        RoundTrip{"ChineseSealedInPlace", "密文：你好", "密码123", Source::Option, Target::InPlace, false},
        RoundTrip{"ChineseSealedCopy", "第二行\n第三行\n", "pw", Source::File, Target::Copy, true},
        RoundTrip{"EmojiSealedInPlace", "🔒 secret 😀", "🔑key", Source::Stdin, Target::InPlace, false, true},
        RoundTrip{"EmojiSealedCopy", "×€＃", "p", Source::Option, Target::Copy, false},
        RoundTrip{"BulletInsideSealed", "a●b●c", "pw", Source::Option, Target::InPlace, false},
        RoundTrip{"EmptyPlain", "", "", Source::Option, Target::InPlace, false},
        RoundTrip{"EmptySealed", "", "pw", Source::Option, Target::Copy, false},
        RoundTrip{"MarkersAsTextPlain", "*＃* %&*?*", "", Source::File, Target::InPlace, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the stored code page and --raw ----------------------------------------------

TEST_F(Cli, RawPassesStoredBytesBothWays)
{
    // --raw skips the conversion between UTF-8 and the stored code page, in both directions.
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    const std::string gbk = "\xC4\xE3\xBA\xC3"; // 你好 in GBK, not UTF-8
    writeFile(dir / "gbk.txt", gbk);
    ASSERT_EQ(veil({"hide", u8(pic), "--text-file", u8(dir / "gbk.txt"), "--raw"}).status, 0);
    // The GBK bytes go into the file unchanged, exactly where a converted text would.
    EXPECT_EQ(readFile(pic), original + fieldSep + gbk + plainMark);
    // show --raw gives the stored bytes back untouched; -n drops the added line feed; without
    // --raw the same bytes come out converted to UTF-8.
    EXPECT_EQ(veil({"show", u8(pic), "--raw"}).out, gbk + "\n");
    EXPECT_EQ(veil({"show", u8(pic), "-n", "--raw"}).out, gbk);
    EXPECT_EQ(veil({"show", u8(pic)}).out, "你好\n");

    // A raw password is its bytes too: the UTF-8 spelling of the same word is another password.
    writeFile(dir / "gbk-pw", "\xC3\xDC\xC2\xEB"); // 密码 in GBK
    // The password file's bytes are taken as they are because of --raw.
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "x", "--password-file", u8(dir / "gbk-pw"), "--raw"}).status,
              0);
    // Without --raw the typed UTF-8 password is converted to the stored code page and so matches
    // the GBK bytes; with --raw it stays UTF-8, does not match, and show exits with 1.
    EXPECT_EQ(veil({"show", u8(pic), "--password-stdin"}, "密码").out, "x\n");
    EXPECT_EQ(veil({"show", u8(pic), "--password-stdin", "--raw"}, "密码").status, 1);
}

TEST_F(Cli, ShowPrintsExactlyTheTextWithNoNewline)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic)}, "line one\nline two\n").status, 0);
    // --no-newline prints the text exactly, and the option may come before FILE.
    EXPECT_EQ(veil({"show", "--no-newline", u8(pic)}).out, "line one\nline two\n");
    EXPECT_EQ(veil({"show", u8(pic)}).out, "line one\nline two\n\n");
}

// --- what hide refuses: nothing is written ----------------------------------------

struct Refusal {
    // One hide that must be refused: its name, the arguments after "hide FILE", standard input,
    // and a piece of text the error line must contain.
    const char* name;
    // An argument starting with @ stands for that name in the scratch folder, filled in by the
    // test.
    std::vector<std::string> args; // after "hide FILE"
    std::string input;
    std::string mentions;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class CliRefusal : public Cli, public ::testing::WithParamInterface<Refusal> {};

// Every refusal exits with 2, prints nothing on standard output and one line on standard error,
// and leaves both the picture and the copy path as they were.
TEST_P(CliRefusal, RefusesWithOneLineAndWritesNothing)
{
    const Refusal& c = GetParam();
    const fs::path pic = picture("photo.jpg");
    // The length is given because the string holds a zero byte; built from the literal alone it
    // would stop at that byte.
    writeFile(dir / "zero.txt", std::string("before\0after", 12));
    // The last byte of this text is not valid UTF-8.
    writeFile(dir / "bad.txt", "caf\xE9");
    // The password is only a line break, which leaves it empty once that break is dropped.
    writeFile(dir / "empty-pw", "\n");
    writeFile(dir / "pw", "pw\n");
    // The second byte of 啊 and the first of the next character form A1 F1.
    writeFile(dir / "raw.txt", "\xB0\xA1\xF1\xA1");
    // Its last byte opens a two-byte character that never comes.
    writeFile(dir / "cut.txt", "ab\xB0");
#ifndef _WIN32
    // Outside Windows a link to the picture must be recognized as the picture itself when given to
    // --out.
    fs::create_symlink("photo.jpg", dir / "link.jpg");
#endif
    const std::string original = readFile(pic);
    std::vector<std::string> args = {"hide", u8(pic)};
    // Each argument is copied so that filling in @ names never alters the shared table.
    for (std::string a : c.args) {
        if (a.starts_with("@"))
            a = u8(dir / a.substr(1));
        args.push_back(a);
    }
    const Result r = veil(args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    expectOneErrorLine(r, c.mentions);
    // Nothing may be written on a refusal: the picture keeps its bytes and no copy appears.
    EXPECT_EQ(readFile(pic), original);
    EXPECT_FALSE(fs::exists(dir / "copy.jpg"));
}

// The refusal table. Each row pairs an input hide must reject with words from the error: bad or
// ambiguous text, empty or misplaced passwords, conflicting options, unreadable files and an --out
// that names the picture itself.
const std::vector<Refusal> refusals = {
    Refusal{"BulletInPlainText", {"--text", "a●b"}, "", "--force"},
    Refusal{"BulletInPlainTextFromStdin", {}, "第一●第二", "password"},
    Refusal{"BulletPairAcrossCharacters", {"--text-file", "@raw.txt", "--raw"}, "", "across two characters"},
    Refusal{"ZeroByte", {"--text-file", "@zero.txt"}, "", "zero byte"},
    Refusal{"SealedTextEndingInHalfACharacter",
            {"--text-file", "@cut.txt", "--raw", "--password-file", "@pw"},
            "",
            "half a two-byte character"},
    Refusal{"InvalidUtf8Text", {"--text-file", "@bad.txt"}, "", "not valid UTF-8"},
    Refusal{"InvalidUtf8OnStdin", {}, "caf\xE9", "not valid UTF-8"},
    Refusal{"EmptyPassword", {"--text", "x", "--password-file", "@empty-pw"}, "", "password is empty"},
    Refusal{"PasswordOnCommandLine", {"--text", "x", "--password", "pw"}, "", "never taken"},
    Refusal{"PasswordOnCommandLineAttached", {"--text", "x", "--password=pw"}, "", "never taken"},
    Refusal{"PasswordAndTextBothOnStdin", {"--password-stdin"}, "pw\n", "--password-stdin"},
    Refusal{
        "TwoPasswordSources", {"--text", "x", "--password-stdin", "--password-file", "@pw"}, "pw", "one way"},
    Refusal{"TextTwice", {"--text", "x", "--text-file", "@pw"}, "", "can't both"},
    Refusal{"MissingTextFile", {"--text-file", "@nothing.txt"}, "", "nothing.txt: cannot read"},
    Refusal{
        "MissingPasswordFile", {"--text", "x", "--password-file", "@nothing"}, "", "nothing: cannot read"},
    Refusal{"NoTerminalToAsk", {"--text", "x", "--ask-password"}, "", "terminal"},
    Refusal{"UnknownOption", {"--text", "x", "--colour"}, "", "unknown option --colour"},
    Refusal{"OptionWithoutValue", {"--text"}, "", "--text needs a value"},
    Refusal{"SecondFile", {"--text", "x", "other.jpg"}, "", "exactly one FILE"},
    Refusal{"CopyIsTheFileItself", {"--text", "x", "--out", "@photo.jpg"}, "", "FILE itself"},
#ifdef _WIN32
    // Windows' names ignore case: this is the same file.
    Refusal{"CopyIsTheFileInOtherCase", {"--text", "x", "--out", "@PHOTO.JPG"}, "", "FILE itself"},
#else
    Refusal{"CopyIsALinkToTheFile", {"--text", "x", "--out", "@link.jpg"}, "", "FILE itself"},
#endif
    Refusal{"CopyInAMissingFolder", {"--text", "x", "--out", "@no/copy.jpg"}, "", "cannot write"}};

// Test names come from each row's name field.
INSTANTIATE_TEST_SUITE_P(Cli, CliRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// With --force a plain text that holds ● is stored; show then prints only what follows the last ●,
// here "b".
TEST_F(Cli, PlainBulletIsStoredWithForceAndReadsBackFromTheLastOne)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "a●b", "--force"}).status, 0);
    EXPECT_EQ(veil({"show", u8(pic)}).out, "b\n");
}

// --- show and info on files that hold nothing, or can't be read ---------------

TEST_F(Cli, AWrongPasswordShowsNothingOfTheText)
{
    // Hidden with the password "right" sent without a line break.
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "绝密 top secret", "--password-stdin"}, "right").status, 0);
    // Near misses: another case, empty, and a trailing space. Each must fail with status 1, print
    // nothing, and keep the text's words out of the error line.
    for (const std::string wrong : {"wrong", "Right", "", "right "}) {
        const Result r = veil({"show", u8(pic), "--password-stdin"}, wrong);
        EXPECT_EQ(r.status, 1) << wrong;
        EXPECT_EQ(r.out, "") << wrong;
        expectOneErrorLine(r, "wrong password");
        EXPECT_EQ(r.err.find("secret"), std::string::npos);
    }
}

TEST_F(Cli, AnEmptyPasswordNeverOpensASealedText)
{
    // A crafted payload whose embedded password is empty: the text, the separator, nothing.
    const fs::path pic = dir / "crafted.jpg";
    // core::sealText builds a trailer sealed with an empty password, which the command would never
    // make itself.
    writeFile(pic, veil::testing::tinyJpeg(16, 12) + veil::core::sealText("crafted secret", ""));
    writeFile(dir / "empty-pw", "");
    // Both commands run before either result is checked; an empty password from standard input or
    // from a file must still be a wrong password.
    for (const Result& r : {veil({"show", u8(pic), "--password-stdin"}, ""),
                            veil({"show", u8(pic), "--password-file", u8(dir / "empty-pw")})}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        expectOneErrorLine(r, "wrong password");
    }
}

// Each row gives a password file's bytes and what is then typed on standard input, with the status
// show should return.
TEST_F(Cli, PasswordFilesLoseOneLineBreakAndNothingElse)
{
    struct Case {
        std::string file;
        std::string typed;
        int status;
    };
    // Only one LF or CR LF is dropped from a file. "pw\n\n" seals "pw\n"; typing "pw\n" sends
    // "pw\n\n", which loses one break and matches, while "pw" does not. Spaces are kept.
    for (const Case& c :
         {Case{"pw\n", "pw", 0}, Case{"pw\r\n", "pw", 0}, Case{"pw", "pw", 0}, Case{"pw\n\n", "pw\n", 0},
          Case{"pw\n\n", "pw", 1}, Case{" pw \n", "pw", 1}, Case{" pw \n", " pw ", 0}}) {
        // Each row starts again from a fresh photo.jpg.
        const fs::path pic = picture("photo.jpg");
        writeFile(dir / "pw", c.file);
        ASSERT_EQ(veil({"hide", u8(pic), "--text", "t", "--password-file", u8(dir / "pw")}).status, 0);
        const Result r = veil({"show", u8(pic), "--password-stdin"}, c.typed + "\n");
        EXPECT_EQ(r.status, c.status)
            << "file " << ::testing::PrintToString(c.file) << " typed " << ::testing::PrintToString(c.typed);
        EXPECT_EQ(r.out, c.status == 0 ? "t\n" : "");
    }
}

TEST_F(Cli, ASealedFileWithoutAPasswordSourceOrTerminalIsAnError)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "x", "--password-stdin"}, "pw").status, 0);
    // show on a sealed file with no password option and no terminal is a usage error, status 2,
    // and the error names --password-stdin.
    const Result r = veil({"show", u8(pic)});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    expectOneErrorLine(r, "--password-stdin");
}

TEST_F(Cli, FilesWithoutATextOrThatCannotBeReadTable)
{
    const fs::path pic = picture("photo.jpg");
    fs::create_directory(dir / "folder.jpg");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string mentions;
    };
    const std::string p = u8(pic);
    const std::string folder = u8(dir / "folder.jpg");
    const std::string missing = u8(dir / "missing.jpg");
    // A readable file without text gives status 1; a folder or a missing file gives status 2, with
    // the system's own wording for the missing one.
    for (const Case& c :
         {Case{{"show", p}, 1, "no hidden text"}, Case{{"show", folder}, 2, "Is a directory"},
          Case{{"hide", folder, "--text", "x"}, 2, "Is a directory"},
          Case{{"info", folder}, 2, "Is a directory"}, Case{{"show", missing}, 2, noSuchFileReason()},
          Case{{"hide", missing, "--text", "x"}, 2, noSuchFileReason()}}) {
        const Result r = veil(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        expectOneErrorLine(r, c.mentions);
    }
    // A failed hide must not create the missing file, and must not touch the folder.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(Cli, InfoListsEveryFileAndReportsTheOnesItCannotRead)
{
    const fs::path bare = picture("bare.jpg");
    const fs::path plain = picture("plain.bmp", false);
    const fs::path sealed = picture("sealed.jpg");
    ASSERT_EQ(veil({"hide", u8(plain), "--text", "你好"}).status, 0);
    ASSERT_EQ(veil({"hide", u8(sealed), "--text", "你好", "--password-stdin"}, "pw").status, 0);
    writeFile(dir / "empty.jpg", "");
    writeFile(at("名字 with space.jpg"), "x*?*");
    const std::string missing = u8(dir / "missing.jpg");
    // The missing file sits in the middle of the list, so info must keep going after it.
    const Result r = veil({"info", u8(bare), u8(plain), missing, u8(sealed), u8(dir / "empty.jpg"),
                           u8(at("名字 with space.jpg"))});
    // One unreadable file makes the status 2 even though every other file is listed.
    EXPECT_EQ(r.status, 2);
    // Lines come in argument order and the missing file gets none. An empty file reads as none,
    // and a file whose bytes merely end in the sealed mark counts as sealed.
    EXPECT_EQ(r.out, "none\t" + u8(bare) + "\n" + "plain\t" + u8(plain) + "\n" + "sealed\t" + u8(sealed) +
                         "\n" + "none\t" + u8(dir / "empty.jpg") + "\n" + "sealed\t" +
                         u8(at("名字 with space.jpg")) + "\n");
    expectOneErrorLine(r, missing + ": cannot read: " + noSuchFileReason());

    // With every file readable, info exits 0 and writes nothing on standard error.
    const Result ok = veil({"info", u8(bare), u8(plain)});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");
}

TEST_F(Cli, C1ControlsInNamesAreEscapedInListsAndErrorLines)
{
    // U+009B is the one-byte CSI: a terminal that obeys C1 controls takes "\u009b2J"
    // as ESC [ 2 J and clears the screen.
    const std::string csi = "\xC2\x9B";
    // Under Wine no file can carry a C1 control in its name, so the test cannot run there.
    if (storedCodePageIsGbkOnly())
        GTEST_SKIP() << "code page 936 holds no C1 control, so no file can be named with one here";
    const fs::path pic = picture("a" + csi + "2Jb.jpg");
    // The folder is printed with a trailing separator so that the picture's name can be appended
    // directly.
    std::string folder = u8(dir.path() / "");
    for (std::size_t at = folder.find('\\'); at != std::string::npos; at = folder.find('\\', at + 2))
        folder.insert(at, 1, '\\'); // a name that is escaped has its backslashes doubled

    const Result listed = veil({"info", u8(pic)});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "none\t" + folder + "a\\u009b2Jb.jpg\n");

    const std::string missing = u8(at("gone" + csi + "31m.jpg"));
    const std::string copy = u8(at("no folder" + csi + "5m") / "copy.jpg");
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Error lines put ? where the control was, for info, show, hide on a missing file, and for a
    // folder in an --out path that does not exist.
    for (const Case& c : {Case{{"info", missing}, "gone?31m.jpg: cannot read"},
                          Case{{"show", missing}, "gone?31m.jpg: cannot read"},
                          Case{{"hide", missing, "--text", "x"}, "gone?31m.jpg: cannot read"},
                          Case{{"hide", u8(pic), "--text", "x", "--out", copy}, "no folder?5m"}}) {
        const Result r = veil(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        expectOneErrorLine(r, c.mentions);
        // The control's own two bytes must never reach standard error.
        EXPECT_EQ(r.err.find(csi), std::string::npos) << r.err;
    }
}

TEST_F(Cli, OutputIntoAClosedPipeIsAFailureNotACrash)
{
    const fs::path pic = picture("photo.jpg");
    // A text longer than a pipe holds, as `veil show big.jpg | head -c1` meets it.
    writeFile(at("long.txt"), std::string(1 << 20, 'w'));
    ASSERT_EQ(veil({"hide", u8(pic), "--text-file", u8(at("long.txt"))}).status, 0);
    const std::vector<std::vector<std::string>> commands = {{"info", u8(pic)}, {"--help"}, {"show", u8(pic)}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        Output closed;
        closed.closed = true;
        // Output.closed gives the program an output nobody reads. With SIGPIPE ignored in main,
        // the write fails, and each command must report it on one line with status 2.
        const Result r = runVeil(command, "", closed);
        EXPECT_EQ(r.status, 2);
        expectOneErrorLine(r, "cannot write");
    }
}

// --- writing -------------------------------------------------------------------------

TEST_F(Cli, SavingPlainTwiceLeavesOneTrailer)
{
    // Old texts short and longer than the end that is read first.
    std::string longText;
    // 30000 copies of a three-character word: 90000 characters, 270000 bytes in UTF-8.
    for (int i = 0; i < 30000; ++i)
        longText += "第一次";
    // Run once with a short old text and once with a long one, each time on a fresh picture.
    for (const std::string& first : {std::string("第一次"), longText}) {
        const fs::path pic = picture("photo.jpg");
        const std::string original = readFile(pic);
        ASSERT_EQ(veil({"hide", u8(pic)}, first).status, 0);
        ASSERT_EQ(veil({"hide", u8(pic), "--text", "第二次"}).status, 0);
        // After the second hide in place the file holds the picture and exactly one trailer, the
        // new one.
        EXPECT_EQ(readFile(pic), original + fieldSep + stored("第二次") + plainMark) << first.size();
        EXPECT_EQ(veil({"show", u8(pic)}).out, "第二次\n");
    }
}

TEST_F(Cli, LongTextsBehindPicturesThatHoldMarkerBytesReadBackWhole)
{
    // Picture bytes that hold every marker by chance, and texts far longer than the
    // end of the file read first.
    std::string noisy = veil::testing::tinyJpeg(16, 12);
    // Picture bytes that contain the field separator and the sealed mark many times over, placed
    // before the picture's final two bytes.
    for (int i = 0; i < 20000; ++i)
        noisy += "%&\xA1\xF1*?*\x00";
    noisy += "\xFF\xD9";
    // A four-byte character in every piece, where the stored code page has them (not
    // under Wine).
    const std::string piece = storedCodePageIsGbkOnly() ? "长文本" : "长文本😀";
    std::string longText;
    // 40000 pieces, a text far longer than the end of the file that is read first.
    for (int i = 0; i < 40000; ++i)
        longText += piece;
    struct Case {
        const char* name;
        std::string text;
        std::string password;
    };
    // Short and long texts, each stored plain and sealed, every case written over a fresh copy of
    // the noisy picture.
    for (const Case& c : {Case{"short plain", "短", ""}, Case{"long plain", longText, ""},
                          Case{"short sealed", "短", "pw"}, Case{"long sealed", longText, "pw"}}) {
        const fs::path pic = dir / "noisy.jpg";
        writeFile(pic, noisy);
        writeFile(dir / "text.txt", c.text);
        std::vector<std::string> args = {"hide", u8(pic), "--text-file", u8(dir / "text.txt")};
        if (!c.password.empty())
            args.push_back("--password-stdin");
        ASSERT_EQ(veil(args, c.password).status, 0) << c.name;
        // Hide must keep every picture byte in front of its trailer, even bytes that look like
        // markers.
        EXPECT_TRUE(readFile(pic).starts_with(noisy)) << c.name;
        const Result shown = c.password.empty()
                                 ? veil({"show", "-n", u8(pic)})
                                 : veil({"show", "-n", u8(pic), "--password-stdin"}, c.password);
        EXPECT_EQ(shown.status, 0) << c.name << ": " << shown.err;
        // Compared as a plain bool so a mismatch prints only the size shown, not megabytes of
        // text.
        EXPECT_TRUE(shown.out == c.text) << c.name << ": " << shown.out.size() << " bytes shown";
    }
}

// No earlier text survives a hide: not a plain one under a seal, not an older seal
// under a new one, in place or in a copy.
TEST_F(Cli, EveryOldTrailerIsReplacedInPlaceAndInACopy)
{
    // Runs the same three hides in place and then into a copy.
    for (const bool toCopy : {false, true}) {
        const fs::path pic = picture("photo.jpg");
        const std::string original = readFile(pic);
        const fs::path target = toCopy ? dir / "copy.jpg" : pic;
        std::vector<std::string> out;
        if (toCopy)
            out = {"--out", u8(target)};
        // Each hide reads pic; with toCopy it writes copy.jpg through --out.
        const auto hide = [&](std::vector<std::string> args, const std::string& input = "") {
            args.insert(args.begin(), {"hide", u8(pic)});
            args.insert(args.end(), out.begin(), out.end());
            const Result r = veil(args, input);
            EXPECT_EQ(r.status, 0) << r.err;
            // Each hide into a copy starts from the picture as the last in-place one left it.
            if (toCopy)
                writeFile(pic, readFile(target));
        };
        hide({"--text", "plain words"});
        hide({"--text", "first seal", "--password-stdin"}, "one");
        // A seal must replace the plain text before it, not cover it.
        EXPECT_EQ(readFile(target).find("plain words"), std::string::npos);
        hide({"--text", "second seal", "--password-stdin"}, "two");
        const std::string last = readFile(target);
        // The final file is exactly the picture plus what core::sealText builds for the last text
        // and password, so no earlier trailer remains.
        EXPECT_EQ(last, original + core::sealText("second seal", "two"));
        EXPECT_EQ(veil({"show", u8(target), "--password-stdin"}, "two").out, "second seal\n");
        // The first seal's password no longer opens anything.
        EXPECT_EQ(veil({"show", u8(target), "--password-stdin"}, "one").status, 1);
    }
}

// Pictures a text could spoil, and files that are no pictures: refused without --force,
// with the file untouched; with --force the text goes behind the whole file.
TEST_F(Cli, WhatATextWouldSpoilIsRefusedUnlessForced)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string mentions;
    };
    const std::string jpeg = veil::testing::tinyJpeg(16, 12);
    // A JPEG missing its last two bytes, a text file and an empty file, each with the words of its
    // refusal.
    for (const Case& c : {Case{"cut-off.jpg", jpeg.substr(0, jpeg.size() - 2), "runs to the end of the file"},
                          Case{"notes.txt", "just some words\n", "not a JPEG, BMP or icon picture"},
                          Case{"empty.jpg", "", "not a JPEG, BMP or icon picture"}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = at(c.name);
        writeFile(file, c.bytes);
        const Result refused = veil({"hide", u8(file), "--text", "t"});
        // Refused with status 2 and the file left unchanged.
        EXPECT_EQ(refused.status, 2);
        expectOneErrorLine(refused, c.mentions);
        EXPECT_EQ(readFile(file), c.bytes);
        const Result forced = veil({"hide", u8(file), "--text", "t", "--force"});
        EXPECT_EQ(forced.status, 0) << forced.err;
        // With --force the whole file is kept as it was and the plain trailer goes after it.
        EXPECT_EQ(readFile(file), c.bytes + fieldSep + "t" + plainMark);
        EXPECT_EQ(veil({"show", u8(file)}).out, "t\n");
    }
}

// A valid BMP whose pixels hold A1 F1 and whose last bytes are the plain mark was cut
// at that A1 F1 by a hide: all of it is picture, and it carries no text.
TEST_F(Cli, PixelsThatLookLikeATrailerAreKept)
{
    // A valid BMP, with two bytes inside its pixel data set to the field separator and its last
    // four bytes set to the plain mark.
    std::string bmp = veil::testing::tinyBmp(64, 64);
    bmp.replace(73 - 2, 2, fieldSep);
    bmp.replace(bmp.size() - 4, 4, plainMark);
    const fs::path file = at("marked.bmp");
    writeFile(file, bmp);
    // Such a file holds no text: info says none and show exits with 1.
    EXPECT_EQ(veil({"info", u8(file)}).out, "none\t" + u8(file) + "\n");
    EXPECT_EQ(veil({"show", u8(file)}).status, 1);
    ASSERT_EQ(veil({"hide", u8(file), "--text", "t"}).status, 0);
    // A hide keeps the whole BMP, including the look-alike bytes, and appends its trailer after
    // it.
    EXPECT_EQ(readFile(file), bmp + fieldSep + "t" + plainMark);
}

// Bytes another program left behind the picture stay, and the user is told that
// the program may no longer find them.
TEST_F(Cli, AnotherProgramsBytesAreKeptAndNamed)
{
    const std::string jpeg = veil::testing::tinyJpeg(16, 12);
    // 14 characters plus two control bytes: 16 bytes after the JPEG's own data.
    const std::string foreign = "METADATA-BLOCK\x01\x02";
    const fs::path file = at("photo.jpg");
    writeFile(file, jpeg + foreign);
    const Result r = veil({"hide", u8(file), "--text", "t"});
    // The hide succeeds with status 0 but warns on one line, here "16 bytes after the picture's
    // data".
    EXPECT_EQ(r.status, 0);
    expectOneErrorLine(r, std::to_string(foreign.size()) + " bytes after the picture's data");
    // The foreign bytes stay between the picture and the trailer.
    EXPECT_EQ(readFile(file), jpeg + foreign + fieldSep + "t" + plainMark);
}

// --- usage and help -----------------------------------------------------------------

TEST_F(Cli, UsageErrorsAreOneLineAndExitTwo)
{
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Each usage error exits with 2 and one line: missing or unknown command, a wrong number of
    // files, two password sources, and options that do not belong to the command or take no value.
    for (const Case& c :
         {Case{{}, "no command"}, Case{{"paint"}, "unknown command paint"}, Case{{"info"}, "no FILE"},
          Case{{"show"}, "exactly one FILE"}, Case{{"show", "a.jpg", "b.jpg"}, "exactly one FILE"},
          Case{{"show", "a.jpg", "--password-file", "x", "--password-stdin"}, "can't both"},
          Case{{"show", "a.jpg", "--force"}, "unknown option --force"},
          Case{{"info", "--raw", "a.jpg"}, "unknown option --raw"},
          Case{{"show", "--raw=yes", "a.jpg"}, "takes no value"}}) {
        const Result r = veil(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        expectOneErrorLine(r, c.mentions);
    }
}

TEST_F(Cli, HelpDescribesEachCommand)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    // Help is available as --help, help COMMAND, -h and COMMAND --help; each must name the
    // command's options and words.
    for (const Case& c :
         {Case{{"--help"},
               {"Usage: veil COMMAND", "info FILE", "show FILE", "hide FILE", "--raw", "Exit status"}},
          Case{{"help", "hide"}, {"Usage: veil hide", "--text-file", "--out COPY", "--force"}},
          Case{{"info", "-h"}, {"Usage: veil info", "none", "plain", "sealed"}},
          Case{{"show", "--help"},
               {"Usage: veil show", "--password-file", "--no-newline", "--raw", "line feed"}},
          Case{{"hide", "--help"}, {"--ask-password", "--raw", "stored bytes unchanged", "LF or CR LF"}}}) {
        const Result r = veil(c.args);
        // Help is normal output: status 0, on standard output, with nothing on standard error.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const auto& m : c.mentions)
            EXPECT_NE(r.out.find(m), std::string::npos) << m << " missing from " << c.args[0];
    }
    const Result version = veil({"--version"});
    EXPECT_EQ(version.status, 0);
    // VEIL_VERSION is a string literal joined onto "veil " at compile time.
    EXPECT_EQ(version.out, "veil " VEIL_VERSION "\n");
}

TEST_F(Cli, ADashDashLetsAFileNameStartWithADash)
{
    const fs::path pic = dir / "-odd.jpg";
    writeFile(pic, veil::testing::tinyJpeg(4, 4));
    const fs::path cwd = fs::current_path();
    // Running inside the scratch folder lets the name be the bare "-odd.jpg", which would
    // otherwise read as an option.
    fs::current_path(dir.path());
    const Result hidden = veil({"hide", "--text", "x", "--", "-odd.jpg"});
    const Result info = veil({"info", "--", "-odd.jpg"});
    // The working folder is put back before any check, so a failing expectation cannot leave it
    // changed for later tests.
    fs::current_path(cwd);
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    // info prints the name exactly as it was given after --.
    EXPECT_EQ(info.out, "plain\t-odd.jpg\n");
}

} // namespace

} // namespace veil::clitest
