// Arbitrary bytes through what the canvas does with a file: probe, and when accepted,
// decode at full size and at a small scaled size, as a window of any size asks for; and
// the Exif orientation the Windows decoder turns by. picture_checks.h lists what must
// hold.
//
// The limit the canvas decodes under is lowered here to 256 KiB: at the programs' own
// limit a header announcing 60000 x 60000 costs seconds of decoding under the
// sanitizers, and every mutation of it as much, so the fuzzer would hardly move. The
// real limit is the same code with a bigger number; the slow files that show it hold
// are in regressions/picture_fuzz/, run once by fuzz/tests. scripts/fuzz runs this
// target with libFuzzer's malloc limit a little above the lowered one, so that no single
// allocation on the way may pass it by much either.
#include "fuzz/picture_checks.h"
#include "platform/runtime/picture.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
// 64 Ki pixels, a JPEG of 2048 x 2048 at an eighth: each decodes in a millisecond or so
// under the sanitizers, with the JPEG decoder instrumented.
constexpr std::int64_t fuzzLimit = 256 << 10;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Qt tells of every corrupt picture on stderr; at thousands a second that buries
    // the fuzzer's own report.
    QLoggingCategory::setFilterRules("qt.gui.imageio*=false");
    veil::platform::picture::setAllocationLimit(fuzzLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto broken = veil::fuzz::brokenPictureInvariant(bytes)) {
        std::fprintf(stderr, "invariant failed: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
