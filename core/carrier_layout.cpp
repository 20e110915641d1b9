#include "core/carrier_layout.h"

#include <algorithm>

namespace veil::core {

namespace {

constexpr std::string_view SealedEnd{"&*?*", 4}; // SealedClose then SealedMark

bool base64Body(std::string_view body)
{
    return !body.empty() && std::all_of(body.begin(), body.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/' || c == '=';
    });
}

// A trailer as the programs write it: a plain one holds no zero byte, a sealed one
// only Base64 between its marks. Only such a trailer is ever cut away.
bool wholeTrailer(std::string_view t, CarrierKind kind)
{
    if (kind == CarrierKind::Plain)
        return t.size() >= FieldSep.size() + PlainMark.size() && t.starts_with(FieldSep) &&
               t.ends_with(PlainMark) && t.find('\0') == std::string_view::npos;
    return t.size() > SealedOpen.size() + SealedEnd.size() && t.starts_with(SealedOpen) &&
           t.ends_with(SealedEnd) &&
           base64Body(t.substr(SealedOpen.size(), t.size() - SealedOpen.size() - SealedEnd.size()));
}

enum class Previous { Found, None, NeedMore };

// The start of a whole trailer that ends where `before` ends.
Previous previousTrailer(std::string_view before, bool reachesStart, std::size_t& start)
{
    const bool plain = before.ends_with(PlainMark);
    if (!plain && !before.ends_with(SealedEnd))
        return before.size() < PlainMark.size() && !reachesStart ? Previous::NeedMore : Previous::None;
    const std::string_view opening = plain ? FieldSep : SealedOpen;
    const std::size_t at = findLastBytes(
        before.substr(0, before.size() - (plain ? PlainMark.size() : SealedEnd.size())), opening);
    if (at == npos)
        return reachesStart ? Previous::None : Previous::NeedMore;
    if (!wholeTrailer(before.substr(at), plain ? CarrierKind::Plain : CarrierKind::Sealed))
        return Previous::None;
    start = at;
    return Previous::Found;
}

} // namespace

bool layoutFromTail(std::string_view tail, std::uint64_t fileSize, const ImageEnd& image, CarrierLayout& out)
{
    const std::uint64_t offset = fileSize - tail.size();
    const bool reachesStart = offset == 0;
    // Searching further back than this finds no text the programs write.
    const bool lastLook = reachesStart || tail.size() >= MaxTrailerSize;
    const std::uint64_t imageEnd = image.kind == ImageEndKind::Found ? image.end : 0;
    out = CarrierLayout{CarrierKind::None, fileSize, fileSize, fileSize, image};
    if (tail.size() < PlainMark.size() && !reachesStart)
        return false; // the marks themselves are not all there

    const CarrierKind kind = classifyCarrier(tail);
    if (kind == CarrierKind::None)
        return true;
    const std::size_t at = findLastBytes(tail, kind == CarrierKind::Plain ? FieldSep : SealedOpen);
    std::uint64_t start = 0;
    bool whole = false;
    if (at != npos) {
        start = offset + at;
        whole = wholeTrailer(tail.substr(at), kind);
    } else if (!lastLook) {
        return false;
    } else if (!reachesStart) {
        return true; // no opening within reach: not a text
    }
    // Without an opening the text runs from the file's first byte, as the readers
    // take it; such a trailer is not whole, and nothing of it is cut.
    if (start < imageEnd)
        return true; // inside the picture
    out.kind = kind;
    out.lastStart = start;
    if (!whole)
        return true;

    // Earlier trailers right in front of the last one go with it.
    std::size_t pos = at;
    while (offset + pos > imageEnd) {
        std::size_t previous = 0;
        const Previous found = previousTrailer(tail.substr(0, pos), reachesStart, previous);
        if (found == Previous::NeedMore) {
            if (!lastLook)
                return false;
            break;
        }
        if (found == Previous::None || offset + previous < imageEnd)
            break;
        pos = previous;
    }
    out.keep = offset + pos;
    return true;
}

CarrierLayout carrierLayout(std::string_view file)
{
    const std::size_t reach = std::size_t(std::min<std::uint64_t>(file.size(), MaxTrailerSize));
    CarrierLayout layout;
    layoutFromTail(file.substr(file.size() - reach), file.size(), findImageEnd(file), layout);
    return layout;
}

std::optional<CarrierRead> readCarrier(const ReadAt& read, std::uint64_t fileSize, ImageWalk walk,
                                       std::size_t firstLook)
{
    Bytes tail;
    std::size_t want = std::size_t(std::min<std::uint64_t>(fileSize, firstLook));
    if (!read(fileSize - want, want, tail) || tail.size() != want)
        return std::nullopt;

    ImageEnd image;
    if (walk == ImageWalk::Always || classifyCarrier(tail) != CarrierKind::None) {
        ImageEndFinder finder;
        Bytes chunk;
        // The first piece is small: a BMP's or an icon's headers are all it needs.
        std::size_t piece = std::size_t(4) << 10;
        for (std::uint64_t at = 0; at < fileSize && !finder.done(); at += chunk.size()) {
            const auto n = std::size_t(std::min<std::uint64_t>(piece, fileSize - at));
            if (!read(at, n, chunk) || chunk.size() != n)
                return std::nullopt;
            finder.feed(chunk);
            piece = std::size_t(1) << 20;
        }
        image = finder.result(fileSize);
    }

    CarrierRead result;
    while (!layoutFromTail(tail, fileSize, image, result.layout)) {
        want = std::size_t(std::min<std::uint64_t>({fileSize, MaxTrailerSize, std::max<std::uint64_t>(want, 1) * 4}));
        if (!read(fileSize - want, want, tail) || tail.size() != want)
            return std::nullopt;
    }
    if (result.layout.kind != CarrierKind::None)
        result.last = tail.substr(std::size_t(result.layout.lastStart - (fileSize - tail.size())));
    return result;
}

} // namespace veil::core
