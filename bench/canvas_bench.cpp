// Showing a big photo on the canvas, against the floor of the same work: libjpeg
// decoding the same bytes at the same scale (what `djpeg -scale 1/8` does), and the
// djpeg command itself for reference.
//  - BM_CanvasShowsJpeg: the file read, handed to the editor-sized canvas of a Qt
//    window (offscreen), painted once (grab), as when a picture is dropped;
//  - BM_FloorLibjpegEighth: the file read, decoded by libjpeg at 1/8 in memory;
//  - BM_FloorDjpegCommand: `djpeg -scale 1/8 FILE > /dev/null`, a whole process.
//  - BM_PeakJpeg, BM_PeakBmp, BM_PeakEmptyWindow: the peak resident size of a child
//    process doing the show once (counter "peak_MiB", and "over_file_MiB" beyond the
//    file's size); the empty window is what Qt itself costs.
// Pictures: 6000 x 4000, a JPEG (quality 85) and a 24-bit BMP (72 MB), made in
// VEIL_BENCH_DIR (default: the temporary folder). Run as is: QT_QPA_PLATFORM defaults to
// offscreen here.
#include "platform/files/files.h"
#include "platform/runtime/qt/qt_runtime.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace veil;

namespace {

constexpr int pictureWidth = 6000;
constexpr int pictureHeight = 4000;

fs::path benchDir()
{
    const char* base = std::getenv("VEIL_BENCH_DIR");
    return fs::path(base ? base : fs::temp_directory_path().string());
}

// Rows written one at a time: bottom-up, 24 bits, each row padded to 4 bytes.
void writeBigBmp(const fs::path& path, int width, int height)
{
    const std::uint32_t rowBytes = (std::uint32_t(width) * 3 + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * std::uint32_t(height);
    std::string header = testing::tinyBmp(1, 1).substr(0, 54);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            header[at + std::size_t(k)] = char(v >> (8 * k));
    };
    put32(2, 54 + dataBytes);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    put32(34, dataBytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), std::streamsize(header.size()));
    std::string row(rowBytes, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = char(x * 255 / width);
            row[std::size_t(x) * 3 + 1] = char(y * 255 / height);
            row[std::size_t(x) * 3 + 2] = char((x ^ y) & 0x3F);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

const fs::path& jpegFile()
{
    static const fs::path p = [] {
        const fs::path path = benchDir() / ("veil-canvas-bench-" + std::to_string(::getpid()) + ".jpg");
        testing::writeBigJpeg(path, pictureWidth, pictureHeight, 85);
        std::atexit([] { fs::remove(jpegFile()); });
        return path;
    }();
    return p;
}

const fs::path& bmpFile()
{
    static const fs::path p = [] {
        const fs::path path = benchDir() / ("veil-canvas-bench-" + std::to_string(::getpid()) + ".bmp");
        writeBigBmp(path, pictureWidth, pictureHeight);
        std::atexit([] { fs::remove(bmpFile()); });
        return path;
    }();
    return p;
}

platform::Bytes readAll(const fs::path& p)
{
    platform::Bytes bytes;
    if (!platform::readWholeFile(p.string(), bytes))
        throw std::runtime_error("cannot read " + p.string());
    return bytes;
}

// A window with the editor's canvas (328 x 399), on the Qt backend.
struct CanvasWindow {
    platform::QtRuntime runtime;
    platform::QtWindow& window = [this]() -> platform::QtWindow& {
        platform::WindowSpec design;
        design.role = "mainWindow";
        design.place = {50, 50, 710, 479};
        platform::ControlSpec canvas;
        canvas.kind = platform::ControlKind::Canvas;
        canvas.role = "pictureCanvas";
        canvas.place = {0, 1, 328, 399};
        design.controls.push_back(canvas);
        auto& w = static_cast<platform::QtWindow&>(runtime.createWindow(design));
        runtime.open(w);
        return w;
    }();

    // Hands the file's bytes to the canvas and paints it once; the painted width.
    int show(const fs::path& p)
    {
        window.canvas("pictureCanvas").setPicture(readAll(p));
        const QImage painted = window.controlWidget("pictureCanvas")->grab().toImage();
        if (window.canvas("pictureCanvas").pictureSize().width != pictureWidth)
            throw std::runtime_error("not shown");
        return painted.width();
    }
};

void BM_CanvasShowsJpeg(benchmark::State& state)
{
    const fs::path& p = jpegFile();
    CanvasWindow w;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.show(p));
}

void BM_FloorLibjpegEighth(benchmark::State& state)
{
    const fs::path& p = jpegFile();
    for (auto _ : state) {
        const platform::Bytes bytes = readAll(p);
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        std::vector<JSAMPLE> image(std::size_t(info.output_width) * info.output_components *
                                   info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = image.data() + std::size_t(info.output_scanline) * info.output_width *
                                              std::size_t(info.output_components);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(image.data());
    }
}

// Runs `argv` with standard output into /dev/null; waits for it. Its peak resident size.
double runChild(std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed");
    return double(usage.ru_maxrss) * 1024.0;
}

void BM_FloorDjpegCommand(benchmark::State& state)
{
    const fs::path& p = jpegFile();
    for (auto _ : state)
        runChild({"djpeg", "-scale", "1/8", p.string()});
}

// The peak of a child showing `kind` ("jpeg", "bmp", "empty") once.
void measurePeak(benchmark::State& state, const std::string& kind, const fs::path* file)
{
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, runChild({"/proc/self/exe", "--show-once", kind, file ? file->string() : ""}));
    const double mib = 1024.0 * 1024.0;
    state.counters["peak_MiB"] = peak / mib;
    if (file)
        state.counters["over_file_MiB"] = (peak - double(fs::file_size(*file))) / mib;
}

void BM_PeakJpeg(benchmark::State& state)
{
    measurePeak(state, "jpeg", &jpegFile());
}

void BM_PeakBmp(benchmark::State& state)
{
    measurePeak(state, "bmp", &bmpFile());
}

void BM_PeakEmptyWindow(benchmark::State& state)
{
    measurePeak(state, "empty", nullptr);
}

} // namespace

BENCHMARK(BM_CanvasShowsJpeg)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FloorLibjpegEighth)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FloorDjpegCommand)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PeakJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakBmp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakEmptyWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The child of the peak benchmarks: one show, then out.
    if (argc == 4 && std::strcmp(argv[1], "--show-once") == 0) {
        CanvasWindow w;
        if (std::strcmp(argv[2], "empty") != 0)
            w.show(argv[3]);
        else
            w.window.controlWidget("pictureCanvas")->grab();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
