// The command-line tool as whole processes, against the floor of the same work:
//  - `veil hide` in place on a 100 MiB picture vs `cp` of it plus `sync` of the copy
//    (both write 100 MiB and flush it to disk);
//  - `veil info` on 1000 small pictures vs `cat` of the same files (a process that
//    opens them all) and vs opening and closing them in this process.
// Medians over repetitions (interleaved) and their ratios are printed at the end.
// The files live in VEIL_BENCH_DIR (default: the system's temporary folder).
#include "bench/median_ratio.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t bigSize = std::size_t(100) << 20;
constexpr int smallCount = 1000;

fs::path workDir;
std::vector<std::string> smallFiles;

std::string veilBinary()
{
    if (const char* env = std::getenv("VEIL_BINARY"))
        return env;
    return VEIL_BINARY;
}

// Runs a program to its end with its output discarded; false when it failed.
bool runProgram(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1; // info/show report "nothing" as 1
}

void writeBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

void makeFiles()
{
    const char* base = std::getenv("VEIL_BENCH_DIR");
    workDir = fs::path(base ? base : fs::temp_directory_path().string()) /
              ("veil-cli-bench-" + std::to_string(::getpid()));
    fs::create_directories(workDir);

    // Incompressible bytes behind a JPEG start, like a large photo.
    std::string big(bigSize, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= big.size(); i += 8) {
        const auto v = random();
        for (int k = 0; k < 8; ++k)
            big[i + std::size_t(k)] = char(v >> (8 * k));
    }
    big.replace(0, 4, "\xFF\xD8\xFF\xE0", 4);
    writeBytes(workDir / "big.jpg", big);

    fs::create_directory(workDir / "small");
    const std::string small = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(600, 'p') + "\xFF\xD9";
    for (int i = 0; i < smallCount; ++i) {
        const fs::path p = workDir / "small" / ("p" + std::to_string(i) + ".jpg");
        writeBytes(p, i % 3 == 0   ? small
                      : i % 3 == 1 ? small + "\xA1\xF1text*\xA3\xA3*"
                                   : small + "%abc&*?*");
        smallFiles.push_back(p.string());
    }
}

void BM_VeilHideInPlace100MiB(benchmark::State& state)
{
    const std::string path = (workDir / "big.jpg").string();
    for (auto _ : state) {
        if (!runProgram({veilBinary(), "hide", path, "--text", "基准测试 benchmark text"}))
            state.SkipWithError("veil hide failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bigSize));
}

void BM_FloorCpAndSync100MiB(benchmark::State& state)
{
    const std::string from = (workDir / "big.jpg").string();
    const std::string to = (workDir / "copy.jpg").string();
    for (auto _ : state) {
        if (!runProgram({"cp", from, to}) || !runProgram({"sync", to}))
            state.SkipWithError("cp or sync failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bigSize));
}

void BM_VeilInfo1000(benchmark::State& state)
{
    std::vector<std::string> args = {veilBinary(), "info"};
    args.insert(args.end(), smallFiles.begin(), smallFiles.end());
    for (auto _ : state) {
        if (!runProgram(args))
            state.SkipWithError("veil info failed");
    }
}

void BM_FloorCat1000(benchmark::State& state)
{
    std::vector<std::string> args = {"cat"};
    args.insert(args.end(), smallFiles.begin(), smallFiles.end());
    for (auto _ : state) {
        if (!runProgram(args))
            state.SkipWithError("cat failed");
    }
}

void BM_FloorOpenClose1000InProcess(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& f : smallFiles) {
            const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(fd);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

BENCHMARK(BM_VeilHideInPlace100MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(BM_FloorCpAndSync100MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(BM_VeilInfo1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(7);
BENCHMARK(BM_FloorCat1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(7);
BENCHMARK(BM_FloorOpenClose1000InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    // Alternate the benchmarks so that a drifting disk affects work and floor alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    if (!fs::exists(veilBinary())) {
        std::fprintf(stderr, "veil not found at %s (set VEIL_BINARY)\n", veilBinary().c_str());
        return 1;
    }
    makeFiles();
    veil::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedians and ratios:\n");
    veil::bench::printRatio(reporter, "BM_VeilHideInPlace100MiB", "BM_FloorCpAndSync100MiB", 1.5);
    veil::bench::printRatio(reporter, "BM_VeilInfo1000", "BM_FloorCat1000", 0);
    veil::bench::printRatio(reporter, "BM_VeilInfo1000", "BM_FloorOpenClose1000InProcess", 0);
    std::error_code ec;
    fs::remove_all(workDir, ec);
    benchmark::Shutdown();
    return 0;
}
