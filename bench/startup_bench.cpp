// Start to first painted window: veilpic and veilpeek against the floor, a minimal Qt 6
// Widgets program that shows one empty window (minimal_qt_window), measured the same way
// in the same run.
//
// Run it under a real X server, not Qt's offscreen platform:
//     xvfb-run -a build/bench/startup_bench
// The programs start on the bench's DISPLAY (QT_QPA_PLATFORM is taken out of their
// environment); without a DISPLAY the bench refuses to run.
//
// How a program is started, ended and kept apart from the user's files is
// bench/program_runs.h's. The time runs from the spawn to the byte every one of them
// writes once its first paint is done; then the program is ended. Medians over
// interleaved repetitions (30 unless --benchmark_repetitions says otherwise) and their
// ratios are printed at the end, with the programs' processor time (cpu_ms: their whole
// life, exit included), which a busy machine sways less than the wall time.
#include "bench/median_ratio.h"
#include "bench/program_runs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using veil::bench::interruptedBy;

constexpr int defaultRepetitions = 30;

std::unique_ptr<veil::bench::ProgramRuns> runs;

struct Start {
    std::optional<double> seconds; // spawn to the byte
    std::string failure;
    double cpuSeconds = 0; // the program's processor time, to its end
};

// Starts one program and waits for its byte, then ends it.
Start timeToFirstPaint(const std::string& program)
{
    veil::bench::Started s = runs->startReady(program);
    if (!s.failure.empty())
        return {std::nullopt, s.failure};
    const double cpu = s.child->end();
    return {std::chrono::duration<double>(s.ready - s.spawned).count(), {}, cpu};
}

void measure(benchmark::State& state, std::string_view name)
{
    const std::string program = runs->path(name);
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

} // namespace

int main(int argc, char** argv)
{
    // A start varies by a fifth on a busy machine, hence many repetitions.
    veil::bench::registerProgramBenchmarks(measure);
    if (!veil::bench::initialiseProgramBench(argc, argv, defaultRepetitions))
        return 1;
    int status = 0;
    try {
        runs = std::make_unique<veil::bench::ProgramRuns>(
            "veil-startup-bench",
            std::vector<std::string>{VEIL_FLOOR_BINARY, VEIL_EDITOR_BINARY, VEIL_VIEWER_BINARY});
        veil::bench::runProgramBenchmarks(
            *runs, [](const std::string& program) { return timeToFirstPaint(program).failure; },
            "start to first painted window", 1.3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        status = 1;
    }
    runs.reset();
    benchmark::Shutdown();
    veil::bench::raiseInterruption();
    return status;
}
