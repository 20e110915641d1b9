// The GB18030 fallback on code page 936 (text_gbk_fallback.h), which Windows uses where
// 54936 is missing, on Qt's 936, with Qt's GB18030 (ICU underneath) as the reference.
//
// The input as stored bytes: the fallback reads each character as GB18030 does, the
// lone byte 80 as the euro sign (936's reading) and each four-byte character, and each
// byte that starts nothing, as one U+FFFD; a text made of ASCII and two-byte characters
// alone comes back as the same bytes.
//
// The input as UTF-16 (two bytes a unit, low byte first, lone surrogates and all): it
// has stored bytes exactly when every character is one GB18030 keeps in one or two
// bytes, and they are GB18030's.
#include "fuzz/fuzz_check.h"
#include "platform/tests/code_page_936_qt.h"
#include "platform/text/text_gbk_fallback.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace veil::platform;
namespace fallback = text::gbk_fallback;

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

// GB18030's reading of each two-byte code, and the length of each BMP character's
// GB18030 bytes (0 for a surrogate): decided once.
std::array<wchar_t, 65536> pairReading{};
std::array<unsigned char, 65536> storedLength{};

std::wstring gb18030Decode(std::string_view bytes)
{
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    return testing::unitsOf(decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
}

void dump(const char* label, std::string_view s)
{
    std::fprintf(stderr, "%s (%zu bytes):", label, s.size());
    for (const char c : s)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
}

void dumpUnits(const char* label, std::wstring_view s)
{
    std::fprintf(stderr, "%s (%zu units):", label, s.size());
    for (const wchar_t u : s)
        std::fprintf(stderr, " %04X", unsigned(u));
    std::fprintf(stderr, "\n");
}

// What the fallback must make of `s`, and whether `s` is ASCII and two-byte characters
// alone.
std::wstring expectedReading(std::string_view s, bool& onlyAsciiAndPairs)
{
    std::wstring out;
    onlyAsciiAndPairs = true;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            out += wchar_t(b);
            ++i;
            continue;
        }
        onlyAsciiAndPairs = onlyAsciiAndPairs && b != 0x80;
        if (b == 0x80) {
            out += L'\x20AC';
            ++i;
        } else if (isLead(b) && i + 1 < s.size() && isPairTrail(at(i + 1))) {
            out += pairReading[std::size_t(b) << 8 | at(i + 1)];
            i += 2;
        } else {
            onlyAsciiAndPairs = false;
            const bool fourByte =
                isLead(b) && i + 3 < s.size() && isDigit(at(i + 1)) && isLead(at(i + 2)) && isDigit(at(i + 3));
            out += L'\xFFFD';
            i += fourByte ? 4 : 1;
        }
    }
    return out;
}

// Whether every character of `units` has one- or two-byte GB18030 bytes.
bool allInGbk(std::wstring_view units)
{
    for (const wchar_t u : units) {
        const unsigned char length = storedLength[std::size_t(u)];
        if (length == 0 || length > 2)
            return false;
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
                const std::wstring reading = gb18030Decode(std::string_view(pair, 2));
                FUZZ_CHECK(reading.size() == 1); // GB18030 gives every two-byte code one BMP character
                pairReading[lead << 8 | trail] = reading[0];
            }
    for (unsigned u = 0; u < 65536; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(QString(QChar(char16_t(u))));
        storedLength[u] = encoder.hasError() ? 0 : static_cast<unsigned char>(bytes.size());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fallback::CodePage936& cp936 = testing::qtCodePage936();

    // The input as stored bytes.
    bool onlyAsciiAndPairs = false;
    const std::wstring expected = expectedReading(input, onlyAsciiAndPairs);
    const std::wstring read = fallback::decode(input, cp936);
    if (read != expected) {
        dump("stored", input);
        dumpUnits("read", read);
        dumpUnits("expected", expected);
        FUZZ_CHECK(read == expected);
    }
    if (onlyAsciiAndPairs) {
        const std::optional<std::string> back = fallback::encode(read, cp936);
        if (back != std::optional<std::string>(input)) {
            dump("stored", input);
            dump("back", back.value_or("(none)"));
            FUZZ_CHECK(back == std::optional<std::string>(input));
        }
    }

    // The input as UTF-16.
    std::wstring units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += wchar_t(data[i] | data[i + 1] << 8);
    const std::optional<std::string> stored = fallback::encode(units, cp936);
    if (stored.has_value() != allInGbk(units)) {
        dumpUnits("text", units);
        FUZZ_CHECK(stored.has_value() == allInGbk(units));
    }
    if (stored)
        FUZZ_CHECK(gb18030Decode(*stored) == units);
    return 0;
}
