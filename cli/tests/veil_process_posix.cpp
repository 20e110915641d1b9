// The POSIX runners: posix_spawn in a session of its own, so veil has no controlling
// terminal but the pseudo-terminal a test gives it.
#include "cli/tests/veil_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

// The process's environment, handed unchanged to every veil started here, so a variable a test
// sets (such as the user-folder one) reaches veil.
extern char** environ;

namespace veil::clitest {

namespace {

// Reads `fds` until every one reports its end; returns what each gave.
std::vector<std::string> drain(std::vector<int> fds)
{
    // One string per descriptor, in the order of `fds`, so callers pick streams by position.
    std::vector<std::string> got(fds.size());
    std::vector<pollfd> polls;
    for (int fd : fds)
        polls.push_back({fd, POLLIN, 0});
    // Count of descriptors not yet at end; the loop ends when it reaches zero.
    std::size_t open = fds.size();
    while (open > 0) {
        // A minute with no activity, or a poll error, ends the wait; descriptors still open are
        // closed below and their text so far is returned.
        if (::poll(polls.data(), polls.size(), 60000) <= 0)
            break;
        for (std::size_t i = 0; i < polls.size(); ++i) {
            // A closed entry has fd -1, which poll ignores and this check skips.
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
    for (const pollfd& p : polls)
        if (p.fd >= 0)
            ::close(p.fd);
    return got;
}

int waitFor(pid_t pid)
{
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal exit gives its code; death by a signal gives 128 plus the signal, so an interrupt
    // with SIGINT (2) gives 130, the number the interrupt test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pointers point into the strings of `args`, so `args` must outlive the result and stay
// unchanged; the final null ends the list as posix_spawn requires.
std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

Result runVeil(const std::vector<std::string>& args, const std::string& input, const Output& output)
{
    std::vector<std::string> all = args;
    all.insert(all.begin(), VEIL_BINARY);
    auto argv = argvOf(all);

    int in[2], out[2], err[2];
    // Every end is close-on-exec, so veil gets only the copies dup2 places on 0, 1 and 2; other
    // ends left open would keep a pipe from ever reaching end of stream.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    // Closing the reading end before veil starts makes every write veil makes to standard output
    // fail.
    if (output.closed) {
        ::close(out[0]);
        out[0] = -1;
    }
    // Opened without O_CREAT, so the file must already exist, as /dev/full does; if it cannot be
    // opened, veil writes into the pipe instead.
    const int outFile = output.file.empty() ? -1 : ::open(output.file.c_str(), O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outFile >= 0 ? outFile : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session leaves veil with no controlling terminal, so it has no terminal to prompt on.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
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
        // On failure the status stays -1 and both outputs stay empty.
        ADD_FAILURE() << "cannot start " << VEIL_BINARY;
        ::close(in[1]);
        if (out[0] >= 0)
            ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    // The input is written on its own thread while this one drains the outputs, so neither side
    // blocks on a full pipe; closing the end gives veil end of input.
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
    // Standard output, when read, comes first and standard error last, which is how the results
    // are picked out below.
    std::vector<int> fds = {err[0]};
    if (out[0] >= 0)
        fds.insert(fds.begin(), out[0]);
    auto got = drain(fds);
    feeder.join();
    r.status = waitFor(pid);
    r.err = got.back();
    if (out[0] >= 0)
        r.out = got.front();
    return r;
}

Result runVeilOnTerminal(std::vector<std::string> args, const Dialogue& dialogue, std::string& transcript,
                         bool* echoAfter)
{
    args.insert(args.begin(), VEIL_BINARY);
    // O_NOCTTY keeps the test process itself from taking this terminal as its own.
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
    // The pipes are drained on another thread while this one carries on the dialogue through the
    // master.
    std::thread reader([&] { streams = drain({out[0], err[0]}); });
    transcript.clear();
    std::size_t seen = 0; // each prompt is looked for after the one before
    for (const auto& [prompt, answer] : dialogue) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Reads in steps of 100 ms until the prompt appears after `seen` or 30 seconds pass; for
        // "Password: " then "again: ", the second search starts past the first prompt.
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
        // The newline ends the typed line, as Enter would.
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
    // Falls back to empty strings if the reader gave fewer than two streams.
    r.out = streams.size() > 0 ? streams[0] : "";
    r.err = streams.size() > 1 ? streams[1] : "";
    return r;
}

std::string runVeilOutputOnTerminal(std::vector<std::string> args)
{
    args.insert(args.begin(), VEIL_BINARY);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is the terminal; input and errors go to /dev/null, so the text read
    // back is veil's output alone, as the terminal delivered it.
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
    // The output waits in the terminal's buffer until read, after veil has ended.
    EXPECT_EQ(waitFor(pid), 0);
    std::string got;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Reads until 200 ms pass with nothing more to read.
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

} // namespace veil::clitest
