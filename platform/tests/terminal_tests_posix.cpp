// The password prompt on a real pseudo-terminal, under a small job-control shell of
// the test's own: the prompt stopped with Ctrl+Z (or SIGSTOP) and continued with fg
// must leave the terminal echoing while stopped and not echoing once it asks again.
#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace veil::platform::terminal {
namespace {

// How long any one step may take before the test gives up on it (a hang is a
// failure, not a wait forever). Never a measure of speed.
constexpr auto stepLimit = std::chrono::seconds(20);

void writeByte(int fd, char c)
{
    while (::write(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

// The shell's side: a session of its own on the terminal, the prompt run in a process
// group of its own in the foreground, as a shell runs a job. When the job stops, the
// shell takes the terminal back and reports 'S'; told 'f', it puts its own terminal
// modes back (echo on, as a shell does for its command line), gives the terminal to
// the job and continues it; when the job ends it reports 'E'. The job sends what it
// read (or "!" and the failure) down `result`.
[[noreturn]] void runShell(const std::string& slaveName, int report, int command, int result)
{
    ::setsid();
    const int tty = ::open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
    if (tty < 0)
        ::_exit(90);
    std::signal(SIGTTOU, SIG_IGN);
    struct termios shellModes {};
    ::tcgetattr(tty, &shellModes);
    int go[2];
    if (::pipe(go) != 0)
        ::_exit(91);
    const pid_t job = ::fork();
    if (job == 0) {
        ::close(report);
        ::close(command);
        ::setpgid(0, 0);
        std::signal(SIGTTOU, SIG_DFL);
        char c;
        while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        core::Secret typed;
        const IoResult r = readSecretLine("pw: ", typed);
        const std::string answer = r ? std::string(typed.view()) : "!" + r.reason;
        (void)!::write(result, answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(result); // the job's alone, so the test sees its end
    ::setpgid(job, job);
    ::tcsetpgrp(tty, job);
    (void)!::write(report, &job, sizeof job);
    writeByte(go[1], 'g');
    for (;;) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(92);
        }
        if (WIFSTOPPED(status)) {
            ::tcsetpgrp(tty, ::getpgrp());
            writeByte(report, 'S');
            char c = 0;
            while (::read(command, &c, 1) < 0 && errno == EINTR) {
            }
            ::tcsetattr(tty, TCSANOW, &shellModes);
            ::tcsetpgrp(tty, job);
            ::kill(-job, SIGCONT);
            continue;
        }
        writeByte(report, 'E');
        ::_exit(0);
    }
}

class JobOnTerminal {
  public:
    JobOnTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        const std::string slaveName = ::ptsname(master_);
        int report[2], command[2], result[2];
        if (::pipe(report) != 0 || ::pipe(command) != 0 || ::pipe(result) != 0)
            return;
        shell_ = ::fork();
        if (shell_ == 0) {
            ::close(master_);
            ::close(report[0]);
            ::close(command[1]);
            ::close(result[0]);
            runShell(slaveName, report[1], command[0], result[1]);
        }
        ::close(report[1]);
        ::close(command[0]);
        ::close(result[1]);
        report_ = report[0];
        command_ = command[1];
        result_ = result[0];
        if (!readFully(report_, &job_, sizeof job_))
            job_ = -1;
    }
    JobOnTerminal(const JobOnTerminal&) = delete;
    JobOnTerminal& operator=(const JobOnTerminal&) = delete;
    ~JobOnTerminal()
    {
        // Whatever became of the test: nothing is left stopped or running.
        if (job_ > 0)
            ::kill(-job_, SIGKILL);
        if (shell_ > 0) {
            ::kill(shell_, SIGKILL);
            while (::waitpid(shell_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        for (int fd : {master_, report_, command_, result_})
            if (fd >= 0)
                ::close(fd);
    }

    bool started() const { return job_ > 0; }
    pid_t job() const { return job_; }
    const std::string& transcript() const { return shown_; }

    // Waits until the terminal has shown `text` for the `nth` time.
    bool shows(const std::string& text, int nth)
    {
        const auto until = std::chrono::steady_clock::now() + stepLimit;
        while (count(text) < nth && std::chrono::steady_clock::now() < until) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                shown_.append(buffer, std::size_t(n));
            }
        }
        return count(text) >= nth;
    }
    void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    bool echoing() const
    {
        struct termios modes {};
        return ::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    }
    // The next thing the shell reports ('S' stopped, 'E' ended), or 0 when none came.
    char nextReport()
    {
        pollfd p{report_, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, int(std::chrono::milliseconds(stepLimit).count())) <= 0 || ::read(report_, &c, 1) != 1)
            return 0;
        return c;
    }
    void foreground() { writeByte(command_, 'f'); }
    std::string answer()
    {
        std::string got;
        char buffer[256];
        pollfd p{result_, POLLIN, 0};
        while (::poll(&p, 1, int(std::chrono::milliseconds(stepLimit).count())) > 0) {
            const ssize_t n = ::read(result_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, std::size_t(n));
        }
        return got;
    }

  private:
    static bool readFully(int fd, void* into, std::size_t size)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, int(std::chrono::milliseconds(stepLimit).count())) > 0 &&
               ::read(fd, into, size) == ssize_t(size);
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (auto at = shown_.find(text); at != std::string::npos; at = shown_.find(text, at + 1))
            ++n;
        return n;
    }

    int master_ = -1, report_ = -1, command_ = -1, result_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    std::string shown_;
};

struct Stop {
    const char* name;
    bool byKey; // Ctrl+Z typed, which the prompt sees; else SIGSTOP, which it cannot
    friend void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }
};

class PromptStopped : public ::testing::TestWithParam<Stop> {};

TEST_P(PromptStopped, EchoesWhileStoppedAndNotWhenAskingAgain)
{
    JobOnTerminal terminal;
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.shows("pw: ", 1)) << terminal.transcript();
    EXPECT_FALSE(terminal.echoing());

    if (GetParam().byKey) {
        terminal.type("half");
        terminal.type("\x1A"); // Ctrl+Z: the terminal stops the job and drops the half line
    } else {
        ASSERT_EQ(::kill(terminal.job(), SIGSTOP), 0);
    }
    ASSERT_EQ(terminal.nextReport(), 'S');
    if (GetParam().byKey) {
        EXPECT_TRUE(terminal.echoing()) << "the shell got the terminal back without echo";
    }

    terminal.foreground();
    ASSERT_TRUE(terminal.shows("pw: ", 2)) << "no prompt after fg: " << terminal.transcript();
    EXPECT_FALSE(terminal.echoing()) << "asking again with echo on";
    terminal.type("after fg\n");
    EXPECT_EQ(terminal.answer(), "after fg");
    EXPECT_EQ(terminal.nextReport(), 'E');
    EXPECT_TRUE(terminal.echoing());
    EXPECT_EQ(terminal.transcript().find("after fg"), std::string::npos) << terminal.transcript();
    EXPECT_EQ(terminal.transcript().find("half"), std::string::npos) << terminal.transcript();
}

INSTANTIATE_TEST_SUITE_P(Terminal, PromptStopped,
                         ::testing::Values(Stop{"ctrlZ", true}, Stop{"stopSignal", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace veil::platform::terminal
