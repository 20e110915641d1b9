// Start to first painted window: veilpic and veilpeek against the floor, a minimal Qt 6
// Widgets program that shows one empty window (minimal_qt_window), measured the same way
// in the same run.
//
// Run it under a real X server, not Qt's offscreen platform:
//     xvfb-run -a build/bench/startup_bench
// The programs start on the bench's DISPLAY (QT_QPA_PLATFORM is taken out of their
// environment); without a DISPLAY the bench refuses to run.
//
// Each start: a fresh pipe, its write end's number in VEIL_READY_FD, the program spawned
// (posix_spawn, no shell, its own process group, output discarded). The time runs from
// the spawn to the byte every one of them writes once its first paint is done; then the
// group gets SIGTERM, SIGKILL after 2 s, and the program is reaped: no child outlives a
// start, nor an interrupted bench. Medians over interleaved repetitions (30 unless
// --benchmark_repetitions says otherwise) and their ratios are printed at the end, with
// the programs' processor time (cpu_ms: their whole life, exit included), which a busy
// machine sways less than the wall time.
//
// The programs run from a private copy in a folder of the bench's own (VEIL_BENCH_DIR,
// default: the system's temporary folder), with HOME, XDG_RUNTIME_DIR and the XDG
// folders inside it: no hand-off file (st.tmp) of anyone else's is found, beside the
// programs or in the user's own folder, and none of the bench's is left to anyone.
#include "bench/median_ratio.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto readyTimeout = std::chrono::seconds(10);
constexpr auto termTimeout = std::chrono::seconds(2);
constexpr int defaultRepetitions = 30;

fs::path workDir;
std::vector<std::string> childEnvironment; // without VEIL_READY_FD

std::string programPath(std::string_view name)
{
    return (workDir / "programs" / name).string();
}

// The programs, the floor among them, side by side in a folder of our own.
void copyPrograms()
{
    const fs::path programs = workDir / "programs";
    fs::create_directories(programs);
    for (const char* from : {VEIL_FLOOR_BINARY, VEIL_EDITOR_BINARY, VEIL_VIEWER_BINARY})
        fs::copy_file(from, programs / fs::path(from).filename(), fs::copy_options::overwrite_existing);
    const fs::path guide = fs::path(VEIL_EDITOR_BINARY).parent_path() / "veil-guide.html";
    if (fs::exists(guide))
        fs::copy_file(guide, programs / guide.filename(), fs::copy_options::overwrite_existing);
}

void makeEnvironment()
{
    const fs::path home = workDir / "home";
    const fs::path runtime = workDir / "runtime";
    for (const fs::path& dir : {home, runtime}) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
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
            childEnvironment.emplace_back(entry);
    }
    childEnvironment.push_back("HOME=" + home.string());
    childEnvironment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    childEnvironment.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
    childEnvironment.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    childEnvironment.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
    childEnvironment.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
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

// The process group of the program running now, and the signal that interrupted the
// bench: the program goes at once, the rest of the run is skipped and the folder removed.
volatile sig_atomic_t runningGroup = 0;
volatile sig_atomic_t interruptedBy = 0;

extern "C" void endProgramAndStop(int signal)
{
    if (const pid_t group = runningGroup; group > 0)
        ::kill(-group, SIGKILL);
    interruptedBy = signal;
}

// A started program, in a process group of its own; ended and reaped when it goes.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) { runningGroup = pid; }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The child's processor time (user and system) over its whole life: also what it
    // spent after the byte and in its exit; 0 when it was ended before.
    double end()
    {
        if (pid_ <= 0)
            return 0;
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
        int status = 0;
        rusage usage{};
        while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        runningGroup = 0;
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

  private:
    pid_t pid_;
};

struct Start {
    std::optional<double> seconds; // spawn to the byte
    std::string failure;
    double cpuSeconds = 0; // the program's processor time, to its end
};

// Starts one program and waits for its byte, then ends it.
Start timeToFirstPaint(const std::string& program)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {std::nullopt, std::string("pipe: ") + std::strerror(errno)};
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    // The write end alone crosses the exec (this process runs one benchmark at a time).
    ::fcntl(writeEnd.get(), F_SETFD, 0);

    std::vector<std::string> env = childEnvironment;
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
    for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const auto started = Clock::now();
    const int error = ::posix_spawn(&pid, name.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return {std::nullopt, program + ": " + std::strerror(error)};
    Child child(pid);
    // Only the child holds the write end now: its exit shows as end of file.
    writeEnd.reset();

    const auto deadline = started + readyTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {std::nullopt, program + " gave no sign within 10 s"};
        pollfd p{readEnd.get(), POLLIN, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (interruptedBy != 0)
            return {std::nullopt, "interrupted"};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, std::string("poll: ") + std::strerror(errno)};
        if (n == 0)
            continue;
        char byte = 0;
        const ssize_t got = ::read(readEnd.get(), &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        const auto ready = Clock::now();
        if (got != 1)
            return {std::nullopt, program + " ended before its first paint"};
        const double cpu = child.end();
        return {std::chrono::duration<double>(ready - started).count(), {}, cpu};
    }
}

void measure(benchmark::State& state, std::string_view name)
{
    const std::string program = programPath(name);
    double cpu = 0;
    for (auto _ : state) {
        if (interruptedBy != 0) {
            state.SkipWithError("interrupted");
            break;
        }
        const Start start = timeToFirstPaint(program);
        if (!start.seconds) {
            state.SkipWithError(start.failure.c_str());
            break;
        }
        state.SetIterationTime(*start.seconds);
        cpu += start.cpuSeconds;
    }
    // Less swayed by the machine's other work than the wall time; exits included.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

void BM_MinimalQtWindow(benchmark::State& state)
{
    measure(state, "minimal_qt_window");
}

void BM_Veilpic(benchmark::State& state)
{
    measure(state, "veilpic");
}

void BM_Veilpeek(benchmark::State& state)
{
    measure(state, "veilpeek");
}

BENCHMARK(BM_MinimalQtWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Veilpic)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Veilpeek)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Alternate the programs so that a drifting load on the machine affects all alike;
    // a start varies by a fifth on a busy machine, hence many repetitions. Flags given
    // on the command line come after these and win.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(defaultRepetitions);
    args.insert(args.begin() + 1, {interleave.data(), repetitions.data()});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "no DISPLAY: run the bench under an X server, e.g. xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = endProgramAndStop;
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &stop, nullptr);
    const char* base = std::getenv("VEIL_BENCH_DIR");
    workDir = fs::path(base ? base : fs::temp_directory_path().string()) /
              ("veil-startup-bench-" + std::to_string(::getpid()));
    int status = 0;
    try {
        fs::create_directories(workDir);
        fs::permissions(workDir, fs::perms::owner_all, fs::perm_options::replace);
        copyPrograms();
        makeEnvironment();
        // One untimed start each: the page cache holds the programs and the libraries,
        // as it does for every later start.
        for (const char* name : {"minimal_qt_window", "veilpic", "veilpeek"}) {
            const Start warm = timeToFirstPaint(programPath(name));
            if (!warm.seconds)
                throw std::runtime_error(warm.failure);
        }
        veil::bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (interruptedBy != 0)
            throw std::runtime_error("interrupted");
        std::printf("\nMedians and ratios (start to first painted window):\n");
        veil::bench::printRatio(reporter, "BM_Veilpic", "BM_MinimalQtWindow", 1.3);
        veil::bench::printRatio(reporter, "BM_Veilpeek", "BM_MinimalQtWindow", 1.3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(workDir, ec);
    benchmark::Shutdown();
    if (interruptedBy != 0) {
        std::fflush(nullptr);
        ::signal(interruptedBy, SIG_DFL);
        ::raise(interruptedBy);
    }
    return status;
}
