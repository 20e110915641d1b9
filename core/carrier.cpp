#include "core/carrier.h"

namespace veil::core {

namespace {

bool endsWith(std::string_view file, std::string_view mark)
{
    return file.size() >= mark.size() && file.substr(file.size() - mark.size()) == mark;
}

} // namespace

CarrierKind classifyCarrier(std::string_view file)
{
    // SealedMark first: no file can end in both marks, but the order is the rule.
    if (endsWith(file, SealedMark)) {
        return CarrierKind::Sealed;
    }
    if (endsWith(file, PlainMark)) {
        return CarrierKind::Plain;
    }
    return CarrierKind::None;
}

Text extractPlainText(std::string_view file)
{
    // The picture bytes are searched too: a well-formed file's last FieldSep is the
    // one that opens its trailer. Without one the text runs from the first byte.
    const std::size_t sep = findLastBytes(file, FieldSep);
    std::string_view body = sep == npos ? file : file.substr(sep + FieldSep.size());
    // Meaningful only for a file ending with PlainMark; on any other file the cut
    // is clamped so that it never reaches in front of the separator.
    body.remove_suffix(body.size() < PlainMark.size() ? body.size() : PlainMark.size());
    return bytesToText(body);
}

Text extractSealedCipher(std::string_view file)
{
    const std::size_t open = findLastBytes(file, SealedOpen);
    const std::string_view rest = open == npos ? file : file.substr(open + SealedOpen.size());
    const std::size_t close = findFirstBytes(rest, SealedClose);
    if (close == npos) {
        return {};
    }
    return bytesToText(rest.substr(0, close));
}

Bytes buildPlainTrailer(std::string_view text)
{
    const std::string_view body = textView(text);
    Bytes trailer;
    trailer.reserve(FieldSep.size() + body.size() + PlainMark.size());
    trailer.append(FieldSep).append(body).append(PlainMark);
    return trailer;
}

Bytes buildSealedTrailer(std::string_view cipher)
{
    const std::string_view body = textView(cipher);
    Bytes trailer;
    trailer.reserve(SealedOpen.size() + body.size() + SealedClose.size() + SealedMark.size());
    trailer.append(SealedOpen).append(body).append(SealedClose).append(SealedMark);
    return trailer;
}

std::string_view stripPlainTrailer(std::string_view file)
{
    // A sealed trailer is never stripped: a new trailer goes behind it.
    if (!endsWith(file, PlainMark)) {
        return file;
    }
    const std::size_t sep = findLastBytes(file, FieldSep);
    if (sep == npos) {
        // No cut point: keeping everything is the only choice that loses no picture byte.
        return file;
    }
    return file.substr(0, sep);
}

} // namespace veil::core
