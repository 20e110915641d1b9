// Peak memory of the editor with a big picture, on the null backend (no display, so
// what is measured is the editor's own handling of the file), against the floor of
// the same work: one whole read of the file, which loading cannot do without.
//  - BM_FloorReadOnce: platform::readWholeFile of the picture;
//  - BM_Load: the picture dropped on the canvas;
//  - BM_LoadSave: loaded, a text typed, saved in place (plain);
//  - BM_LoadSaveCopy: loaded, a text typed, saved as a copy;
//  - BM_LoadUnseal: a sealed picture loaded and unsealed with its password.
// Each run happens in a child process, whose peak resident size (ru_maxrss) is the
// counter "peak_MiB"; "over_file_MiB" is what it needs beyond the file's size.
// The picture (VEIL_BENCH_MIB, default 500 MiB: a JPEG's start followed by
// incompressible bytes) lives in VEIL_BENCH_DIR (default: the temporary folder).
#include "core/carrier.h"
#include "core/seal.h"
#include "editor/assets.h"
#include "editor/editor.h"
#include "editor/window_table.h"
#include "platform/files/files.h"
#include "platform/runtime/null/null_runtime.h"
#include "testing/fixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace veil;

namespace {

std::size_t bigSize()
{
    const char* mib = std::getenv("VEIL_BENCH_MIB");
    return std::size_t(mib ? std::atoi(mib) : 500) << 20;
}

fs::path benchDir()
{
    const char* base = std::getenv("VEIL_BENCH_DIR");
    return fs::path(base ? base : fs::temp_directory_path().string());
}

// Written in pieces, so that this process stays small: its children inherit it.
fs::path makePicture(const std::string& name, const std::string& trailer)
{
    const fs::path p = benchDir() / ("veil-editor-bench-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    const std::string head = testing::tinyJpeg(64, 64);
    out.write(head.data(), std::streamsize(head.size()));
    std::string chunk(std::size_t(1) << 20, '\0');
    std::mt19937_64 random(7);
    for (std::size_t written = head.size(); written < bigSize(); written += chunk.size()) {
        for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
            const auto v = random();
            for (int k = 0; k < 8; ++k)
                chunk[i + std::size_t(k)] = char(v >> (8 * k));
        }
        out.write(chunk.data(), std::streamsize(chunk.size()));
    }
    out.write(trailer.data(), std::streamsize(trailer.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p;
}

const std::string password = "correct horse";

const fs::path& plainPicture()
{
    static const fs::path p = [] {
        auto path = makePicture("plain.jpg", core::buildPlainTrailer("an old text"));
        std::atexit([] { fs::remove(plainPicture()); });
        return path;
    }();
    return p;
}

const fs::path& sealedPicture()
{
    static const fs::path p = [] {
        auto path = makePicture("sealed.jpg", core::sealText("a sealed text", password));
        std::atexit([] { fs::remove(sealedPicture()); });
        return path;
    }();
    return p;
}

// Runs `work` in a child process; its peak resident size in bytes.
double childPeak(const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        try {
            work();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the measured run failed");
    return double(usage.ru_maxrss) * 1024.0;
}

void measure(benchmark::State& state, const fs::path& picture, const std::function<void()>& work)
{
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, childPeak(work));
    const double mib = 1024.0 * 1024.0;
    state.counters["peak_MiB"] = peak / mib;
    state.counters["over_file_MiB"] = (peak - double(fs::file_size(picture))) / mib;
}

// The editor on the null backend, as a user drives it.
struct Session {
    platform::NullRuntime runtime;
    editor::Editor program{runtime, editor::Assets::load()};
    platform::NullWindow& window = [this]() -> platform::NullWindow& {
        program.open();
        return runtime.window(editor::role::mainWindow);
    }();

    void load(const fs::path& p)
    {
        window.dropFiles(editor::role::pictureCanvas, {p.string()});
        if (runtime.window(editor::role::mainWindow)
                .canvas(editor::role::pictureCanvas)
                .pictureSize()
                .width == 0)
            throw std::runtime_error("not loaded");
    }
};

void BM_FloorReadOnce(benchmark::State& state)
{
    const fs::path& p = plainPicture();
    measure(state, p, [&] {
        platform::Bytes bytes;
        if (!platform::readWholeFile(p.string(), bytes))
            throw std::runtime_error("cannot read");
        benchmark::DoNotOptimize(bytes.data());
    });
}

void BM_Load(benchmark::State& state)
{
    const fs::path& p = plainPicture();
    measure(state, p, [&] {
        Session s;
        s.load(p);
    });
}

void BM_LoadSave(benchmark::State& state)
{
    const fs::path& p = plainPicture();
    measure(state, p, [&] {
        Session s;
        s.load(p);
        s.window.type(editor::role::textBox, "an old text");
        s.window.click(editor::role::saveButton);
    });
}

void BM_LoadSaveCopy(benchmark::State& state)
{
    const fs::path& p = plainPicture();
    const fs::path copy = fs::path(p).replace_extension(".copy.jpg");
    measure(state, p, [&] {
        Session s;
        s.load(p);
        s.window.type(editor::role::textBox, "a new text");
        s.runtime.nextFile(copy.string());
        s.window.click(editor::role::saveAsButton);
        if (!fs::exists(copy))
            throw std::runtime_error("no copy");
    });
    fs::remove(copy);
}

void BM_LoadUnseal(benchmark::State& state)
{
    const fs::path& p = sealedPicture();
    measure(state, p, [&] {
        Session s;
        s.load(p);
        s.window.click(editor::role::encryptCheck);
        s.window.type(editor::role::passwordBox, password);
        s.window.click(editor::role::unlockButton);
        if (s.window.editBox(editor::role::textBox).text() != "a sealed text")
            throw std::runtime_error("not unsealed");
    });
}

} // namespace

BENCHMARK(BM_FloorReadOnce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadSaveCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadUnseal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
