#pragma once
// Where a picture's own data ends. A trailer may only begin at or after that point:
// bytes in front of it are picture, whatever marker they happen to look like.
#include "core/bytes.h"

#include <cstdint>
#include <optional>

namespace veil::core {

enum class PictureFormat { Unknown, Jpeg, Bmp, Icon };

// The format by content (the first bytes), never by a file name.
PictureFormat pictureFormat(std::string_view head);

// What a walk of the picture's structure found.
enum class ImageEndKind {
    Found,       // the image data ends at `end`, inside the file
    RunsPastEnd, // a known format whose data reaches the file's end or beyond: a cut-off
                 // JPEG without its end marker, a BMP shorter than its header says
    Unknown,     // not a format this knows, or a header too broken to tell
};

struct ImageEnd {
    ImageEndKind kind = ImageEndKind::Unknown;
    PictureFormat format = PictureFormat::Unknown;
    std::uint64_t end = 0; // meaningful when Found
};

// Walks a file from its first byte, fed in order in pieces of any size, until it knows
// where the image ends. A BMP or icon needs only its headers; a JPEG is read through its
// scan data to the end marker that closes it (one inside an embedded thumbnail is
// skipped with the segment that holds it).
class ImageEndFinder {
  public:
    // Takes the next bytes of the file; true once no more are needed.
    bool feed(std::string_view chunk);
    bool done() const { return state_ == State::Done; }
    // The answer once the whole file was fed or feed said done; `fileSize` is the
    // file's length, against which a declared end is checked.
    ImageEnd result(std::uint64_t fileSize) const;

  private:
    enum class State {
        Start,
        JpegMarker,    // between segments: looking for 0xFF
        JpegMarkerFF,  // after 0xFF: the marker's code follows
        JpegLength,    // the two length bytes of a segment
        JpegSkip,      // a segment's body
        JpegEntropy,   // scan data
        JpegEntropyFF, // 0xFF inside scan data
        Header,        // BMP or icon: collecting the bytes their headers need
        Done,
    };
    void jpegMarker(unsigned char code);
    void decideHeader();

    State state_ = State::Start;
    PictureFormat format_ = PictureFormat::Unknown;
    std::uint64_t offset_ = 0; // bytes fed so far
    std::string head_;         // the first bytes, until the format is known / the header is whole
    std::size_t headNeed_ = 0; // BMP or icon: header bytes wanted
    unsigned lengthBytes_ = 0;
    unsigned length_ = 0;
    bool scanFollows_ = false; // the segment being skipped is a scan header
    std::uint64_t skip_ = 0;
    ImageEndKind kind_ = ImageEndKind::Unknown;
    std::uint64_t end_ = 0;
};

// The same over a whole file in memory.
ImageEnd findImageEnd(std::string_view file);

} // namespace veil::core
