#include "platform/text/text_gbk_fallback.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace veil::platform::text::gbk_fallback {

namespace {

// The two-byte codes that GB18030 gives a character and code page 936 a private-use
// one: the euro sign (936 writes it as the single byte 80), two Latin letters, the
// ideographic description characters and the radicals and characters of FE50..FE9F.
struct TwoByte {
    unsigned short code;
    wchar_t character;
};
constexpr TwoByte gb18030Readings[] = {
    {0xA2E3, 0x20AC}, {0xA8BC, 0x1E3F}, {0xA8BF, 0x01F9}, {0xA989, 0x303E}, {0xA98A, 0x2FF0},
    {0xA98B, 0x2FF1}, {0xA98C, 0x2FF2}, {0xA98D, 0x2FF3}, {0xA98E, 0x2FF4}, {0xA98F, 0x2FF5},
    {0xA990, 0x2FF6}, {0xA991, 0x2FF7}, {0xA992, 0x2FF8}, {0xA993, 0x2FF9}, {0xA994, 0x2FFA},
    {0xA995, 0x2FFB}, {0xFE50, 0x2E81}, {0xFE54, 0x2E84}, {0xFE55, 0x3473}, {0xFE56, 0x3447},
    {0xFE57, 0x2E88}, {0xFE58, 0x2E8B}, {0xFE5A, 0x359E}, {0xFE5B, 0x361A}, {0xFE5C, 0x360E},
    {0xFE5D, 0x2E8C}, {0xFE5E, 0x2E97}, {0xFE5F, 0x396E}, {0xFE60, 0x3918}, {0xFE62, 0x39CF},
    {0xFE63, 0x39DF}, {0xFE64, 0x3A73}, {0xFE65, 0x39D0}, {0xFE68, 0x3B4E}, {0xFE69, 0x3C6E},
    {0xFE6A, 0x3CE0}, {0xFE6B, 0x2EA7}, {0xFE6E, 0x2EAA}, {0xFE6F, 0x4056}, {0xFE70, 0x415F},
    {0xFE71, 0x2EAE}, {0xFE72, 0x4337}, {0xFE73, 0x2EB3}, {0xFE74, 0x2EB6}, {0xFE75, 0x2EB7},
    {0xFE77, 0x43B1}, {0xFE78, 0x43AC}, {0xFE79, 0x2EBB}, {0xFE7A, 0x43DD}, {0xFE7B, 0x44D6},
    {0xFE7C, 0x4661}, {0xFE7D, 0x464C}, {0xFE80, 0x4723}, {0xFE81, 0x4729}, {0xFE82, 0x477C},
    {0xFE83, 0x478D}, {0xFE84, 0x2ECA}, {0xFE85, 0x4947}, {0xFE86, 0x497A}, {0xFE87, 0x497D},
    {0xFE88, 0x4982}, {0xFE89, 0x4983}, {0xFE8A, 0x4985}, {0xFE8B, 0x4986}, {0xFE8C, 0x499F},
    {0xFE8D, 0x499B}, {0xFE8E, 0x49B7}, {0xFE8F, 0x49B6}, {0xFE92, 0x4CA3}, {0xFE93, 0x4C9F},
    {0xFE94, 0x4CA0}, {0xFE95, 0x4CA1}, {0xFE96, 0x4C77}, {0xFE97, 0x4CA2}, {0xFE98, 0x4D13},
    {0xFE99, 0x4D14}, {0xFE9A, 0x4D15}, {0xFE9B, 0x4D16}, {0xFE9C, 0x4D17}, {0xFE9D, 0x4D18},
    {0xFE9E, 0x4D19}, {0xFE9F, 0x4DAE}};

const TwoByte* byCode(unsigned short code)
{
    const auto it = std::lower_bound(std::begin(gb18030Readings), std::end(gb18030Readings), code,
                                     [](const TwoByte& t, unsigned short c) { return t.code < c; });
    return it != std::end(gb18030Readings) && it->code == code ? it : nullptr;
}

const TwoByte* byCharacter(wchar_t c)
{
    for (const TwoByte& t : gb18030Readings)
        if (t.character == c)
            return &t;
    return nullptr;
}

bool isLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool isTrail(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

bool isDigit(unsigned char b)
{
    return b >= 0x30 && b <= 0x39;
}

// GB18030's bytes as far as code page 936 can read them. 936 alone would read FF as
// a private-use character and a lead byte with a wrong second byte as one "?" for
// both; here each byte that starts no character is U+FFFD and what follows it is
// read as it is, as GB18030's decoders do.
std::wstring decodeAsGbk(std::string_view s, const CodePage936& cp936)
{
    std::wstring out;
    std::size_t run = 0; // the start of bytes 936 reads right
    const auto flush = [&](std::size_t end) {
        if (end > run)
            out += cp936.decode(s.substr(run, end - run));
    };
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = at(i);
        if (b <= 0x80) {
            ++i;
            continue;
        }
        if (isLead(b) && i + 1 < s.size() && isTrail(at(i + 1))) {
            const TwoByte* own = byCode(static_cast<unsigned short>(b << 8 | at(i + 1)));
            if (own) {
                flush(i);
                out += own->character;
                run = i + 2;
            }
            i += 2;
            continue;
        }
        // A four-byte character (none of them is in 936) counts as one, as does a
        // byte that starts nothing.
        const bool fourByte =
            isLead(b) && i + 3 < s.size() && isDigit(at(i + 1)) && isLead(at(i + 2)) && isDigit(at(i + 3));
        flush(i);
        out += L'\xFFFD';
        i += fourByte ? 4 : 1;
        run = i;
    }
    flush(s.size());
    return out;
}

// Characters GB18030 keeps in two bytes but 936 reads otherwise get GB18030's bytes;
// the rest goes through 936, whose best-fit guesses encode's read-back check refuses.
std::string encodeAsGbk(std::wstring_view wide, const CodePage936& cp936, bool& lacking)
{
    std::string out;
    const auto convert = [&](std::wstring_view piece) {
        if (!piece.empty())
            out += cp936.encode(piece, lacking);
    };
    std::size_t run = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (const TwoByte* own = byCharacter(wide[i])) {
            convert(wide.substr(run, i - run));
            out += char(own->code >> 8);
            out += char(own->code & 0xFF);
            run = i + 1;
        }
    }
    convert(wide.substr(run));
    return out;
}

} // namespace

std::wstring decode(std::string_view stored, const CodePage936& cp936)
{
    return decodeAsGbk(stored, cp936);
}

std::optional<std::string> encode(std::wstring_view wide, const CodePage936& cp936)
{
    if (wide.empty())
        return std::string();
    bool lacking = false;
    const std::string stored = encodeAsGbk(wide, cp936, lacking);
    if (stored.empty() || lacking)
        return std::nullopt;
    // 936 may map a character it lacks to a look-alike ("best fit"), or to bytes
    // GB18030 reads as another character: only a stored form that reads back as the
    // same text is one.
    if (decodeAsGbk(stored, cp936) != wide)
        return std::nullopt;
    return stored;
}

} // namespace veil::platform::text::gbk_fallback
