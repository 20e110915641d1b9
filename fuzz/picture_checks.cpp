#include "fuzz/picture_checks.h"

#include "platform/runtime/exif_orientation.h"
#include "platform/runtime/picture_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace veil::fuzz {

namespace {

using namespace veil::platform;

std::int64_t limitBytes()
{
    return picture::allocationLimit();
}

bool withinLimit(const QImage& image)
{
    return image.sizeInBytes() >= 0 && image.sizeInBytes() <= limitBytes();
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

// --- The Exif orientation, read with no room for doubt -----------------------------

// Markers of segments with a length, as they stand in front of a JPEG's picture data:
// the frame headers (C8 is reserved), tables, restart interval, application blocks and
// comments.
bool lengthSegment(std::uint8_t marker)
{
    return (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) || marker == 0xDB || marker == 0xDD ||
           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// The orientation a careful reader is sure of, or nullopt where readers may differ and
// are free to: every segment in front of the picture data is whole and back to back,
// the Exif block, if any, is the first APP1 block and the only one, and its first IFD
// is whole and either holds the orientation tag once as one SHORT from 1 to 8, or holds
// no such tag and is the last IFD (upright: 1). 0 when there is no Exif block at all.
std::optional<int> orientationBeyondDoubt(std::string_view b)
{
    const auto u8 = [&](std::size_t at) { return std::uint8_t(b[at]); };
    if (b.size() < 2 || u8(0) != 0xFF || u8(1) != 0xD8)
        return std::nullopt;
    std::optional<std::string_view> exif;
    bool app1Seen = false;
    std::size_t at = 2;
    while (true) {
        if (at + 2 > b.size() || u8(at) != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = u8(at + 1);
        if (marker == 0xDA)
            break;
        if (!lengthSegment(marker) || at + 4 > b.size())
            return std::nullopt;
        const std::size_t length = std::size_t(u8(at + 2)) << 8 | u8(at + 3);
        if (length < 2 || at + 2 + length > b.size())
            return std::nullopt;
        const std::string_view body = b.substr(at + 4, length - 2);
        if (marker == 0xE1) {
            // Qt reads the first APP1 block only, the Windows reader the first that is
            // Exif: an Exif block behind another APP1 block is seen by one of them.
            if (body.starts_with("Exif") && (app1Seen || !body.starts_with(std::string_view("Exif\0\0", 6))))
                return std::nullopt;
            if (body.starts_with("Exif"))
                exif = body.substr(6);
            app1Seen = true;
        }
        at += 2 + length;
    }
    if (!exif)
        return 0;
    const std::string_view tiff = *exif;
    bool little = false;
    if (tiff.starts_with(std::string_view("II*\0", 4)))
        little = true;
    else if (!tiff.starts_with(std::string_view("MM\0*", 4)))
        return std::nullopt;
    const auto read = [&](std::uint64_t from, int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) {
            const std::uint32_t byte = std::uint8_t(tiff[std::size_t(from) + std::size_t(k)]);
            v |= byte << (little ? 8 * k : 8 * (bytes - 1 - k));
        }
        return v;
    };
    const std::uint64_t ifd = read(4, 4);
    if (ifd < 8 || ifd + 2 > tiff.size())
        return std::nullopt;
    const std::uint64_t entries = read(ifd, 2);
    const std::uint64_t next = ifd + 2 + 12 * entries;
    if (next + 4 > tiff.size())
        return std::nullopt;
    for (std::uint64_t entry = ifd + 2; entry < next; entry += 12) {
        if (read(entry, 2) != 0x0112)
            continue;
        const std::uint32_t value = read(entry + 8, 2);
        if (read(entry + 2, 2) == 3 && read(entry + 4, 4) == 1 && value >= 1 && value <= 8)
            return int(value);
        return std::nullopt;
    }
    if (read(next, 4) != 0)
        return std::nullopt; // a later IFD (a thumbnail's) might be read for it
    return 1;
}

// How Qt calls each Exif orientation.
QImageIOHandler::Transformations transformationFor(int orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

// The orientation Qt's reader finds in the bytes, when it takes them for a JPEG whose
// header it reads (it says "none" for one it cannot read).
std::optional<QImageIOHandler::Transformations> qtTransformation(std::string_view bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(int(std::max<std::int64_t>(picture::allocationLimit() >> 20, 1)));
    if (!reader.canRead() || reader.format() != "jpeg" || !reader.size().isValid())
        return std::nullopt;
    return reader.transformation();
}

std::optional<std::string> brokenOrientation(std::string_view bytes)
{
    const int orientation = picture::exifOrientation(bytes);
    if (orientation < 1 || orientation > 8)
        return "the Exif orientation " + std::to_string(orientation) + " is not one of 1 to 8";
    const std::optional<int> sure = orientationBeyondDoubt(bytes);
    if (!sure)
        return std::nullopt;
    if (*sure == 0) // no Exif block: upright
        return orientation == 1 ? std::nullopt
                                : std::optional<std::string>("the Windows reader reads orientation " +
                                                             std::to_string(orientation) + " with no Exif block");
    if (orientation != *sure)
        return "the Windows reader reads orientation " + std::to_string(orientation) + " from a block that says " +
               std::to_string(*sure);
    const auto qt = qtTransformation(bytes);
    if (qt && *qt != transformationFor(*sure))
        return "Qt reads transformation " + std::to_string(int(*qt)) + " from a block that says orientation " +
               std::to_string(*sure);
    return std::nullopt;
}

} // namespace

std::optional<std::string> brokenPictureInvariant(std::string_view bytes)
{
    if (auto broken = brokenOrientation(bytes))
        return broken;

    const std::optional<Size> probed = picture::probe(bytes);
    if (!probed) {
        // decode reads the same header and must refuse the same bytes.
        if (!picture::decode(bytes).isNull())
            return "decoded a picture the probe refused";
        return std::nullopt;
    }
    if (probed->width <= 0 || probed->height <= 0)
        return "the probe accepted an empty size";
    // Even at an eighth of its size each way, the smallest any format decodes at, an
    // accepted picture fits the limit.
    const std::int64_t smallest =
        ((std::int64_t(probed->width) + 7) / 8) * ((std::int64_t(probed->height) + 7) / 8);
    if (smallest * 4 > limitBytes())
        return "the probe accepted a picture past the limit even at an eighth";

    const QImage full = picture::decode(bytes);
    if (!full.isNull()) {
        if (!withinLimit(full))
            return "a full decode is past the limit";
        if (full.width() != probed->width || full.height() != probed->height)
            return "a full decode is not the probed size";
    }

    const Size scaledTo = scaledSizeFor(bytes);
    const QImage scaled = picture::decode(bytes, scaledTo);
    if (!scaled.isNull()) {
        if (!withinLimit(scaled))
            return "a scaled decode is past the limit";
        if (scaled.width() != scaledTo.width || scaled.height() != scaledTo.height)
            return "a scaled decode is not the size asked for";
    }
    return std::nullopt;
}

} // namespace veil::fuzz
