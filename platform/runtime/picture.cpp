#include "platform/runtime/picture_image.h"

#include "platform/runtime/jpeg_coefficients.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace veil::platform::picture {

namespace {

// A reader over the caller's bytes, without copying them.
class Reader {
  public:
    explicit Reader(std::string_view bytes)
        : data_(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()))), buffer_(&data_)
    {
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        // By content only: there is no file name, and a name would prove nothing anyway.
        reader_.setDecideFormatFromContent(true);
        // Qt's own check, in whole MiB, comes after ours (withinLimit) for every read.
        reader_.setAllocationLimit(int(std::max<std::int64_t>((allocationLimit() + (1 << 20) - 1) >> 20, 1)));
        // A photo is shown the way the camera was held (its Exif orientation).
        reader_.setAutoTransform(true);
    }
    QImageReader& operator*() { return reader_; }
    QImageReader* operator->() { return &reader_; }

  private:
    QByteArray data_;
    QBuffer buffer_;
    QImageReader reader_;
};

bool acceptedFormat(const QByteArray& format)
{
    // Qt reports a cursor file as "ico": it is the same container.
    return format == "jpeg" || format == "bmp" || format == "ico" || format == "gif";
}

// What a decode at the smallest scale the format allows needs: a JPEG decodes at down
// to an eighth of its size, so the limit holds for what is kept, not the full picture,
// and for the coefficients a progressive JPEG's decoder keeps at full size.
bool withinLimit(QSize size, const QByteArray& format, std::string_view bytes)
{
    const std::int64_t limit = allocationLimit();
    const int reduction = format == "jpeg" ? 8 : 1;
    const std::int64_t width = (std::int64_t(size.width()) + reduction - 1) / reduction;
    const std::int64_t height = (std::int64_t(size.height()) + reduction - 1) / reduction;
    if (width * height * 4 > limit)
        return false;
    // Qt's GIF decoder draws every frame on a canvas of the logical screen's size, which
    // the header gives apart from the first frame's: a 1 x 1 frame may ask for a screen
    // of 65535 x 65535.
    if (format == "gif" && bytes.size() >= 10) {
        const auto u16 = [&](std::size_t at) {
            return std::int64_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
        };
        if (u16(6) * u16(8) * 4 > limit)
            return false;
    }
    return format != "jpeg" || jpegCoefficientBytes(bytes) <= std::uint64_t(limit);
}

bool withinLimit(const QImage& image)
{
    return image.sizeInBytes() <= allocationLimit();
}

bool turned(Reader& reader)
{
    return (reader->transformation() & QImageIOHandler::TransformationRotate90) != 0;
}

// Recognises the kind and reads the size from the header, as stored (before the
// orientation turns it); the reader stays positioned for a read.
struct Header {
    QSize size;
    QByteArray format; // taken first: for some formats the reader forgets it once asked the size
};

std::optional<Header> header(Reader& reader, std::string_view bytes)
{
    if (!reader->canRead())
        return std::nullopt;
    const QByteArray format = reader->format();
    if (!acceptedFormat(format))
        return std::nullopt;
    QSize size = reader->size();
    // A BMP stored top-down gives its height negative; it decodes like any other.
    if (format == "bmp" && size.height() < 0 && size.height() != std::numeric_limits<int>::min())
        size.setHeight(-size.height());
    if (!size.isValid() || size.isEmpty() || !withinLimit(size, format, bytes))
        return std::nullopt;
    return Header{size, format};
}

// For GIF and icon files the size the header gives is not always the size the decoder
// makes (a GIF's picture may stretch its screen; an icon's directory entry may say
// otherwise than its bitmap): these small formats are decoded to be measured.
bool measuredByDecoding(const QByteArray& format)
{
    return format == "gif" || format == "ico";
}

} // namespace

std::optional<Size> probe(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    Reader reader(bytes);
    const auto found = header(reader, bytes);
    if (!found)
        return std::nullopt;
    QSize size = found->size;
    if (measuredByDecoding(found->format)) {
        const QImage image = reader->read();
        if (image.isNull() || !withinLimit(image))
            return std::nullopt;
        return Size{image.width(), image.height()};
    }
    // The size as shown.
    if (turned(reader))
        size.transpose();
    return Size{size.width(), size.height()};
}

QImage decode(std::string_view bytes, Size scaledTo)
{
    if (bytes.empty())
        return {};
    Reader reader(bytes);
    if (!header(reader, bytes))
        return {};
    if (scaledTo.width > 0 && scaledTo.height > 0) {
        // The scale applies to the picture as stored, the turn after it.
        QSize stored(scaledTo.width, scaledTo.height);
        if (turned(reader))
            stored.transpose();
        reader->setScaledSize(stored);
    }
    // Qt's own check counts in whole MiB: what it let through, ours may not.
    QImage image = reader->read();
    return withinLimit(image) ? image : QImage();
}

} // namespace veil::platform::picture
