// The rule every save relies on: a file read from its end in growing steps (as the
// programs and veil read it) and the same file parsed whole agree on the kind, the
// text and the cut point, and the cut point never falls inside the picture. Input
// layout: one byte for the first look at the end (1 to 64 bytes, so that small inputs
// take the growing steps too), one for the pieces the picture walk is fed, then the
// file.
#include "core/carrier_layout.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <string_view>

namespace {

using namespace veil::core;

std::uint64_t pictureEnd(const ImageEnd& image)
{
    return image.kind == ImageEndKind::Found ? image.end : 0;
}

void checkWalkInPieces(std::string_view file, std::size_t piece)
{
    const ImageEnd whole = findImageEnd(file);
    ImageEndFinder finder;
    for (std::size_t at = 0; at < file.size() && !finder.done(); at += piece)
        finder.feed(file.substr(at, piece));
    const ImageEnd pieces = finder.result(file.size());
    FUZZ_CHECK(pieces.kind == whole.kind && pieces.end == whole.end && pieces.format == whole.format);
    FUZZ_CHECK(whole.kind != ImageEndKind::Found || whole.end <= file.size());
}

void checkLayout(std::string_view file, std::size_t firstLook)
{
    const CarrierLayout whole = carrierLayout(file);
    const auto read = readCarrier(
        [&](std::uint64_t offset, std::size_t length, Bytes& out) {
            FUZZ_CHECK(offset + length <= file.size());
            out = Bytes(file.substr(std::size_t(offset), length));
            return true;
        },
        file.size(), ImageWalk::Always, firstLook);
    FUZZ_CHECK(read);
    const CarrierLayout& tail = read->layout;
    FUZZ_CHECK(tail.kind == whole.kind);
    FUZZ_CHECK(tail.lastStart == whole.lastStart);
    FUZZ_CHECK(tail.keep == whole.keep);
    FUZZ_CHECK(tail.image.kind == whole.image.kind && tail.image.end == whole.image.end);

    // Nothing in front of the picture's end is ever cut, or read as a text.
    const std::uint64_t end = pictureEnd(whole.image);
    FUZZ_CHECK(whole.keep >= end && whole.keep <= file.size());
    if (whole.kind == CarrierKind::None) {
        FUZZ_CHECK(whole.lastStart == file.size() && whole.keep == file.size() && read->last.empty());
        return;
    }
    FUZZ_CHECK(whole.lastStart >= end);
    FUZZ_CHECK(whole.keep <= whole.lastStart || whole.keep == file.size());
    FUZZ_CHECK(read->last == file.substr(std::size_t(whole.lastStart)));
    FUZZ_CHECK(classifyCarrier(read->last) == whole.kind);
    // The last trailer alone gives what the whole file gives.
    if (whole.kind == CarrierKind::Plain)
        FUZZ_CHECK(extractPlainText(read->last) == extractPlainText(file));
    else
        FUZZ_CHECK(extractSealedCipher(read->last) == extractSealedCipher(file));

    // A save: the kept bytes and a new trailer read back as that trailer, and a second
    // save cuts at the same place, so repeated saves never grow the file.
    const Bytes saved = Bytes(file.substr(0, std::size_t(whole.keep))) + buildPlainTrailer("new");
    const CarrierLayout again = carrierLayout(saved);
    if (again.image.kind == whole.image.kind && pictureEnd(again.image) == end) {
        FUZZ_CHECK(again.kind == CarrierKind::Plain);
        FUZZ_CHECK(again.lastStart == whole.keep);
        FUZZ_CHECK(again.keep == whole.keep);
        FUZZ_CHECK(extractPlainText(Bytes(saved).substr(std::size_t(again.lastStart))) == "new");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t firstLook = 1 + data[0] % 64;
    const std::size_t piece = 1 + data[1] % 16;
    const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
    checkWalkInPieces(file, piece);
    checkLayout(file, firstLook);
    return 0;
}
