// Sealing and unsealing beside their floor, a bare Crypto++ CAST-256 CFB-8 pass
// over the same bytes; classify and extract on a small and a huge picture with
// the same 1 KiB trailer, where the cost should follow the trailer.
#include "core/carrier.h"
#include "core/seal.h"

#include <benchmark/benchmark.h>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

using namespace veil::core;

constexpr std::string_view Password = "correct horse";

// Printable stored-code-page text: ASCII and two-byte characters, no zero byte.
std::string makeText(std::size_t n)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E), lead(0xB0, 0xF7), trail(0xA1, 0xFE);
    std::string t;
    while (t.size() + 2 <= n) {
        if (rng() % 2 == 0) {
            t.push_back(static_cast<char>(ascii(rng)));
        } else {
            t.push_back(static_cast<char>(lead(rng)));
            t.push_back(static_cast<char>(trail(rng)));
        }
    }
    while (t.size() < n) {
        t.push_back('x');
    }
    return t;
}

// Picture-like bytes: random, so FieldSep, "%" and "&" occur by chance throughout.
std::string makePicture(std::size_t n)
{
    std::mt19937_64 rng(7);
    std::string p(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(p.data() + i, &v, 8);
    }
    return p;
}

void BM_Seal(benchmark::State& state)
{
    const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(sealText(text, Password));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Unseal(benchmark::State& state)
{
    const std::string file =
        makePicture(4096) + sealText(makeText(static_cast<std::size_t>(state.range(0))), Password);
    if (!unsealText(file, Password).accepted) {
        state.SkipWithError("sealed file does not open");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(unsealText(file, Password));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The floor: a keyed CFB-8 object and one ProcessData over as many bytes as the
// sealed payload (text, FieldSep, password). No digest, no IV, no Base64.
template <class Direction> void floorCfb8(benchmark::State& state)
{
    const std::string data =
        makeText(static_cast<std::size_t>(state.range(0))) + std::string(FieldSep) + std::string(Password);
    CryptoPP::byte key[CryptoPP::SHA1::DIGESTSIZE] = {1, 2, 3};
    CryptoPP::byte iv[CryptoPP::CAST256::BLOCKSIZE] = {4, 5, 6};
    std::string out(data.size(), '\0');
    for (auto _ : state) {
        Direction cfb(key, sizeof key, iv, 1);
        cfb.ProcessData(reinterpret_cast<CryptoPP::byte*>(out.data()),
                        reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_FloorCfb8Encrypt(benchmark::State& state)
{
    floorCfb8<CryptoPP::CFB_Mode<CryptoPP::CAST256>::Encryption>(state);
}

void BM_FloorCfb8Decrypt(benchmark::State& state)
{
    floorCfb8<CryptoPP::CFB_Mode<CryptoPP::CAST256>::Decryption>(state);
}

// One picture per size, shared by the carrier benchmarks: a 100 MiB buffer is
// made once, with a 1 KiB plain and a ~1 KiB sealed trailer behind copies of it.
const std::string& carrierFile(std::int64_t pictureSize, bool sealed)
{
    static std::map<std::pair<std::int64_t, bool>, std::string> files;
    auto& file = files[{pictureSize, sealed}];
    if (file.empty()) {
        file = makePicture(static_cast<std::size_t>(pictureSize));
        file += sealed ? sealText(makeText(740), Password) : buildPlainTrailer(makeText(1024));
    }
    return file;
}

void BM_Classify(benchmark::State& state)
{
    const std::string& file = carrierFile(state.range(0), true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(classifyCarrier(file));
    }
}

void BM_ExtractPlain(benchmark::State& state)
{
    const std::string& file = carrierFile(state.range(0), false);
    if (extractPlainText(file).size() != 1024) {
        state.SkipWithError("plain trailer does not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(extractPlainText(file));
    }
}

void BM_ExtractSealed(benchmark::State& state)
{
    const std::string& file = carrierFile(state.range(0), true);
    if (extractSealedCipher(file).empty()) {
        state.SkipWithError("sealed trailer does not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(extractSealedCipher(file));
    }
}

void BM_StripPlain(benchmark::State& state)
{
    const std::string& file = carrierFile(state.range(0), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stripPlainTrailer(file));
    }
}

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

BENCHMARK(BM_Seal)->Arg(KiB)->Arg(MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorCfb8Encrypt)->Arg(KiB)->Arg(MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unseal)->Arg(KiB)->Arg(MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorCfb8Decrypt)->Arg(KiB)->Arg(MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classify)->Arg(MiB)->Arg(100 * MiB);
BENCHMARK(BM_ExtractPlain)->Arg(MiB)->Arg(100 * MiB);
BENCHMARK(BM_ExtractSealed)->Arg(MiB)->Arg(100 * MiB);
BENCHMARK(BM_StripPlain)->Arg(MiB)->Arg(100 * MiB);

} // namespace

BENCHMARK_MAIN();
