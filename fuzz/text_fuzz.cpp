// Arbitrary bytes through the stored code page's conversions, both ways.
//
// Stored bytes to UTF-8 and back: the UTF-8 is always valid and always converts back,
// and every character the stored bytes spell correctly comes back as the same bytes
// (the lone byte 80 comes back as the euro sign's own code, A2 E3). Where a character
// is broken (a lead byte without a fitting second byte, a four-byte start that does
// not go on, FF, a sequence that decodes to U+FFFD) the converter may resume at a
// different byte than a reader would, so nothing is promised from there up to the
// next byte that no multi-byte character can contain: a control character, space,
// "!" to "/", ":" to "?" or DEL. That byte itself comes back, and so does everything
// after it.
//
// UTF-8 to stored bytes: valid UTF-8 always converts (the code page spells every
// Unicode character), invalid UTF-8 never does, and the stored bytes give the same
// UTF-8 back. The replacing form takes any bytes: valid UTF-8 as the plain form does,
// otherwise the input's valid characters in order with U+FFFD among them, and no other.
#include "fuzz/fuzz_check.h"
#include "platform/text/text.h"

#include <QStringDecoder>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace veil::platform;

bool isLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}
bool isPairTrail(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}
bool isDigit(unsigned char b)
{
    return b >= 0x30 && b <= 0x39;
}
// A byte that is never part of a multi-byte character: every converter sees it as a
// character of its own, so it ends whatever broken sequence came before.
bool standsAlone(unsigned char b)
{
    return b <= 0x2F || (b >= 0x3A && b <= 0x3F) || b == 0x7F;
}

// Whether the code page's decoder, given these bytes alone, makes one character of
// them that is not U+FFFD.
bool decodesToOneRealCharacter(std::string_view bytes)
{
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    const QString s = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError() || s.isEmpty() || s.contains(QChar(QChar::ReplacementCharacter)))
        return false;
    return s.size() == 1 || (s.size() == 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate());
}

// Two-byte characters, decided once: index lead * 256 + trail.
std::array<bool, 65536> realPair{};

enum class Kind { Exact, Euro, Broken };
struct Token {
    Kind kind;
    std::size_t length;
};

// The character starting at `i`, as a reader who knows the code page sees it.
Token tokenAt(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {Kind::Exact, 1};
    if (b == 0x80)
        return {Kind::Euro, 1};
    if (!isLead(b) || i + 1 >= s.size())
        return {Kind::Broken, 1};
    const auto b2 = static_cast<unsigned char>(s[i + 1]);
    if (isPairTrail(b2))
        return {realPair[b * 256u + b2] ? Kind::Exact : Kind::Broken, 2};
    if (isDigit(b2) && i + 3 < s.size() && isLead(static_cast<unsigned char>(s[i + 2])) &&
        isDigit(static_cast<unsigned char>(s[i + 3])) && decodesToOneRealCharacter(s.substr(i, 4)))
        return {Kind::Exact, 4};
    return {Kind::Broken, 1};
}

void dump(const char* label, std::string_view s)
{
    std::fprintf(stderr, "%s (%zu bytes):", label, s.size());
    for (const char c : s)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
}

void roundTripFailed(std::string_view stored, std::string_view back, std::size_t i, std::size_t j)
{
    dump("stored", stored);
    dump("back", back);
    std::fprintf(stderr,
                 "a correctly spelled character did not come back: stored offset %zu, back offset %zu\n", i,
                 j);
    std::abort();
}

// `back` is `stored` through UTF-8 and back: compares them character by character.
void checkRoundTrip(std::string_view stored, std::string_view back)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < stored.size()) {
        const Token t = tokenAt(stored, i);
        switch (t.kind) {
        case Kind::Exact:
            if (back.substr(j, t.length) != stored.substr(i, t.length))
                roundTripFailed(stored, back, i, j);
            i += t.length;
            j += t.length;
            break;
        case Kind::Euro:
            if (back.substr(j, 2) != "\xA2\xE3")
                roundTripFailed(stored, back, i, j);
            i += 1;
            j += 2;
            break;
        case Kind::Broken:
            // Whatever it became, it holds no byte that stands alone: both sides resume there.
            while (i < stored.size() && !standsAlone(static_cast<unsigned char>(stored[i])))
                ++i;
            while (j < back.size() && !standsAlone(static_cast<unsigned char>(back[j])))
                ++j;
            break;
        }
    }
    if (j != back.size())
        roundTripFailed(stored, back, i, j);
}

// Well-formed UTF-8 by the table of valid byte sequences: no overlong form, no
// surrogate, nothing above U+10FFFF.
bool wellFormedUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b <= 0x7F) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (s.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
            if (isPairTrail(static_cast<unsigned char>(trail))) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                realPair[lead * 256 + trail] = decodesToOneRealCharacter(std::string_view(pair, 2));
            }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);

    // The input as stored bytes.
    const std::string utf8 = text::toUtf8(input);
    FUZZ_CHECK(wellFormedUtf8(utf8));
    const std::optional<std::string> back = text::fromUtf8(utf8);
    FUZZ_CHECK(back.has_value());
    checkRoundTrip(input, *back);

    // The input as UTF-8.
    const std::optional<std::string> stored = text::fromUtf8(input);
    FUZZ_CHECK(stored.has_value() == wellFormedUtf8(input));
    if (stored)
        FUZZ_CHECK(text::toUtf8(*stored) == input);

    // Replacing what is not UTF-8.
    const std::string replaced = text::fromUtf8Replacing(input);
    if (stored) {
        FUZZ_CHECK(replaced == *stored);
    } else {
        const std::string readBack = text::toUtf8(replaced);
        FUZZ_CHECK(wellFormedUtf8(readBack));
        // Every character read back is one of the input's own, in order, or U+FFFD.
        std::size_t at = 0;
        for (std::size_t i = 0; i < readBack.size();) {
            std::size_t length = 1;
            while (i + length < readBack.size() && (static_cast<unsigned char>(readBack[i + length]) & 0xC0) == 0x80)
                ++length;
            const std::string_view c = std::string_view(readBack).substr(i, length);
            if (c != "\xEF\xBF\xBD") {
                const std::size_t found = input.find(c, at);
                FUZZ_CHECK(found != std::string_view::npos);
                at = found + length;
            }
            i += length;
        }
    }
    return 0;
}
