/*
 * Finds where a picture's own data ends, so that bytes behind it can be told apart from the
 * picture. ImageEndFinder takes a file from its first byte in chunks of any size. It first
 * collects a short head to tell a JPEG, a BMP or an icon apart. It then either gathers the headers
 * a BMP or an icon needs and computes the end from their sizes and offsets, or walks a JPEG's
 * segments and scan data to the byte after its end marker. result weighs that end against the
 * file's size, and findImageEnd does all of this on a file held in memory.
 */
#include "core/image_end.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace veil::core {

namespace {

constexpr std::size_t bmpFileHeader = 14;
constexpr std::size_t bmpLargestInfo = 124; // the version 5 header
constexpr std::size_t iconHeader = 6;
constexpr std::size_t iconEntry = 16;

// No bounds check: every caller reads only inside a head whose length it has already checked or
// collected.
std::uint32_t le16(std::string_view s, std::size_t at)
{
    return std::uint32_t(static_cast<unsigned char>(s[at])) |
           std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 8;
}

std::uint32_t le32(std::string_view s, std::size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

bool knownBmpInfoSize(std::uint32_t size)
{
    // The core header, the two-byte-shorter forms of the OS/2 one, and the Windows
    // versions 3, 3 with masks, 4 and 5.
    return size == 12 || (size >= 16 && size <= 64 && size % 4 == 0) || size == 108 || size == 124;
}

bool iconSignature(std::string_view head)
{
    return head.size() >= 6 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) &&
           head[3] == 0 && le16(head, 4) > 0;
}

// a * b, or nullopt past 64 bits.
std::optional<std::uint64_t> times(std::uint64_t a, std::uint64_t b)
{
    // Tests against max / a before multiplying, so a wrapped product is never returned; a zero
    // factor gives 0.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::nullopt;
    return a * b;
}

// Where a BMP's pixels (and an embedded colour profile) end, from its headers.
std::optional<std::uint64_t> bmpEnd(std::string_view h)
{
    // h holds 14 bytes plus the info size (capped at 124), as decideHeader ensures, and every read
    // below stays inside the fields that info size covers. Offset 10 is where the pixel data
    // begins.
    const std::uint32_t info = le32(h, bmpFileHeader);
    const std::uint64_t pixels = le32(h, 10);
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    // The 12-byte core header has 16-bit width and height and no compression field, so it counts
    // as uncompressed.
    if (info == 12) {
        width = le16(h, 18);
        height = le16(h, 20);
        bits = le16(h, 24);
    } else {
        const auto w = static_cast<std::int32_t>(le32(h, 18));
        const auto hh = static_cast<std::int32_t>(le32(h, 22));
        if (w <= 0)
            return std::nullopt;
        width = std::uint64_t(w);
        // Negative: stored top-down. The most negative one has no positive twin.
        height = hh < 0 ? std::uint64_t(-std::int64_t(hh)) : std::uint64_t(hh);
        bits = le16(h, 28);
        // Fields past the declared header size are not read: a 16-byte header gives compression 0,
        // and one shorter than 24 bytes gives no image size.
        compression = info >= 20 ? le32(h, 30) : 0;
        sizeImage = info >= 24 ? le32(h, 34) : 0;
    }
    std::uint64_t bytes = 0;
    switch (compression) {
    case 0:  // uncompressed
    case 3:  // with colour masks
    case 6:  // with alpha mask
    case 11: // CMYK
    {
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 &&
            bits != 64)
            return std::nullopt;
        // Rows are padded to whole 32-bit words. Width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
        // bytes a row; height 2 then gives 24 bytes, and with pixels at 54 the end is 78.
        const std::uint64_t stride = (width * bits + 31) / 32 * 4;
        const auto all = times(stride, height);
        if (!all)
            return std::numeric_limits<std::uint64_t>::max(); // declares more than any file holds
        bytes = *all;
        break;
    }
    default:
        // Run-length, JPEG and PNG data: only the header's size says where it ends.
        if (sizeImage == 0)
            return std::nullopt;
        bytes = sizeImage;
    }
    // An end past 64 bits also comes back as the largest value, which result reports as
    // RunsPastEnd for any shorter file.
    if (bytes > std::numeric_limits<std::uint64_t>::max() - pixels)
        return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t end = pixels + bytes;
    if (info == 124) {
        const std::uint32_t space = le32(h, bmpFileHeader + 56);
        constexpr std::uint32_t embedded = 0x4D424544; // 'MBED'
        constexpr std::uint32_t linked = 0x4C494E4B;   // 'LINK'
        if (space == embedded || space == linked) {
            // The two fields are added to 14 because they count from the info header's start; the
            // end is the later of the pixels and the profile.
            const std::uint64_t profileEnd =
                bmpFileHeader + std::uint64_t(le32(h, bmpFileHeader + 112)) + le32(h, bmpFileHeader + 116);
            end = std::max(end, profileEnd);
        }
    }
    return end;
}

} // namespace

PictureFormat pictureFormat(std::string_view head)
{
    // A JPEG is told by its first three bytes. A BMP needs 18 bytes so that the info header's size
    // can be checked too.
    if (head.size() >= 3 && head.substr(0, 3) == "\xFF\xD8\xFF")
        return PictureFormat::Jpeg;
    if (head.size() >= bmpFileHeader + 4 && head.substr(0, 2) == "BM" &&
        knownBmpInfoSize(le32(head, bmpFileHeader)))
        return PictureFormat::Bmp;
    if (iconSignature(head))
        return PictureFormat::Icon;
    return PictureFormat::Unknown;
}

bool ImageEndFinder::feed(std::string_view chunk)
{
    std::size_t i = 0;
    // Every consumed byte moves both the chunk index and offset_, so offset_ stays the absolute
    // file position across feeds, and jpegMarker can take it as the end.
    const auto take = [&](std::size_t n) {
        i += n;
        offset_ += n;
    };
    // A chunk may end in any state, and the next feed resumes there. Bytes after Done are left
    // unread.
    while (i < chunk.size() && state_ != State::Done) {
        const auto byte = static_cast<unsigned char>(chunk[i]);
        switch (state_) {
        case State::Start:
            head_ += char(byte);
            take(1);
            // Formats are tried as the head grows: JPEG at 3 bytes, icon at 6, BMP at 18. A head
            // that matches none by 18 bytes ends the walk.
            if (head_.size() == 3 && pictureFormat(head_) == PictureFormat::Jpeg) {
                format_ = PictureFormat::Jpeg;
                state_ = State::JpegMarkerFF; // the third byte was the next marker's 0xFF
            } else if (head_.size() == iconHeader && iconSignature(head_)) {
                format_ = PictureFormat::Icon;
                state_ = State::Header;
                decideHeader();
            } else if (head_.size() == bmpFileHeader + 4) {
                if (pictureFormat(head_) == PictureFormat::Bmp) {
                    format_ = PictureFormat::Bmp;
                    state_ = State::Header;
                    decideHeader();
                } else {
                    state_ = State::Done; // not a picture this knows: kind_ stays Unknown
                }
            }
            break;
        case State::Header: {
            // Copies only what headNeed_ still lacks, so bytes behind the headers are never
            // buffered.
            const std::size_t n = std::min(headNeed_ - head_.size(), chunk.size() - i);
            head_.append(chunk.substr(i, n));
            take(n);
            if (head_.size() == headNeed_)
                decideHeader();
            break;
        }
        case State::JpegMarker: {
            // Between segments only a marker belongs; stray bytes are passed over to
            // the next 0xFF, as decoders do.
            const void* ff = std::memchr(chunk.data() + i, 0xFF, chunk.size() - i);
            if (!ff) {
                take(chunk.size() - i);
                break;
            }
            // Consumes up to and including the 0xFF; the marker code is the next byte, possibly in
            // the next chunk.
            take(std::size_t(static_cast<const char*>(ff) - (chunk.data() + i)) + 1);
            state_ = State::JpegMarkerFF;
            break;
        }
        case State::JpegMarkerFF:
            take(1);
            if (byte == 0xFF)
                break; // fill bytes in front of a marker
            if (byte == 0x00)
                state_ = State::JpegMarker;
            else
                jpegMarker(byte);
            break;
        case State::JpegLength:
            take(1);
            // Lengths are big-endian and count their own two bytes: a length of 16 skips 14 bytes.
            length_ = length_ << 8 | byte;
            if (++lengthBytes_ == 2) {
                if (length_ < 2) {
                    state_ = State::Done; // a segment shorter than its own length field
                    break;
                }
                skip_ = length_ - 2;
                state_ = State::JpegSkip;
            }
            break;
        case State::JpegSkip: {
            // skip_ carries over between feeds, so a segment may span any number of chunks.
            const std::size_t n = std::size_t(std::min<std::uint64_t>(skip_, chunk.size() - i));
            take(n);
            skip_ -= n;
            if (skip_ == 0)
                state_ = scanFollows_ ? State::JpegEntropy : State::JpegMarker;
            break;
        }
        case State::JpegEntropy: {
            const void* ff = std::memchr(chunk.data() + i, 0xFF, chunk.size() - i);
            if (!ff) {
                take(chunk.size() - i);
                break;
            }
            take(std::size_t(static_cast<const char*>(ff) - (chunk.data() + i)) + 1);
            state_ = State::JpegEntropyFF;
            break;
        }
        case State::JpegEntropyFF:
            take(1);
            // A stuffed zero and the restart markers belong to the scan data; any
            // other marker ends the scan.
            if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7))
                state_ = State::JpegEntropy;
            else if (byte != 0xFF)
                jpegMarker(byte);
            break;
        case State::Done:
            break;
        }
    }
    return state_ == State::Done;
}

void ImageEndFinder::jpegMarker(unsigned char code)
{
    if (code == 0xD9) { // end of image
        kind_ = ImageEndKind::Found;
        // offset_ already counts the 0xD9, so the end is the byte just past the marker.
        end_ = offset_;
        state_ = State::Done;
    } else if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
        state_ = State::JpegMarker; // markers without a length
    } else {
        // Set for each marker that has a length, so an earlier start-of-scan never carries over
        // into the next segment.
        scanFollows_ = code == 0xDA;
        lengthBytes_ = 0;
        length_ = 0;
        state_ = State::JpegLength;
    }
}

void ImageEndFinder::decideHeader()
{
    if (format_ == PictureFormat::Icon) {
        // The entry count is at bytes 4 and 5: two entries need 6 + 32 = 38 bytes. The first call
        // has only 6 bytes, so it raises headNeed_ and returns, and the Header state calls again
        // once the head is filled.
        const std::size_t need = iconHeader + iconEntry * le16(head_, 4);
        if (head_.size() < need) {
            headNeed_ = need;
            return;
        }
        std::uint64_t end = need;
        for (std::size_t at = iconHeader; at < need; at += iconEntry)
            end = std::max(end, std::uint64_t(le32(head_, at + 8)) + le32(head_, at + 12));
        kind_ = ImageEndKind::Found;
        end_ = end;
    } else {
        // The declared info size is capped at the largest header version, so the head never grows
        // past 138 bytes.
        const std::size_t need =
            bmpFileHeader + std::min<std::size_t>(le32(head_, bmpFileHeader), bmpLargestInfo);
        if (head_.size() < need) {
            headNeed_ = need;
            return;
        }
        const auto end = bmpEnd(head_);
        kind_ = end ? ImageEndKind::Found : ImageEndKind::Unknown;
        end_ = end.value_or(0);
    }
    // The head is released once decided; later feeds do nothing, since the state is Done.
    head_.clear();
    head_.shrink_to_fit();
    state_ = State::Done;
}

ImageEnd ImageEndFinder::result(std::uint64_t fileSize) const
{
    ImageEnd out;
    out.format = format_;
    if (format_ == PictureFormat::Unknown)
        return out;
    if (state_ != State::Done) {
        // A JPEG that never reached its end marker, or a header cut off: the picture's
        // data reaches the file's end.
        out.kind = ImageEndKind::RunsPastEnd;
        return out;
    }
    // An end beyond the file, including the largest value bmpEnd gives on overflow, is treated
    // like a missing end marker.
    if (kind_ == ImageEndKind::Found && end_ > fileSize) {
        out.kind = ImageEndKind::RunsPastEnd;
        return out;
    }
    out.kind = kind_;
    out.end = kind_ == ImageEndKind::Found ? end_ : 0;
    return out;
}

ImageEnd findImageEnd(std::string_view file)
{
    ImageEndFinder finder;
    // A single feed of the whole view runs until the walk is done or the bytes run out.
    finder.feed(file);
    return finder.result(file.size());
}

} // namespace veil::core
