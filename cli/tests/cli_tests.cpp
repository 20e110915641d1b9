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

Result veil(const std::vector<std::string>& args, const std::string& input = "")
{
    return runVeil(args, input);
}

// --- round trips ---------------------------------------------------------------

enum class Source { Option, File, Stdin };
enum class Target { InPlace, Copy };

struct RoundTrip {
    const char* name;
    std::string text;     // UTF-8
    std::string password; // empty: plain
    Source source;
    Target target;
    bool bmp;
    bool outsideGbk = false;
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class CliRoundTrip : public Cli, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CliRoundTrip, HidesAndShowsTheSameText)
{
    const RoundTrip& c = GetParam();
    if (c.outsideGbk && storedCodePageIsGbkOnly())
        GTEST_SKIP() << outsideGbkUnderWine;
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
    case Source::Stdin:
        input = c.text;
        break;
    }
    if (sealed) {
        if (c.source == Source::Stdin) {
            writeFile(dir / "pw", c.password + "\n");
            args.insert(args.end(), {"--password-file", u8(dir / "pw")});
        } else {
            args.push_back("--password-stdin");
            input = c.password + "\n";
        }
    }
    const fs::path written = c.target == Target::Copy ? dir / "copy.jpg" : pic;
    if (c.target == Target::Copy)
        args.insert(args.end(), {"--out", u8(written)});

    const Result hidden = veil(args, input);
    ASSERT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(hidden.out, "");
    EXPECT_EQ(hidden.err, "");

    const std::string bytes = readFile(written);
    if (c.target == Target::Copy) {
        EXPECT_EQ(readFile(pic), original) << "the picture itself must not change";
    }
    EXPECT_TRUE(bytes.starts_with(original));
    if (sealed) {
        EXPECT_TRUE(endsWith(bytes, sealedMark));
        if (!c.text.empty()) {
            EXPECT_EQ(bytes.find(stored(c.text), original.size()), std::string::npos)
                << "a sealed text must not be readable in the file";
        }
    } else {
        EXPECT_EQ(bytes, original + fieldSep + stored(c.text) + plainMark);
    }

    const Result info = veil({"info", u8(written)});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, std::string(sealed ? "sealed" : "plain") + "\t" + u8(written) + "\n");

    const Result shown = sealed ? veil({"show", u8(written), "--password-stdin"}, c.password + "\r\n")
                                : veil({"show", u8(written)});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, c.text + "\n");
    EXPECT_EQ(shown.err, "");
}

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
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    const std::string gbk = "\xC4\xE3\xBA\xC3"; // 你好 in GBK, not UTF-8
    writeFile(dir / "gbk.txt", gbk);
    ASSERT_EQ(veil({"hide", u8(pic), "--text-file", u8(dir / "gbk.txt"), "--raw"}).status, 0);
    EXPECT_EQ(readFile(pic), original + fieldSep + gbk + plainMark);
    EXPECT_EQ(veil({"show", u8(pic), "--raw"}).out, gbk + "\n");
    EXPECT_EQ(veil({"show", u8(pic), "-n", "--raw"}).out, gbk);
    EXPECT_EQ(veil({"show", u8(pic)}).out, "你好\n");

    // A raw password is its bytes too: the UTF-8 spelling of the same word is another password.
    writeFile(dir / "gbk-pw", "\xC3\xDC\xC2\xEB"); // 密码 in GBK
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "x", "--password-file", u8(dir / "gbk-pw"), "--raw"}).status,
              0);
    EXPECT_EQ(veil({"show", u8(pic), "--password-stdin"}, "密码").out, "x\n");
    EXPECT_EQ(veil({"show", u8(pic), "--password-stdin", "--raw"}, "密码").status, 1);
}

TEST_F(Cli, ShowPrintsExactlyTheTextWithNoNewline)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic)}, "line one\nline two\n").status, 0);
    EXPECT_EQ(veil({"show", "--no-newline", u8(pic)}).out, "line one\nline two\n");
    EXPECT_EQ(veil({"show", u8(pic)}).out, "line one\nline two\n\n");
}

// --- what hide refuses: nothing is written ----------------------------------------

struct Refusal {
    const char* name;
    std::vector<std::string> args; // after "hide FILE"
    std::string input;
    std::string mentions;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class CliRefusal : public Cli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CliRefusal, RefusesWithOneLineAndWritesNothing)
{
    const Refusal& c = GetParam();
    const fs::path pic = picture("photo.jpg");
    writeFile(dir / "zero.txt", std::string("before\0after", 12));
    writeFile(dir / "bad.txt", "caf\xE9");
    writeFile(dir / "empty-pw", "\n");
    writeFile(dir / "pw", "pw\n");
    // The second byte of 啊 and the first of the next character form A1 F1.
    writeFile(dir / "raw.txt", "\xB0\xA1\xF1\xA1");
    // Its last byte opens a two-byte character that never comes.
    writeFile(dir / "cut.txt", "ab\xB0");
#ifndef _WIN32
    fs::create_symlink("photo.jpg", dir / "link.jpg");
#endif
    const std::string original = readFile(pic);
    std::vector<std::string> args = {"hide", u8(pic)};
    for (std::string a : c.args) {
        if (a.starts_with("@"))
            a = u8(dir / a.substr(1));
        args.push_back(a);
    }
    const Result r = veil(args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    expectOneErrorLine(r, c.mentions);
    EXPECT_EQ(readFile(pic), original);
    EXPECT_FALSE(fs::exists(dir / "copy.jpg"));
}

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

INSTANTIATE_TEST_SUITE_P(Cli, CliRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, PlainBulletIsStoredWithForceAndReadsBackFromTheLastOne)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "a●b", "--force"}).status, 0);
    EXPECT_EQ(veil({"show", u8(pic)}).out, "b\n");
}

// --- show and info on files that hold nothing, or can't be read ---------------

TEST_F(Cli, AWrongPasswordShowsNothingOfTheText)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "绝密 top secret", "--password-stdin"}, "right").status, 0);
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
    writeFile(pic, veil::testing::tinyJpeg(16, 12) + veil::core::sealText("crafted secret", ""));
    writeFile(dir / "empty-pw", "");
    for (const Result& r : {veil({"show", u8(pic), "--password-stdin"}, ""),
                            veil({"show", u8(pic), "--password-file", u8(dir / "empty-pw")})}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        expectOneErrorLine(r, "wrong password");
    }
}

TEST_F(Cli, PasswordFilesLoseOneLineBreakAndNothingElse)
{
    struct Case {
        std::string file;
        std::string typed;
        int status;
    };
    for (const Case& c :
         {Case{"pw\n", "pw", 0}, Case{"pw\r\n", "pw", 0}, Case{"pw", "pw", 0}, Case{"pw\n\n", "pw\n", 0},
          Case{"pw\n\n", "pw", 1}, Case{" pw \n", "pw", 1}, Case{" pw \n", " pw ", 0}}) {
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
    for (const Case& c :
         {Case{{"show", p}, 1, "no hidden text"}, Case{{"show", folder}, 2, "Is a directory"},
          Case{{"hide", folder, "--text", "x"}, 2, "Is a directory"},
          Case{{"info", folder}, 2, "Is a directory"}, Case{{"show", missing}, 2, noSuchFileReason()},
          Case{{"hide", missing, "--text", "x"}, 2, noSuchFileReason()}}) {
        const Result r = veil(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        expectOneErrorLine(r, c.mentions);
    }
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
    const Result r = veil({"info", u8(bare), u8(plain), missing, u8(sealed), u8(dir / "empty.jpg"),
                           u8(at("名字 with space.jpg"))});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "none\t" + u8(bare) + "\n" + "plain\t" + u8(plain) + "\n" + "sealed\t" + u8(sealed) +
                         "\n" + "none\t" + u8(dir / "empty.jpg") + "\n" + "sealed\t" +
                         u8(at("名字 with space.jpg")) + "\n");
    expectOneErrorLine(r, missing + ": cannot read: " + noSuchFileReason());

    const Result ok = veil({"info", u8(bare), u8(plain)});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");
}

// --- writing -------------------------------------------------------------------------

TEST_F(Cli, SavingPlainTwiceLeavesOneTrailer)
{
    // Old texts short and longer than the end that is read first.
    std::string longText;
    for (int i = 0; i < 30000; ++i)
        longText += "第一次";
    for (const std::string& first : {std::string("第一次"), longText}) {
        const fs::path pic = picture("photo.jpg");
        const std::string original = readFile(pic);
        ASSERT_EQ(veil({"hide", u8(pic)}, first).status, 0);
        ASSERT_EQ(veil({"hide", u8(pic), "--text", "第二次"}).status, 0);
        EXPECT_EQ(readFile(pic), original + fieldSep + stored("第二次") + plainMark) << first.size();
        EXPECT_EQ(veil({"show", u8(pic)}).out, "第二次\n");
    }
}

TEST_F(Cli, LongTextsBehindPicturesThatHoldMarkerBytesReadBackWhole)
{
    // Picture bytes that hold every marker by chance, and texts far longer than the
    // end of the file read first.
    std::string noisy = veil::testing::tinyJpeg(16, 12);
    for (int i = 0; i < 20000; ++i)
        noisy += "%&\xA1\xF1*?*\x00";
    noisy += "\xFF\xD9";
    // A four-byte character in every piece, where the stored code page has them (not
    // under Wine).
    const std::string piece = storedCodePageIsGbkOnly() ? "长文本" : "长文本😀";
    std::string longText;
    for (int i = 0; i < 40000; ++i)
        longText += piece;
    struct Case {
        const char* name;
        std::string text;
        std::string password;
    };
    for (const Case& c : {Case{"short plain", "短", ""}, Case{"long plain", longText, ""},
                          Case{"short sealed", "短", "pw"}, Case{"long sealed", longText, "pw"}}) {
        const fs::path pic = dir / "noisy.jpg";
        writeFile(pic, noisy);
        writeFile(dir / "text.txt", c.text);
        std::vector<std::string> args = {"hide", u8(pic), "--text-file", u8(dir / "text.txt")};
        if (!c.password.empty())
            args.push_back("--password-stdin");
        ASSERT_EQ(veil(args, c.password).status, 0) << c.name;
        EXPECT_TRUE(readFile(pic).starts_with(noisy)) << c.name;
        const Result shown = c.password.empty()
                                 ? veil({"show", "-n", u8(pic)})
                                 : veil({"show", "-n", u8(pic), "--password-stdin"}, c.password);
        EXPECT_EQ(shown.status, 0) << c.name << ": " << shown.err;
        EXPECT_TRUE(shown.out == c.text) << c.name << ": " << shown.out.size() << " bytes shown";
    }
}

TEST_F(Cli, SealingInPlaceReplacesAPlainTrailerAndKeepsAnOlderSealedOne)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "plain words"}).status, 0);
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "first seal", "--password-stdin"}, "one").status, 0);
    const std::string once = readFile(pic);
    EXPECT_TRUE(once.starts_with(original));
    EXPECT_EQ(once.find("plain words"), std::string::npos);
    EXPECT_EQ(occurrences(once, sealedMark), 1u);

    ASSERT_EQ(veil({"hide", u8(pic), "--text", "second seal", "--password-stdin"}, "two").status, 0);
    const std::string twice = readFile(pic);
    EXPECT_TRUE(twice.starts_with(once));
    EXPECT_EQ(veil({"show", u8(pic), "--password-stdin"}, "two").out, "second seal\n");
    EXPECT_EQ(veil({"show", u8(pic), "--password-stdin"}, "one").status, 1);
}

TEST_F(Cli, ACopyKeepsAnOldTrailerInFrontOfTheNewOne)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "old"}).status, 0);
    const std::string withOld = readFile(pic);
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "new", "--out", u8(dir / "copy.jpg")}).status, 0);
    EXPECT_EQ(readFile(pic), withOld);
    EXPECT_EQ(readFile(dir / "copy.jpg"), withOld + fieldSep + "new" + plainMark);
    EXPECT_EQ(veil({"show", u8(dir / "copy.jpg")}).out, "new\n");
}

// --- usage and help -----------------------------------------------------------------

TEST_F(Cli, UsageErrorsAreOneLineAndExitTwo)
{
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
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
    for (const Case& c :
         {Case{{"--help"},
               {"Usage: veil COMMAND", "info FILE", "show FILE", "hide FILE", "--raw", "Exit status"}},
          Case{{"help", "hide"}, {"Usage: veil hide", "--text-file", "--out COPY", "--force"}},
          Case{{"info", "-h"}, {"Usage: veil info", "none", "plain", "sealed"}},
          Case{{"show", "--help"},
               {"Usage: veil show", "--password-file", "--no-newline", "--raw", "line feed"}},
          Case{{"hide", "--help"}, {"--ask-password", "--raw", "stored bytes unchanged", "LF or CR LF"}}}) {
        const Result r = veil(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const auto& m : c.mentions)
            EXPECT_NE(r.out.find(m), std::string::npos) << m << " missing from " << c.args[0];
    }
    const Result version = veil({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "veil " VEIL_VERSION "\n");
}

TEST_F(Cli, ADashDashLetsAFileNameStartWithADash)
{
    const fs::path pic = dir / "-odd.jpg";
    writeFile(pic, veil::testing::tinyJpeg(4, 4));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    const Result hidden = veil({"hide", "--text", "x", "--", "-odd.jpg"});
    const Result info = veil({"info", "--", "-odd.jpg"});
    fs::current_path(cwd);
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(info.out, "plain\t-odd.jpg\n");
}

} // namespace

} // namespace veil::clitest
