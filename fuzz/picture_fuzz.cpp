// Arbitrary bytes through what the canvas does with a file: probe, and when accepted,
// decode at full size and at a small scaled size, as a window of any size asks for.
// Checked: the probe's answer fits the allocation limit at the smallest scale any
// format decodes at (an eighth each way); a decode agrees with the probe (no picture
// where the probe refused, the probed size where it accepted); a scaled decode has the
// size asked for; no decoded picture is bigger than the limit. scripts/fuzz runs this
// target with libFuzzer's malloc limit just above the allocation limit, so that no
// single allocation on the way may pass it either.
#include "fuzz/fuzz_check.h"
#include "platform/runtime/picture_image.h"

#include <QImage>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using namespace veil::platform;

constexpr std::int64_t limitBytes = std::int64_t(picture::allocationLimitMb) * 1024 * 1024;

void checkWithinLimit(const QImage& image)
{
    FUZZ_CHECK(image.sizeInBytes() >= 0 && image.sizeInBytes() <= limitBytes);
}

// The scaled size comes from the last two bytes (a JPEG's end marker or the hidden
// text, which the decoders ignore), from 1 to 128 each way.
Size scaledSizeFor(std::string_view bytes)
{
    if (bytes.size() < 2)
        return {1, 1};
    const auto w = static_cast<unsigned char>(bytes[bytes.size() - 2]);
    const auto h = static_cast<unsigned char>(bytes[bytes.size() - 1]);
    return {1 + w % 128, 1 + h % 128};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Qt tells of every corrupt picture on stderr; at thousands a second that buries
    // the fuzzer's own report.
    QLoggingCategory::setFilterRules("qt.gui.imageio*=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<Size> probed = picture::probe(bytes);
    if (!probed) {
        // decode reads the same header and must refuse the same bytes.
        FUZZ_CHECK(picture::decode(bytes).isNull());
        return 0;
    }
    FUZZ_CHECK(probed->width > 0 && probed->height > 0);
    // Even at an eighth of its size each way, the smallest any format decodes at, an
    // accepted picture fits the limit.
    const std::int64_t smallest =
        ((std::int64_t(probed->width) + 7) / 8) * ((std::int64_t(probed->height) + 7) / 8);
    FUZZ_CHECK(smallest * 4 <= limitBytes);

    const QImage full = picture::decode(bytes);
    if (!full.isNull()) {
        checkWithinLimit(full);
        FUZZ_CHECK(full.width() == probed->width && full.height() == probed->height);
    }

    const Size scaledTo = scaledSizeFor(bytes);
    const QImage scaled = picture::decode(bytes, scaledTo);
    if (!scaled.isNull()) {
        checkWithinLimit(scaled);
        FUZZ_CHECK(scaled.width() == scaledTo.width && scaled.height() == scaledTo.height);
    }
    return 0;
}
