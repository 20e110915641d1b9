// The cases only POSIX systems have: a real pseudo-terminal for the password
// prompt and for shown text, a full disk (/dev/full), names holding control
// characters, symbolic links and immutable files.
#include "cli/tests/cli_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace veil::clitest {

namespace {

Result veil(const std::vector<std::string>& args, const std::string& input = "")
{
    return runVeil(args, input);
}

TEST_F(Cli, EveryCommandFailsWhenItsOutputCannotBeWritten)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", u8(pic), "--text", "words"}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"info", u8(pic)}, {"--help"}, {"show", "--help"}, {"show", u8(pic)}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        const Result r = runVeil(command, "", Output{"/dev/full"});
        EXPECT_EQ(r.status, 2);
        expectOneErrorLine(r, "cannot write");
    }
}

TEST_F(Cli, InfoKeepsOneLinePerFileWhateverTheNameHolds)
{
    const fs::path odd = picture("two\nlines\\and\ttab.jpg");
    const fs::path plainName = picture("back\\slash.jpg");
    const Result lines = veil({"info", u8(odd), u8(plainName)});
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.out, "none\t" + u8(dir.path()) + "/two\\nlines\\\\and\\ttab.jpg\n" + "none\t" +
                             u8(plainName) + "\n");
    // For scripts: a NUL after each record, the names unchanged.
    for (const char* option : {"-0", "--null"}) {
        const Result records = veil({"info", option, u8(odd), u8(plainName)});
        EXPECT_EQ(records.status, 0);
        EXPECT_EQ(records.out, "none\t" + u8(odd) + std::string(1, '\0') + "none\t" + u8(plainName) +
                                   std::string(1, '\0'));
    }
}

TEST_F(Cli, AHiddenTextCannotSteerTheTerminal)
{
    // A title change, a colour, a C1 control (U+009B) and DEL, between ordinary text.
    const std::string hostile = "a\x1B]0;owned\x07"
                                "b\x1B[31mc\xC2\x9B"
                                "2Jd\x7F\te\r\nf";
    const fs::path pic = dir / "hostile.jpg";
    writeFile(pic, veil::testing::tinyJpeg(16, 12) + fieldSep + stored(hostile) + plainMark);
    const std::string shown = runVeilOutputOnTerminal({"show", "-n", u8(pic)});
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
    EXPECT_EQ(shown, "a\\x1b]0;owned\\x07b\\x1b[31mc\\u009b2Jd\\x7f\te\r\r\nf"); // the terminal adds CR to LF
    // Into a pipe, and with --raw, the bytes go out as they are.
    EXPECT_EQ(veil({"show", "-n", u8(pic)}).out, hostile);
    EXPECT_NE(runVeilOutputOnTerminal({"show", "-n", "--raw", u8(pic)}).find("\x1B]0;owned\x07"),
              std::string::npos);
}

TEST_F(Cli, AnImmutablePictureIsNotChanged)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    if (!veil::testing::setImmutable(pic, true))
        GTEST_SKIP() << "chattr +i is not supported on " << dir.path();
    const Result r = veil({"hide", u8(pic), "--text", "x"});
    veil::testing::setImmutable(pic, false);
    EXPECT_EQ(r.status, 2);
    expectOneErrorLine(r, u8(pic) + ": cannot write: Operation not permitted");
    EXPECT_EQ(readFile(pic), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The system's file size limit (RLIMIT_FSIZE) makes writes past a size fail, as a full
// disk would; veil inherits it. Set for one scope, with the signal it sends ignored.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
    bool ok_ = false;
};

TEST_F(Cli, AFailedWriteSaysWhatBecameOfTheFile)
{
    // A picture with a second name is written in place, its old trailer kept in memory.
    const std::string picture = veil::testing::tinyJpeg(16, 12);
    const std::string old = picture + fieldSep + "old text" + plainMark;
    const std::string text(4000, 'n');
    const ScratchDir own;
    const std::string variable = veil::testing::userFolderVariable();
    struct Case {
        const char* name;
        rlim_t limit;
        std::string line;
    };
    for (const Case& c : {
             // The old trailer fits under the limit: it goes back.
             Case{"put back", old.size() + 10,
                  ": cannot write: File too large; nothing was written, the file is as it was"},
             // Neither the new trailer nor the old one can be written whole, but what
             // was written is what the file held: it was never changed.
             Case{"changed nothing", picture.size() + 2,
                  ": cannot write: File too large; nothing was written, the file is as it was"},
         }) {
        const fs::path pic = at("photo.jpg");
        writeFile(pic, old);
        if (!fs::exists(at("also.jpg")))
            fs::create_hard_link(pic, at("also.jpg"));
        veil::testing::setEnvironment(variable.c_str(), own.path().c_str());
        Result r;
        {
            const FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            r = veil({"hide", u8(pic), "--text", text});
        }
        veil::testing::setEnvironment(variable.c_str(), nullptr);
        EXPECT_EQ(r.status, 2) << c.name;
        expectOneErrorLine(r, u8(pic) + c.line);
        EXPECT_TRUE(readFile(pic) == old) << c.name;
        EXPECT_EQ(readFile(at("also.jpg")), readFile(pic)) << c.name;
        // No piece of a copy is left anywhere.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << c.name;
        EXPECT_FALSE(fs::exists(own / "veil" / "photo.old.jpg")) << c.name;
    }
}

TEST_F(Cli, APictureReachedThroughALinkIsSavedIntoItsTarget)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    fs::create_symlink("photo.jpg", dir / "link.jpg");
    ASSERT_EQ(veil({"hide", u8(dir / "link.jpg"), "--text", "via link"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
    EXPECT_EQ(readFile(pic), original + fieldSep + "via link" + plainMark);
}

// --- the terminal ----------------------------------------------------------------------

TEST_F(Cli, ThePasswordIsAskedOnTheTerminalWithoutEcho)
{
    const fs::path pic = picture("photo.jpg");
    std::string transcript;
    const Result hidden =
        runVeilOnTerminal({"hide", u8(pic), "--text", "终端 secret", "--ask-password"},
                          {{"Password: ", "tty-pw-1"}, {"again: ", "tty-pw-1"}}, transcript);
    ASSERT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(transcript.find("tty-pw-1"), std::string::npos) << transcript;

    const Result shown =
        runVeilOnTerminal({"show", u8(pic)}, {{"Password for " + u8(pic) + ": ", "tty-pw-1"}}, transcript);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "终端 secret\n");
    EXPECT_EQ(transcript.find("tty-pw-1"), std::string::npos) << transcript;

    const Result wrong = runVeilOnTerminal({"show", u8(pic)}, {{"Password for ", "nope"}}, transcript);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "");
}

TEST_F(Cli, AnInterruptAtThePromptEndsTheProgramWithTheEchoBackOn)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    std::string transcript;
    bool echo = false;
    // Ctrl-C typed in the middle of the password.
    const Result r = runVeilOnTerminal({"hide", u8(pic), "--text", "x", "--ask-password"},
                                       {{"Password: ", "half\x03"}}, transcript, &echo);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_TRUE(echo);
    EXPECT_EQ(readFile(pic), original);
    EXPECT_EQ(transcript.find("half"), std::string::npos) << transcript;
}

TEST_F(Cli, TwoDifferentPasswordsOnTheTerminalWriteNothing)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    std::string transcript;
    const Result r = runVeilOnTerminal({"hide", u8(pic), "--text", "x", "--ask-password"},
                                       {{"Password: ", "one"}, {"again: ", "two"}}, transcript);
    EXPECT_EQ(r.status, 2);
    expectOneErrorLine(r, "differ");
    EXPECT_EQ(readFile(pic), original);
}

} // namespace

} // namespace veil::clitest
