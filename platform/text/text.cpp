// The rules of the stored code page that no system's converter knows (the GBK euro
// byte, characters cut off at the end, a broken four-byte start); the converting
// itself is text_codec_qt.cpp or text_codec_windows.cpp.
#include "platform/text/text.h"
#include "platform/text/text_codec.h"

#include <cstddef>
#include <vector>

namespace veil::platform::text {

namespace {

bool isLead(unsigned char b)
{
    return b >= 0x81 && b != 0xFF;
}

bool isDigit(unsigned char b)
{
    return b >= 0x30 && b <= 0x39;
}

std::string decodePiece(std::string_view piece)
{
    return piece.empty() ? std::string() : codec::decode(piece);
}

// How many bytes the UTF-8 character starting at `i` takes; 0 where no valid one starts
// there. Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= s.size())
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

bool isValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = utf8Length(s, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// How many bytes the character starting at `i` takes, by the code page's byte
// ranges: a lead byte 81..FE and a trail 40..7E or 80..FE make a pair; lead, digit,
// lead, digit a four-byte sequence. A lead byte that starts neither stands alone, so
// that the bytes after it are seen as the characters they are. This only finds
// character starts (a lone 80 is recognised only where a character begins, never as
// the second byte of a pair) and a character cut off at the end, which counts at its
// full length; what the bytes mean is the decoder's business.
std::size_t charLength(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (!isLead(at(0)))
        return 1;
    if (i + 1 >= s.size())
        return 2;
    if (isDigit(at(1))) {
        if (i + 2 >= s.size())
            return 4;
        if (!isLead(at(2)))
            return 1;
        if (i + 3 >= s.size())
            return 4;
        return isDigit(at(3)) ? 4 : 1;
    }
    const auto trail = at(1);
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE) ? 2 : 1;
}

std::string toUtf8(std::string_view stored)
{
    // Both sides spell ASCII alike: most paths and many texts need no converter.
    if (isAscii(stored))
        return std::string(stored);
    std::string out;
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < stored.size()) {
        if (static_cast<unsigned char>(stored[i]) == 0x80) {
            // A GBK writer's euro sign, which GB18030 itself does not define.
            out += decodePiece(stored.substr(pieceStart, i - pieceStart));
            out += "\xE2\x82\xAC"; // €
            pieceStart = ++i;
            continue;
        }
        const std::size_t length = charLength(stored, i);
        if (i + length > stored.size()) {
            // A character cut off at the end: the decoder would drop it silently.
            out += decodePiece(stored.substr(pieceStart, i - pieceStart));
            out += "\xEF\xBF\xBD"; // U+FFFD
            pieceStart = i = stored.size();
            break;
        }
        i += length;
    }
    out += decodePiece(stored.substr(pieceStart));
    return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    if (!isValidUtf8(utf8))
        return std::nullopt;
    return codec::encode(utf8);
}

std::string fromUtf8Replacing(std::string_view utf8)
{
    if (auto stored = fromUtf8(utf8))
        return *stored;
    // One U+FFFD a byte that starts no valid character.
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8Length(utf8, i);
        characters.emplace_back(length == 0 ? std::string_view("\xEF\xBF\xBD") : utf8.substr(i, length));
        i += length == 0 ? 1 : length;
    }
    std::string valid;
    for (const std::string& c : characters)
        valid += c;
    if (auto stored = fromUtf8(valid))
        return *stored;
    // A code page without some of them (Wine's stand-in has no U+FFFD): "?" in their
    // place, which no file name on Windows holds.
    std::string out;
    for (const std::string& c : characters) {
        const auto one = fromUtf8(c);
        out += one ? *one : std::string("?");
    }
    return out;
}

} // namespace veil::platform::text
