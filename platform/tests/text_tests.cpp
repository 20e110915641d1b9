#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

using veil::platform::text::fromUtf8;
using veil::platform::text::toUtf8;

namespace {

// Wine 8 lacks code page 54936, so the stored code page falls back to 936 (GBK) there:
// characters outside GBK have no stored form under Wine.
bool storedCodePageIsGbkOnly()
{
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

constexpr const char* outsideGbkUnderWine =
    "outside GBK: Wine 8 lacks code page 54936 (GB18030), and its code page 936 has no form for it";

struct Known {
    const char* name;
    std::string utf8;
    std::string stored;
    bool outsideGbk = false;
};

// Characters whose stored bytes the format and GBK readers depend on, and
// characters outside GBK that must survive as four-byte sequences.
const std::vector<Known> knownCharacters = {
    {"FieldSep", "●", "\xA1\xF1"},
    {"FullwidthNumberSign", "＃", "\xA3\xA3"},
    {"PlainMark", "*＃*", "*\xA3\xA3*"},
    {"Times", "×", "\xA1\xC1"},
    {"Ascii", "abc.jpg", "abc.jpg"},
    {"Chinese", "你好世界", "\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7"},
    {"SaveMessage", "保存数据成功!", "\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD\xB3\xC9\xB9\xA6!"},
    {"Euro", "€", "\xA2\xE3"},
    // Two-byte codes that GBK's code page 936 gives private-use characters instead.
    {"IdeographicDescription", "⿰", "\xA9\x8A"},
    {"ExtensionARadical", "㑳", "\xFE\x55"},
    {"Emoji", "😀", "\x94\x39\xFC\x36", true},
    {"RareHan", "𠀀", "\x95\x32\x82\x36", true},
    {"Hangul", "한", "\x83\x36\x84\x33", true},
    // The private-use character 936 keeps in FE50, where GB18030 has a radical.
    {"PrivateUseBesideARadical", "\xEE\xA0\x95", "\x83\x36\xC9\x34", true},
    // U+FEFF at the start is a character of the text, not a byte order mark.
    {"LeadingZeroWidthNoBreakSpace",
     "\xEF\xBB\xBF"
     "1",
     "\x84\x31\x95\x33"
     "1",
     true},
    {"Empty", "", ""},
};

void PrintTo(const Known& k, std::ostream* os)
{
    *os << k.name;
}

class KnownCharacter : public ::testing::TestWithParam<Known> {};

TEST_P(KnownCharacter, EncodesToItsExactBytesAndBack)
{
    const Known& k = GetParam();
    if (k.outsideGbk && storedCodePageIsGbkOnly())
        GTEST_SKIP() << outsideGbkUnderWine;
    const auto stored = fromUtf8(k.utf8);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, k.stored);
    EXPECT_EQ(toUtf8(k.stored), k.utf8);
}

INSTANTIATE_TEST_SUITE_P(Text, KnownCharacter, ::testing::ValuesIn(knownCharacters),
                         [](const auto& info) { return std::string(info.param.name); });

struct Decoding {
    const char* name;
    std::string stored;
    std::string utf8;
};

void PrintTo(const Decoding& d, std::ostream* os)
{
    *os << d.name;
}

class StoredDecoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(StoredDecoding, GivesTheExpectedText)
{
    EXPECT_EQ(toUtf8(GetParam().stored), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Text, StoredDecoding,
                         ::testing::Values(
                             // A GBK writer's single-byte euro sign, alone and between other characters.
                             Decoding{"LoneEuroByte", "\x80", "€"},
                             Decoding{"EuroByteInText", "a\x80\xC4\xE3\x80z", "a€你€z"},
                             // 80 as the second byte of a pair is part of that character, not a euro.
                             Decoding{"EightyAsTrailByte", "\x81\x80", "亐"},
                             Decoding{"UndefinedByte",
                                      "a\xFF"
                                      "b",
                                      "a\xEF\xBF\xBD"
                                      "b"},
                             Decoding{"LeadByteCutOff", "a\x81", "a\xEF\xBF\xBD"},
                             Decoding{"FourByteCutOff", "a\x81\x30\x81", "a\xEF\xBF\xBD"},
                             // A lead and a digit that start no four-byte character: the lead
                             // alone is undefined, and what follows it is read as it is.
                             Decoding{"BrokenFourByteStartBeforeTheEnd", "\xBF\x30\x08",
                                      "\xEF\xBF\xBD"
                                      "0\x08"},
                             Decoding{"EuroAfterABrokenFourByteStart", "\x81\x30 \x80",
                                      "\xEF\xBF\xBD"
                                      "0 €"},
                             Decoding{"PairAfterABrokenFourByteStart", "\x81\x30\n\xB0\x80",
                                      "\xEF\xBF\xBD"
                                      "0\n\xE7\x9A\x9C"}, // ...\n皜
                             Decoding{"ZeroByteKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Invalid {
    const char* name;
    std::string utf8;
};

void PrintTo(const Invalid& i, std::ostream* os)
{
    *os << i.name;
}

class InvalidUtf8 : public ::testing::TestWithParam<Invalid> {};

TEST_P(InvalidUtf8, IsRefused)
{
    EXPECT_FALSE(fromUtf8(GetParam().utf8).has_value());
}

INSTANTIATE_TEST_SUITE_P(Text, InvalidUtf8,
                         ::testing::Values(Invalid{"Truncated", std::string("ab\xC3")},
                                           Invalid{"LoneContinuation", std::string("\x80")},
                                           Invalid{"Overlong", std::string("\xC0\xAF")},
                                           Invalid{"OverlongZero", std::string("\xC0\x80")},
                                           Invalid{"Surrogate", std::string("\xED\xA0\x80")},
                                           Invalid{"AboveUnicode", std::string("\xF4\x90\x80\x80")},
                                           Invalid{"ByteFF", std::string("\xFF")},
                                           Invalid{"GbkBytes", std::string("\xC4\xE3\xBA\xC3")}),
                         [](const auto& info) { return std::string(info.param.name); });

void appendUtf8(std::string& s, char32_t c)
{
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

TEST(Text, EveryUnicodeCharacterRoundTripsAndOnlyTheBulletFormsFieldSep)
{
    if (storedCodePageIsGbkOnly())
        GTEST_SKIP() << "every character of Unicode, most of them " << outsideGbkUnderWine;
    std::string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            appendUtf8(all, c);
    const auto stored = fromUtf8(all);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(toUtf8(*stored), all);

    // The format finds "●" with a character search where a byte of 80 or above
    // starts a two-byte character; no other character may look like it there,
    // and no multi-byte character may contain ".".
    int fieldSeps = 0;
    int dotsInsideCharacters = 0;
    const std::string& s = *stored;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 < s.size()) {
            if (s.compare(i, 2, "\xA1\xF1") == 0)
                ++fieldSeps;
            if (s[i + 1] == '.')
                ++dotsInsideCharacters;
        }
        i += 2;
    }
    EXPECT_EQ(fieldSeps, 1);
    EXPECT_EQ(dotsInsideCharacters, 0);
}

// Under Wine the stand-in code page must refuse what it cannot store, never change
// it, and show a four-byte character it cannot read as one replacement character.
TEST(Text, WithoutGb18030CharactersOutsideGbkAreRefusedNotChanged)
{
    if (!storedCodePageIsGbkOnly())
        GTEST_SKIP() << "the stored code page here is GB18030 itself";
    for (const std::string& outside : {std::string("😀"), std::string("a한b"), std::string("\xEE\xA0\x95")})
        EXPECT_FALSE(fromUtf8(outside).has_value()) << outside;
    EXPECT_EQ(toUtf8("a\x94\x39\xFC\x36"
                     "b\xFE\x50"),
              "a\xEF\xBF\xBD"
              "b⺁");
}

TEST(Text, ZeroBytesPassThroughTheEncoder)
{
    const auto stored = fromUtf8(std::string("a\0你", 5));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, std::string("a\0\xC4\xE3", 4));
}

} // namespace

namespace {

struct Replacing {
    const char* name;
    std::string utf8;
    // Stored bytes with GB18030 (U+FFFD is 84 31 A4 37), and with Wine's stand-in.
    std::string stored;
    std::string storedWithoutGb18030;
};

void PrintTo(const Replacing& r, std::ostream* os)
{
    *os << r.name;
}

class FromUtf8Replacing : public ::testing::TestWithParam<Replacing> {};

// A file name in another encoding must not read as the stored code page's characters,
// which would name another file: C4 E3 is 你 there.
TEST_P(FromUtf8Replacing, GivesEachByteOfABrokenSequenceAsAReplacementCharacter)
{
    const Replacing& r = GetParam();
    EXPECT_EQ(veil::platform::text::fromUtf8Replacing(r.utf8),
              storedCodePageIsGbkOnly() ? r.storedWithoutGb18030 : r.stored);
}

const std::string fffd = "\x84\x31\xA4\x37";

INSTANTIATE_TEST_SUITE_P(
    Text, FromUtf8Replacing,
    ::testing::Values(Replacing{"ValidTextAsFromUtf8", "你好.jpg", "\xC4\xE3\xBA\xC3.jpg", "\xC4\xE3\xBA\xC3.jpg"},
                      Replacing{"GbkBytesOfAName", "\xC4\xE3.jpg", fffd + fffd + ".jpg", "??.jpg"},
                      Replacing{"ValidCharactersAroundABrokenOne", "\xE5\x9B\xBE\xFF\xE7\x89\x87",
                                "\xCD\xBC" + fffd + "\xC6\xAC", "\xCD\xBC?\xC6\xAC"},
                      Replacing{"TruncatedAtTheEnd", "a\xE4\xBD", "a" + fffd + fffd, "a??"},
                      Replacing{"Overlong", "\xC0\xAF", fffd + fffd, "??"},
                      Replacing{"Surrogate", "\xED\xA0\x80", fffd + fffd + fffd, "???"},
                      Replacing{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
