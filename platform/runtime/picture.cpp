#include "platform/runtime/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdint>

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
        reader_.setAllocationLimit(allocationLimitMb);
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

bool withinLimit(QSize size)
{
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    return pixels * 4 <= std::int64_t(allocationLimitMb) * 1024 * 1024;
}

// Recognises the kind and reads the size from the header; the reader stays positioned
// for a read.
std::optional<QSize> header(Reader& reader)
{
    if (!reader->canRead() || !acceptedFormat(reader->format()))
        return std::nullopt;
    const QSize size = reader->size();
    if (!size.isValid() || size.isEmpty() || !withinLimit(size))
        return std::nullopt;
    return size;
}

} // namespace

std::optional<Size> probe(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    Reader reader(bytes);
    const auto size = header(reader);
    if (!size)
        return std::nullopt;
    return Size{size->width(), size->height()};
}

QImage decode(std::string_view bytes, Size scaledTo)
{
    if (bytes.empty())
        return {};
    Reader reader(bytes);
    if (!header(reader))
        return {};
    if (scaledTo.width > 0 && scaledTo.height > 0)
        reader->setScaledSize(QSize(scaledTo.width, scaledTo.height));
    return reader->read();
}

} // namespace veil::platform::picture
