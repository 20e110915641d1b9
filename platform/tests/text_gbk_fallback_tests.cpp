// The GB18030 fallback on code page 936 that Windows uses where 54936 is missing, here
// on Qt's 936: GB18030's own readings where the two differ, U+FFFD for what 936 cannot
// read, and no stored form for what is outside GBK.
#include "platform/tests/code_page_936_qt.h"
#include "platform/text/text_gbk_fallback.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veil::platform {
namespace {

namespace fallback = text::gbk_fallback;
using testing::qtCodePage936;

// One decoding case: the bytes as stored and the UTF-16 text that fallback::decode must return for
// them; the name only labels failures.
struct DecodeCase {
    std::string name;
    std::string stored;
    std::wstring expected;
};

TEST(GbkFallback, DecodesAsGb18030ReadsExceptFourByteCharacters)
{
    // The cases cover single bytes, pairs, and a lead byte cut short or followed by a byte that
    // cannot be a trail byte: such a lead gives one U+FFFD and the next byte is read on its own,
    // so a broken four-byte start yields U+FFFD then "0 ".
    const std::vector<DecodeCase> cases = {
        {"ASCII", "abc", L"abc"},
        {"a GBK character", "\xB0\xA1", L"\x554A"},                   // 啊
        {"the euro sign's GB18030 code", "\xA2\xE3", L"\x20AC"},      // 936: a private-use one
        {"a Latin letter 936 lacks", "\xA8\xBC", L"\x1E3F"},          // ḿ
        {"an ideographic description character", "\xA9\x8A", L"\x2FF0"},
        {"the last radical of FE50..FE9F", "\xFE\x9F", L"\x4DAE"},
        {"the lone byte 80, 936's euro sign", "\x80", L"\x20AC"},
        {"FF starts nothing", "a\xFF" "b", L"a\xFFFD" L"b"},
        {"a four-byte character is one U+FFFD", "\x81\x30\x81\x30z", L"\xFFFD" L"z"},
        {"a lead byte cut off at the end", "ab\x81", L"ab\xFFFD"},
        {"a lead byte before a space", "\x81 x", L"\xFFFD x"},
        {"a lead byte before DEL", "\x81\x7F", L"\xFFFD\x7F"},
        {"a four-byte start that does not go on", "\x81\x30\x20", L"\xFFFD" L"0 "},
        {"mixed runs", "a\xB0\xA1\xA2\xE3" "b\xFE\x50\xB0\xA1", L"a\x554A\x20AC" L"b\x2E81\x554A"},
        {"empty", "", L""},
    };
    for (const DecodeCase& c : cases) {
        // SCOPED_TRACE tags any failure inside the loop with the case's name, and EXPECT_EQ lets
        // the loop go on, so one run reports every failing case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fallback::decode(c.stored, qtCodePage936()), c.expected);
    }
}

struct EncodeCase {
    std::string name;
    std::wstring text;
    // std::nullopt means encode must refuse the whole text; an empty string is a real result, as
    // the "empty" case shows.
    std::optional<std::string> expected;
};

TEST(GbkFallback, EncodesGbkCharactersWithGb18030sBytesAndRefusesTheRest)
{
    // Characters with no two-byte GBK form, surrogate pairs and lone surrogates all make the whole
    // text unencodable, even beside encodable characters.
    const std::vector<EncodeCase> cases = {
        {"ASCII", L"abc", "abc"},
        {"GBK characters", L"\x554A\x4E57", "\xB0\xA1\x81\x5C"}, // 啊乗
        {"the euro sign", L"\x20AC", "\xA2\xE3"},               // 936 alone would write 80
        {"a Latin letter 936 lacks", L"\x1E3F", "\xA8\xBC"},
        {"a radical among other characters", L"a\x2E81" L"b", "a\xFE\x50" "b"},
        {"the private-use character 936 gives A2 E3", L"\xE76C", std::nullopt},
        {"U+0080, four bytes in GB18030", L"\x0080", std::nullopt},
        {"a character beyond the BMP", L"\xD840\xDC00", std::nullopt},
        {"a lone surrogate", L"a\xD840", std::nullopt},
        {"a character added after GBK", L"\x9FA6", std::nullopt},
        {"empty", L"", ""},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals checks both whether a value came back and, if so, its exact
        // bytes.
        EXPECT_EQ(fallback::encode(c.text, qtCodePage936()), c.expected);
    }
}

} // namespace
} // namespace veil::platform
