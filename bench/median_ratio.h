#pragma once
// What the benchmark programs print after their runs: each piece of work's median beside
// the median of its floor, measured in the same run, and their ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace veil::bench {

// Prints what the console reporter prints, and keeps the medians for the ratios: the
// wall time, and the "cpu_ms" counter where a benchmark reports one.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                if (const auto cpu = run.counters.find("cpu_ms"); cpu != run.counters.end())
                    cpuMedians[run.run_name.function_name] = cpu->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;
};

// One line for `work` against `floor` (and one more for their processor times when both
// have them); `target` > 0 also says whether the ratio meets it.
inline void printRatio(const MedianReporter& r, const std::string& work, const std::string& floor,
                       double target)
{
    const auto w = r.medians.find(work);
    const auto f = r.medians.find(floor);
    if (w == r.medians.end() || f == r.medians.end() || f->second <= 0)
        return;
    const double ratio = w->second / f->second;
    std::printf("%-26s %9.2f ms  vs %-32s %9.2f ms  ratio %.2f", work.c_str(), w->second, floor.c_str(),
                f->second, ratio);
    if (target > 0)
        std::printf("  (target <= %.1f: %s)", target, ratio <= target ? "met" : "MISSED");
    std::printf("\n");
    const auto wc = r.cpuMedians.find(work);
    const auto fc = r.cpuMedians.find(floor);
    if (wc != r.cpuMedians.end() && fc != r.cpuMedians.end() && fc->second > 0)
        std::printf("%-26s %9.2f ms  vs %-32s %9.2f ms  ratio %.2f  (processor time)\n", "", wc->second, "",
                    fc->second, wc->second / fc->second);
}

} // namespace veil::bench
