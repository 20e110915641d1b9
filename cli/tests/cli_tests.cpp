// Runs the built veil program as a user would: real files, real pipes, a real
// pseudo-terminal for the password prompt.
#include "core/seal.h"
#include "platform/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using veil::testing::readFile;
using veil::testing::ScratchDir;
using veil::testing::writeFile;

namespace {

const std::string fieldSep = "\xA1\xF1";
const std::string plainMark = "*\xA3\xA3*";
const std::string sealedMark = "*?*";

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads `fds` until every one reports its end; returns what each gave.
std::vector<std::string> drain(std::vector<int> fds)
{
    std::vector<std::string> got(fds.size());
    std::vector<pollfd> polls;
    for (int fd : fds)
        polls.push_back({fd, POLLIN, 0});
    std::size_t open = fds.size();
    while (open > 0) {
        if (::poll(polls.data(), polls.size(), 60000) <= 0)
            break;
        for (std::size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(polls[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                got[i].append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(polls[i].fd);
                polls[i].fd = -1;
                --open;
            }
        }
    }
    return got;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs veil in a session of its own (so it has no controlling terminal) with
// `input` on a pipe as its standard input; with `stdoutFile`, its standard output goes
// there instead of to a pipe.
Result veil(std::vector<std::string> args, const std::string& input = "", const char* stdoutFile = nullptr)
{
    args.insert(args.begin(), VEIL_BINARY);
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    const int outFile = stdoutFile ? ::open(stdoutFile, O_WRONLY | O_CLOEXEC) : -1;
    posix_spawn_file_actions_adddup2(&actions, outFile >= 0 ? outFile : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    auto argv = argvOf(args);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (outFile >= 0)
        ::close(outFile);
    Result r;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VEIL_BINARY;
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    std::thread feeder([fd = in[1], input] {
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n <= 0)
                break; // veil did not read it all: that is its right
            rest.remove_prefix(std::size_t(n));
        }
        ::close(fd);
    });
    auto got = drain({out[0], err[0]});
    feeder.join();
    r.status = waitFor(pid);
    r.out = got[0];
    r.err = got[1];
    return r;
}

// Runs veil with a pseudo-terminal as its controlling terminal and standard
// input; answers each prompt in turn. `transcript` gets what the terminal showed.
Result veilOnTerminal(std::vector<std::string> args,
                      const std::vector<std::pair<std::string, std::string>>& dialogue,
                      std::string& transcript, bool* echoAfter = nullptr)
{
    args.insert(args.begin(), VEIL_BINARY);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after setsid, the terminal becomes the controlling one.
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    auto argv = argvOf(args);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    Result r;
    EXPECT_EQ(spawned, 0);
    std::vector<std::string> streams;
    std::thread reader([&] { streams = drain({out[0], err[0]}); });
    transcript.clear();
    std::size_t seen = 0; // each prompt is looked for after the one before
    for (const auto& [prompt, answer] : dialogue) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (transcript.find(prompt, seen) == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                transcript.append(buffer, std::size_t(n));
            }
        }
        const auto at = transcript.find(prompt, seen);
        EXPECT_NE(at, std::string::npos) << "no prompt " << prompt << " in " << transcript;
        if (at != std::string::npos)
            seen = at + prompt.size();
        const std::string line = answer + "\n";
        EXPECT_EQ(::write(master, line.data(), line.size()), ssize_t(line.size()));
    }
    reader.join();
    r.status = waitFor(pid);
    // What the terminal still holds (its echo, if any) after the program ended.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        transcript.append(buffer, std::size_t(n));
    }
    if (echoAfter) {
        struct termios modes {};
        *echoAfter = ::tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    }
    ::close(master);
    r.out = streams.size() > 0 ? streams[0] : "";
    r.err = streams.size() > 1 ? streams[1] : "";
    return r;
}

// Runs veil with its standard output on a terminal: what the terminal received.
std::string veilOutputOnTerminal(std::vector<std::string> args)
{
    args.insert(args.begin(), VEIL_BINARY);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    auto argv = argvOf(args);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    EXPECT_EQ(waitFor(pid), 0);
    std::string got;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, std::size_t(n));
    }
    ::close(master);
    return got;
}

std::string stored(const std::string& utf8)
{
    auto s = veil::platform::text::fromUtf8(utf8);
    EXPECT_TRUE(s.has_value()) << utf8;
    return s.value_or("");
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t occurrences(const std::string& hay, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// An error is one line on standard error, starting with the program's name.
void expectOneErrorLine(const Result& r, const std::string& mentions)
{
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("veil: ")) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << "expected \"" << mentions << "\" in " << r.err;
}

class Cli : public ::testing::Test {
  protected:
    fs::path picture(const std::string& name, bool jpeg = true)
    {
        const fs::path p = dir / name;
        writeFile(p, jpeg ? veil::testing::tinyJpeg(16, 12) : veil::testing::tinyBmp(5, 3));
        return p;
    }
    ScratchDir dir;
};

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
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class CliRoundTrip : public Cli, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CliRoundTrip, HidesAndShowsTheSameText)
{
    const RoundTrip& c = GetParam();
    const fs::path pic = picture(c.bmp ? "photo.bmp" : "photo.jpg", !c.bmp);
    const std::string original = readFile(pic);
    const bool sealed = !c.password.empty();

    std::vector<std::string> args = {"hide", pic.string()};
    std::string input;
    switch (c.source) {
    case Source::Option:
        args.insert(args.end(), {"--text", c.text});
        break;
    case Source::File:
        writeFile(dir / "text.txt", c.text);
        args.insert(args.end(), {"--text-file", (dir / "text.txt").string()});
        break;
    case Source::Stdin:
        input = c.text;
        break;
    }
    if (sealed) {
        if (c.source == Source::Stdin) {
            writeFile(dir / "pw", c.password + "\n");
            args.insert(args.end(), {"--password-file", (dir / "pw").string()});
        } else {
            args.push_back("--password-stdin");
            input = c.password + "\n";
        }
    }
    const fs::path written = c.target == Target::Copy ? dir / "copy.jpg" : pic;
    if (c.target == Target::Copy)
        args.insert(args.end(), {"--out", written.string()});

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

    const Result info = veil({"info", written.string()});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, std::string(sealed ? "sealed" : "plain") + "\t" + written.string() + "\n");

    const Result shown = sealed ? veil({"show", written.string(), "--password-stdin"}, c.password + "\r\n")
                                : veil({"show", written.string()});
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
        RoundTrip{"EmojiPlainInPlace", "smile 😀 and 𠀀 rare", "", Source::Stdin, Target::InPlace, true},
        RoundTrip{"EmojiPlainCopy", "🙂🙃", "", Source::Option, Target::Copy, false},
        RoundTrip{"ChineseSealedInPlace", "密文：你好", "密码123", Source::Option, Target::InPlace, false},
        RoundTrip{"ChineseSealedCopy", "第二行\n第三行\n", "pw", Source::File, Target::Copy, true},
        RoundTrip{"EmojiSealedInPlace", "🔒 secret 😀", "🔑key", Source::Stdin, Target::InPlace, false},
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
    ASSERT_EQ(veil({"hide", pic.string(), "--text-file", (dir / "gbk.txt").string(), "--raw"}).status, 0);
    EXPECT_EQ(readFile(pic), original + fieldSep + gbk + plainMark);
    EXPECT_EQ(veil({"show", pic.string(), "--raw"}).out, gbk + "\n");
    EXPECT_EQ(veil({"show", pic.string(), "-n", "--raw"}).out, gbk);
    EXPECT_EQ(veil({"show", pic.string()}).out, "你好\n");

    // A raw password is its bytes too: the UTF-8 spelling of the same word is another password.
    writeFile(dir / "gbk-pw", "\xC3\xDC\xC2\xEB"); // 密码 in GBK
    ASSERT_EQ(
        veil({"hide", pic.string(), "--text", "x", "--password-file", (dir / "gbk-pw").string(), "--raw"})
            .status,
        0);
    EXPECT_EQ(veil({"show", pic.string(), "--password-stdin"}, "密码").out, "x\n");
    EXPECT_EQ(veil({"show", pic.string(), "--password-stdin", "--raw"}, "密码").status, 1);
}

TEST_F(Cli, ShowPrintsExactlyTheTextWithNoNewline)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", pic.string()}, "line one\nline two\n").status, 0);
    EXPECT_EQ(veil({"show", "--no-newline", pic.string()}).out, "line one\nline two\n");
    EXPECT_EQ(veil({"show", pic.string()}).out, "line one\nline two\n\n");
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
    fs::create_symlink("photo.jpg", dir / "link.jpg");
    const std::string original = readFile(pic);
    std::vector<std::string> args = {"hide", pic.string()};
    for (std::string a : c.args) {
        if (a.starts_with("@"))
            a = (dir / a.substr(1)).string();
        args.push_back(a);
    }
    const Result r = veil(args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    expectOneErrorLine(r, c.mentions);
    EXPECT_EQ(readFile(pic), original);
    EXPECT_FALSE(fs::exists(dir / "copy.jpg"));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusal,
    ::testing::Values(
        Refusal{"BulletInPlainText", {"--text", "a●b"}, "", "--force"},
        Refusal{"BulletInPlainTextFromStdin", {}, "第一●第二", "password"},
        Refusal{
            "BulletPairAcrossCharacters", {"--text-file", "@raw.txt", "--raw"}, "", "across two characters"},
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
        Refusal{"TwoPasswordSources",
                {"--text", "x", "--password-stdin", "--password-file", "@pw"},
                "pw",
                "one way"},
        Refusal{"TextTwice", {"--text", "x", "--text-file", "@pw"}, "", "can't both"},
        Refusal{"MissingTextFile", {"--text-file", "@nothing.txt"}, "", "nothing.txt: cannot read"},
        Refusal{"MissingPasswordFile",
                {"--text", "x", "--password-file", "@nothing"},
                "",
                "nothing: cannot read"},
        Refusal{"NoTerminalToAsk", {"--text", "x", "--ask-password"}, "", "terminal"},
        Refusal{"UnknownOption", {"--text", "x", "--colour"}, "", "unknown option --colour"},
        Refusal{"OptionWithoutValue", {"--text"}, "", "--text needs a value"},
        Refusal{"SecondFile", {"--text", "x", "other.jpg"}, "", "exactly one FILE"},
        Refusal{"CopyIsTheFileItself", {"--text", "x", "--out", "@photo.jpg"}, "", "FILE itself"},
        Refusal{"CopyIsALinkToTheFile", {"--text", "x", "--out", "@link.jpg"}, "", "FILE itself"},
        Refusal{"CopyInAMissingFolder", {"--text", "x", "--out", "@no/copy.jpg"}, "", "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, PlainBulletIsStoredWithForceAndReadsBackFromTheLastOne)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "a●b", "--force"}).status, 0);
    EXPECT_EQ(veil({"show", pic.string()}).out, "b\n");
}

// --- show and info on files that hold nothing, or can't be read ---------------

TEST_F(Cli, AWrongPasswordShowsNothingOfTheText)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "绝密 top secret", "--password-stdin"}, "right").status,
              0);
    for (const std::string wrong : {"wrong", "Right", "", "right "}) {
        const Result r = veil({"show", pic.string(), "--password-stdin"}, wrong);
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
    for (const Result& r : {veil({"show", pic.string(), "--password-stdin"}, ""),
                            veil({"show", pic.string(), "--password-file", (dir / "empty-pw").string()})}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        expectOneErrorLine(r, "wrong password");
    }
}

TEST_F(Cli, EveryCommandFailsWhenItsOutputCannotBeWritten)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "words"}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"info", pic.string()}, {"--help"}, {"show", "--help"}, {"show", pic.string()}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        const Result r = veil(command, "", "/dev/full");
        EXPECT_EQ(r.status, 2);
        expectOneErrorLine(r, "cannot write");
    }
}

TEST_F(Cli, InfoKeepsOneLinePerFileWhateverTheNameHolds)
{
    const fs::path odd = picture("two\nlines\\and\ttab.jpg");
    const fs::path plainName = picture("back\\slash.jpg");
    const Result lines = veil({"info", odd.string(), plainName.string()});
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.out, "none\t" + dir.path().string() + "/two\\nlines\\\\and\\ttab.jpg\n" + "none\t" +
                             plainName.string() + "\n");
    // For scripts: a NUL after each record, the names unchanged.
    for (const char* option : {"-0", "--null"}) {
        const Result records = veil({"info", option, odd.string(), plainName.string()});
        EXPECT_EQ(records.status, 0);
        EXPECT_EQ(records.out, "none\t" + odd.string() + std::string(1, '\0') + "none\t" +
                                   plainName.string() + std::string(1, '\0'));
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
    const std::string shown = veilOutputOnTerminal({"show", "-n", pic.string()});
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
    EXPECT_EQ(shown, "a\\x1b]0;owned\\x07b\\x1b[31mc\\u009b2Jd\\x7f\te\r\r\nf"); // the terminal adds CR to LF
    // Into a pipe, and with --raw, the bytes go out as they are.
    EXPECT_EQ(veil({"show", "-n", pic.string()}).out, hostile);
    EXPECT_NE(veilOutputOnTerminal({"show", "-n", "--raw", pic.string()}).find("\x1B]0;owned\x07"),
              std::string::npos);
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
        ASSERT_EQ(
            veil({"hide", pic.string(), "--text", "t", "--password-file", (dir / "pw").string()}).status, 0);
        const Result r = veil({"show", pic.string(), "--password-stdin"}, c.typed + "\n");
        EXPECT_EQ(r.status, c.status)
            << "file " << ::testing::PrintToString(c.file) << " typed " << ::testing::PrintToString(c.typed);
        EXPECT_EQ(r.out, c.status == 0 ? "t\n" : "");
    }
}

TEST_F(Cli, ASealedFileWithoutAPasswordSourceOrTerminalIsAnError)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "x", "--password-stdin"}, "pw").status, 0);
    const Result r = veil({"show", pic.string()});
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
    const std::string p = pic.string();
    const std::string folder = (dir / "folder.jpg").string();
    const std::string missing = (dir / "missing.jpg").string();
    for (const Case& c : {Case{{"show", p}, 1, "no hidden text"}, Case{{"show", folder}, 2, "Is a directory"},
                          Case{{"hide", folder, "--text", "x"}, 2, "Is a directory"},
                          Case{{"info", folder}, 2, "Is a directory"},
                          Case{{"show", missing}, 2, "No such file or directory"},
                          Case{{"hide", missing, "--text", "x"}, 2, "No such file or directory"}}) {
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
    ASSERT_EQ(veil({"hide", plain.string(), "--text", "你好"}).status, 0);
    ASSERT_EQ(veil({"hide", sealed.string(), "--text", "你好", "--password-stdin"}, "pw").status, 0);
    writeFile(dir / "empty.jpg", "");
    writeFile(dir / "名字 with space.jpg", "x*?*");
    const std::string missing = (dir / "missing.jpg").string();
    const Result r = veil({"info", bare.string(), plain.string(), missing, sealed.string(),
                           (dir / "empty.jpg").string(), (dir / "名字 with space.jpg").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "none\t" + bare.string() + "\n" + "plain\t" + plain.string() + "\n" + "sealed\t" +
                         sealed.string() + "\n" + "none\t" + (dir / "empty.jpg").string() + "\n" +
                         "sealed\t" + (dir / "名字 with space.jpg").string() + "\n");
    expectOneErrorLine(r, missing + ": cannot read: No such file or directory");

    const Result ok = veil({"info", bare.string(), plain.string()});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");
}

// --- writing -------------------------------------------------------------------------

TEST_F(Cli, AnImmutablePictureIsNotChanged)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    if (!veil::testing::setImmutable(pic, true))
        GTEST_SKIP() << "chattr +i is not supported on " << dir.path();
    const Result r = veil({"hide", pic.string(), "--text", "x"});
    veil::testing::setImmutable(pic, false);
    EXPECT_EQ(r.status, 2);
    expectOneErrorLine(r, pic.string() + ": cannot write: Operation not permitted");
    EXPECT_EQ(readFile(pic), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(Cli, SavingPlainTwiceLeavesOneTrailer)
{
    // Old texts short and longer than the end that is read first.
    std::string longText;
    for (int i = 0; i < 30000; ++i)
        longText += "第一次";
    for (const std::string& first : {std::string("第一次"), longText}) {
        const fs::path pic = picture("photo.jpg");
        const std::string original = readFile(pic);
        ASSERT_EQ(veil({"hide", pic.string()}, first).status, 0);
        ASSERT_EQ(veil({"hide", pic.string(), "--text", "第二次"}).status, 0);
        EXPECT_EQ(readFile(pic), original + fieldSep + stored("第二次") + plainMark) << first.size();
        EXPECT_EQ(veil({"show", pic.string()}).out, "第二次\n");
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
    std::string longText;
    for (int i = 0; i < 40000; ++i)
        longText += "长文本😀";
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
        std::vector<std::string> args = {"hide", pic.string(), "--text-file", (dir / "text.txt").string()};
        if (!c.password.empty())
            args.push_back("--password-stdin");
        ASSERT_EQ(veil(args, c.password).status, 0) << c.name;
        EXPECT_TRUE(readFile(pic).starts_with(noisy)) << c.name;
        const Result shown = c.password.empty()
                                 ? veil({"show", "-n", pic.string()})
                                 : veil({"show", "-n", pic.string(), "--password-stdin"}, c.password);
        EXPECT_EQ(shown.status, 0) << c.name << ": " << shown.err;
        EXPECT_TRUE(shown.out == c.text) << c.name << ": " << shown.out.size() << " bytes shown";
    }
}

TEST_F(Cli, SealingInPlaceReplacesAPlainTrailerAndKeepsAnOlderSealedOne)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "plain words"}).status, 0);
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "first seal", "--password-stdin"}, "one").status, 0);
    const std::string once = readFile(pic);
    EXPECT_TRUE(once.starts_with(original));
    EXPECT_EQ(once.find("plain words"), std::string::npos);
    EXPECT_EQ(occurrences(once, sealedMark), 1u);

    ASSERT_EQ(veil({"hide", pic.string(), "--text", "second seal", "--password-stdin"}, "two").status, 0);
    const std::string twice = readFile(pic);
    EXPECT_TRUE(twice.starts_with(once));
    EXPECT_EQ(veil({"show", pic.string(), "--password-stdin"}, "two").out, "second seal\n");
    EXPECT_EQ(veil({"show", pic.string(), "--password-stdin"}, "one").status, 1);
}

TEST_F(Cli, ACopyKeepsAnOldTrailerInFrontOfTheNewOne)
{
    const fs::path pic = picture("photo.jpg");
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "old"}).status, 0);
    const std::string withOld = readFile(pic);
    ASSERT_EQ(veil({"hide", pic.string(), "--text", "new", "--out", (dir / "copy.jpg").string()}).status, 0);
    EXPECT_EQ(readFile(pic), withOld);
    EXPECT_EQ(readFile(dir / "copy.jpg"), withOld + fieldSep + "new" + plainMark);
    EXPECT_EQ(veil({"show", (dir / "copy.jpg").string()}).out, "new\n");
}

TEST_F(Cli, APictureReachedThroughALinkIsSavedIntoItsTarget)
{
    const fs::path pic = picture("photo.jpg");
    const std::string original = readFile(pic);
    fs::create_symlink("photo.jpg", dir / "link.jpg");
    ASSERT_EQ(veil({"hide", (dir / "link.jpg").string(), "--text", "via link"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
    EXPECT_EQ(readFile(pic), original + fieldSep + "via link" + plainMark);
}

// --- the terminal ----------------------------------------------------------------------

TEST_F(Cli, ThePasswordIsAskedOnTheTerminalWithoutEcho)
{
    const fs::path pic = picture("photo.jpg");
    std::string transcript;
    const Result hidden = veilOnTerminal({"hide", pic.string(), "--text", "终端 secret", "--ask-password"},
                                         {{"Password: ", "tty-pw-1"}, {"again: ", "tty-pw-1"}}, transcript);
    ASSERT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(transcript.find("tty-pw-1"), std::string::npos) << transcript;

    const Result shown = veilOnTerminal({"show", pic.string()},
                                        {{"Password for " + pic.string() + ": ", "tty-pw-1"}}, transcript);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "终端 secret\n");
    EXPECT_EQ(transcript.find("tty-pw-1"), std::string::npos) << transcript;

    const Result wrong = veilOnTerminal({"show", pic.string()}, {{"Password for ", "nope"}}, transcript);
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
    const Result r = veilOnTerminal({"hide", pic.string(), "--text", "x", "--ask-password"},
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
    const Result r = veilOnTerminal({"hide", pic.string(), "--text", "x", "--ask-password"},
                                    {{"Password: ", "one"}, {"again: ", "two"}}, transcript);
    EXPECT_EQ(r.status, 2);
    expectOneErrorLine(r, "differ");
    EXPECT_EQ(readFile(pic), original);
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
    const std::string cwd = fs::current_path();
    fs::current_path(dir.path());
    const Result hidden = veil({"hide", "--text", "x", "--", "-odd.jpg"});
    const Result info = veil({"info", "--", "-odd.jpg"});
    fs::current_path(cwd);
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(info.out, "plain\t-odd.jpg\n");
}

} // namespace
