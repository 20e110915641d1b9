// The viewer's view command on a big picture: the hidden text is read from the file's
// end, against the floor of the same work (one read of the file's last 64 KiB) and
// against reading the whole file as a plain reading of the rules would.
//  - BM_ViewFromTheEnd: readCarrier (the file's end, and the JPEG's scan data to its
//    end marker, since a trailer begins only after it), extract the plain text;
//  - BM_FloorLastBlock: pread of the last 64 KiB and nothing else;
//  - BM_WholeRead: readWholeFile, classify, extract.
// The file (a JPEG of 100 MiB of incompressible scan data, a short plain trailer)
// lives in VEIL_BENCH_DIR (default: the system's temporary folder) and is warm in the
// page cache, as it is right after the picture was loaded.
#include "common/carrier_file.h"
#include "core/carrier.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t bigSize = std::size_t(100) << 20;

const std::string& bigPicture()
{
    static const std::string path = [] {
        const char* base = std::getenv("VEIL_BENCH_DIR");
        const fs::path p = fs::path(base ? base : fs::temp_directory_path().string()) /
                           ("veil-view-bench-" + std::to_string(::getpid()) + ".jpg");
        std::string bytes(bigSize, '\0');
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const auto v = random();
            for (int k = 0; k < 8; ++k)
                bytes[i + std::size_t(k)] = char(v >> (8 * k));
        }
        // A JPEG's structure around the noise: a scan header, scan data without
        // markers, the end marker. The view walks the scan data to find that end.
        std::replace(bytes.begin(), bytes.end(), '\xFF', '\xFE');
        const std::string scan("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12);
        bytes.replace(0, scan.size(), scan);
        bytes.replace(bytes.size() - 2, 2, "\xFF\xD9", 2);
        bytes += veil::core::buildPlainTrailer("a text hidden behind a big picture");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + p.string());
        std::atexit([] { fs::remove(fs::path(bigPicture())); });
        return p.string();
    }();
    return path;
}

void BM_ViewFromTheEnd(benchmark::State& state)
{
    const std::string& path = bigPicture();
    for (auto _ : state) {
        const auto carrier = veil::common::readCarrier(path, veil::core::ImageWalk::IfMarked);
        if (!carrier || carrier->layout.kind != veil::core::CarrierKind::Plain)
            state.SkipWithError("not plain");
        else
            benchmark::DoNotOptimize(veil::core::extractPlainText(carrier->last));
    }
}

void BM_FloorLastBlock(benchmark::State& state)
{
    const std::string& path = bigPicture();
    std::string block(64 * 1024, '\0');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        benchmark::DoNotOptimize(::pread(fd, block.data(), block.size(), size - off_t(block.size())));
        ::close(fd);
    }
}

void BM_WholeRead(benchmark::State& state)
{
    const std::string& path = bigPicture();
    for (auto _ : state) {
        std::string file;
        if (!veil::platform::readWholeFile(path, file))
            state.SkipWithError("cannot read");
        if (veil::core::classifyCarrier(file) != veil::core::CarrierKind::Plain)
            state.SkipWithError("not plain");
        benchmark::DoNotOptimize(veil::core::extractPlainText(file));
    }
}

} // namespace

BENCHMARK(BM_ViewFromTheEnd)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_FloorLastBlock)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_WholeRead)->Unit(benchmark::kMicrosecond)->Repetitions(9);

BENCHMARK_MAIN();
