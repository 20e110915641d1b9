#pragma once
// Running the programs as whole processes, for the benchmarks that time them from the
// outside (startup_bench, close_bench).
//
// The programs run from a private copy in a folder of the bench's own (VEIL_BENCH_DIR,
// default: the system's temporary folder), with HOME, XDG_RUNTIME_DIR and the XDG
// folders inside it: no hand-off file (st.tmp) of anyone else's is found, beside the
// programs or in the user's own folder, and none of the bench's is left to anyone.
//
// Each start: a fresh pipe, its write end's number in VEIL_READY_FD, the program spawned
// (posix_spawn, no shell, its own process group, output discarded); the program writes
// one byte once its first paint is done. A program still running when its run is over
// gets SIGTERM, SIGKILL after 2 s, and is reaped: no child outlives a run, nor an
// interrupted bench (SIGINT, SIGTERM, SIGHUP: the program goes at once, the rest of the
// bench is skipped and the folder removed).
#include "bench/median_ratio.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace veil::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr auto readyTimeout = std::chrono::seconds(10);
inline constexpr auto termTimeout = std::chrono::seconds(2);

// The process group of the program running now, and the signal that interrupted the
// bench.
inline volatile sig_atomic_t runningGroup = 0;
inline volatile sig_atomic_t interruptedBy = 0;

inline void endProgramAndStop(int signal)
{
    if (const pid_t group = runningGroup; group > 0)
        ::kill(-group, SIGKILL);
    interruptedBy = signal;
}

inline void stopOnSignals()
{
    struct sigaction stop {};
    stop.sa_handler = endProgramAndStop;
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &stop, nullptr);
}

// After an interruption: ends the bench by the same signal, once it has cleaned up.
inline void raiseInterruption()
{
    if (interruptedBy == 0)
        return;
    std::fflush(nullptr);
    ::signal(interruptedBy, SIG_DFL);
    ::raise(interruptedBy);
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

inline double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// A started program, in a process group of its own; ended and reaped when it goes.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid), exit_(int(::syscall(SYS_pidfd_open, pid, 0)))
    {
        runningGroup = pid;
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the program to end by itself, at most `timeout`; the moment it ended,
    // or nothing. It is reaped then: its status and processor time are kept.
    std::optional<Clock::time_point> waitForExit(std::chrono::milliseconds timeout)
    {
        if (pid_ <= 0 || exit_.get() < 0)
            return std::nullopt;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || interruptedBy != 0)
                return std::nullopt;
            pollfd p{exit_.get(), POLLIN, 0};
            const int n = ::poll(&p, 1, int(left.count()));
            if (n > 0) {
                const auto ended = Clock::now();
                reap();
                return ended;
            }
            if (n < 0 && errno != EINTR)
                return std::nullopt;
        }
    }

    // Ends the program if it still runs. Its processor time (user and system) over its
    // whole life, exit included; 0 when it was ended before.
    double end()
    {
        if (pid_ <= 0)
            return cpuSeconds_;
        ::kill(-pid_, SIGTERM);
        const auto deadline = Clock::now() + termTimeout;
        siginfo_t info{};
        // Waited for without reaping, so that the group still exists for SIGKILL.
        while (Clock::now() < deadline) {
            info.si_pid = 0;
            if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
                break;
            ::usleep(2000);
        }
        ::kill(-pid_, SIGKILL); // whatever is left of the group
        reap();
        return cpuSeconds_;
    }

    // The status wait4 gave, once the program was reaped.
    int status() const { return status_; }

  private:
    void reap()
    {
        ::kill(-pid_, SIGKILL); // what the program left behind in its group
        rusage usage{};
        while (::wait4(pid_, &status_, 0, &usage) < 0 && errno == EINTR) {
        }
        cpuSeconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        pid_ = -1;
        runningGroup = 0;
    }

    pid_t pid_;
    Fd exit_; // readable once the program has ended
    int status_ = 0;
    double cpuSeconds_ = 0;
};

// A program started and ready for input, or why not.
struct Started {
    std::unique_ptr<Child> child;
    Clock::time_point spawned;
    Clock::time_point ready;
    std::string failure;
};

// The bench's folder: the programs' copies, HOME and the XDG folders.
class ProgramRuns {
  public:
    // Copies `programs` (paths) into a folder named after the bench.
    ProgramRuns(std::string_view bench, const std::vector<std::string>& programs)
    {
        const char* base = std::getenv("VEIL_BENCH_DIR");
        dir_ = fs::path(base ? base : fs::temp_directory_path().string()) /
               (std::string(bench) + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "programs");
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
        for (const std::string& from : programs) {
            fs::copy_file(from, dir_ / "programs" / fs::path(from).filename(),
                          fs::copy_options::overwrite_existing);
            // The user guide lies beside the programs, as in the build tree.
            const fs::path guide = fs::path(from).parent_path() / "veil-guide.html";
            if (fs::exists(guide))
                fs::copy_file(guide, dir_ / "programs" / guide.filename(),
                              fs::copy_options::overwrite_existing);
        }
        makeEnvironment();
    }
    ~ProgramRuns()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ProgramRuns(const ProgramRuns&) = delete;
    ProgramRuns& operator=(const ProgramRuns&) = delete;

    std::string path(std::string_view name) const { return (dir_ / "programs" / name).string(); }

    // Starts the program and waits for its byte.
    Started startReady(const std::string& program) const
    {
        Started s;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            s.failure = std::string("pipe: ") + std::strerror(errno);
            return s;
        }
        Fd readEnd(ends[0]);
        Fd writeEnd(ends[1]);
        // The write end alone crosses the exec (the bench starts one program at a time).
        ::fcntl(writeEnd.get(), F_SETFD, 0);

        std::vector<std::string> env = environment_;
        env.push_back("VEIL_READY_FD=" + std::to_string(writeEnd.get()));
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string name = program;
        char* const argv[] = {name.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD})
            sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = -1;
        s.spawned = Clock::now();
        const int error = ::posix_spawn(&pid, name.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            s.failure = program + ": " + std::strerror(error);
            return s;
        }
        s.child = std::make_unique<Child>(pid);
        // Only the child holds the write end now: its exit shows as end of file.
        writeEnd.reset();

        const auto deadline = s.spawned + readyTimeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                s.failure = program + " gave no sign within 10 s";
                return s;
            }
            pollfd p{readEnd.get(), POLLIN, 0};
            const int n = ::poll(&p, 1, int(left.count()));
            if (interruptedBy != 0) {
                s.failure = "interrupted";
                return s;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                s.failure = std::string("poll: ") + std::strerror(errno);
                return s;
            }
            if (n == 0)
                continue;
            char byte = 0;
            const ssize_t got = ::read(readEnd.get(), &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            s.ready = Clock::now();
            if (got != 1)
                s.failure = program + " ended before its first paint";
            return s;
        }
    }

  private:
    void makeEnvironment()
    {
        const fs::path home = dir_ / "home";
        const fs::path runtime = dir_ / "runtime";
        for (const fs::path& d : {home, runtime}) {
            fs::create_directories(d);
            fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
        }
        constexpr std::string_view replaced[] = {"VEIL_READY_FD",   "QT_QPA_PLATFORM", "HOME",
                                                 "XDG_RUNTIME_DIR", "XDG_CACHE_HOME",  "XDG_CONFIG_HOME",
                                                 "XDG_DATA_HOME",   "XDG_STATE_HOME"};
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string_view entry = *e;
            const std::string_view name = entry.substr(0, entry.find('='));
            bool drop = false;
            for (std::string_view r : replaced)
                drop = drop || name == r;
            if (!drop)
                environment_.emplace_back(entry);
        }
        environment_.push_back("HOME=" + home.string());
        environment_.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        environment_.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        environment_.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        environment_.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        environment_.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
    }

    fs::path dir_;
    std::vector<std::string> environment_; // without VEIL_READY_FD
};

// One benchmark per program, the floor first, each one timed round per iteration.
inline void registerProgramBenchmarks(void (*measure)(benchmark::State&, std::string_view))
{
    const std::pair<const char*, std::string_view> programs[] = {
        {"BM_MinimalQtWindow", "minimal_qt_window"}, {"BM_Veilpic", "veilpic"}, {"BM_Veilpeek", "veilpeek"}};
    for (const auto& [benchmarkName, program] : programs)
        benchmark::RegisterBenchmark(benchmarkName, measure, program)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->ReportAggregatesOnly(true);
}

// Google Benchmark set up for whole programs: the programs alternate, so that a drifting
// load on the machine affects all alike, `repetitions` rounds each; flags given on the
// command line come after these and win. False (said on standard error) on a flag it does
// not know or without a DISPLAY to start the programs on.
inline bool initialiseProgramBench(int argc, char** argv, int repetitions)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string rounds = "--benchmark_repetitions=" + std::to_string(repetitions);
    args.insert(args.begin() + 1, {interleave.data(), rounds.data()});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "no DISPLAY: run the bench under an X server, e.g. xvfb-run -a %s\n", argv[0]);
        return false;
    }
    stopOnSignals();
    return true;
}

// Runs the registered benchmarks after one untimed round of each program (`failureOf`
// runs one and gives its failure, empty when it went well): the page cache then holds
// the programs and the libraries, as it does for every later round. Prints each
// program's median against the floor's under `heading`; throws when a round failed or
// the bench was interrupted.
inline void runProgramBenchmarks(const ProgramRuns& runs,
                                 const std::function<std::string(const std::string& program)>& failureOf,
                                 const char* heading, double target)
{
    for (const char* name : {"minimal_qt_window", "veilpic", "veilpeek"})
        if (const std::string failure = failureOf(runs.path(name)); !failure.empty())
            throw std::runtime_error(failure);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (interruptedBy != 0)
        throw std::runtime_error("interrupted");
    std::printf("\nMedians and ratios (%s):\n", heading);
    printRatio(reporter, "BM_Veilpic", "BM_MinimalQtWindow", target);
    printRatio(reporter, "BM_Veilpeek", "BM_MinimalQtWindow", target);
}

} // namespace veil::bench
