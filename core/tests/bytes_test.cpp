#include "core/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace veil::core {
namespace {

using namespace std::string_literals;

// The searches as the format defines them: 1-based positions, -1 for "not found".
// Written the slow, literal way so that the fast 0-based versions are checked
// against the definition rather than against themselves.
long lastBytesOneBased(const std::string& hay, const std::string& needle)
{
    const long l = static_cast<long>(hay.size());
    const long n = static_cast<long>(needle.size());
    for (long p = l - n + 1; p >= 1; --p) {
        if (hay.compare(static_cast<std::size_t>(p - 1), needle.size(), needle) == 0) {
            return p;
        }
    }
    return -1;
}

long firstBytesOneBased(const std::string& hay, const std::string& needle)
{
    const long l = static_cast<long>(hay.size());
    const long n = static_cast<long>(needle.size());
    for (long p = 1; p <= l - n + 1; ++p) {
        if (hay.compare(static_cast<std::size_t>(p - 1), needle.size(), needle) == 0) {
            return p;
        }
    }
    return -1;
}

// Scanning from the first byte, a byte of 0x80 or above starts a two-byte
// character and the byte after it is skipped.
std::vector<long> charStartsOneBased(const std::string& text)
{
    std::vector<long> starts;
    long p = 1;
    while (p <= static_cast<long>(text.size())) {
        starts.push_back(p);
        p += static_cast<unsigned char>(text[static_cast<std::size_t>(p - 1)]) >= 0x80 ? 2 : 1;
    }
    return starts;
}

long lastCharOneBased(const std::string& text, const std::string& needle)
{
    long last = -1;
    for (long p : charStartsOneBased(text)) {
        if (text.size() - static_cast<std::size_t>(p - 1) >= needle.size() &&
            text.compare(static_cast<std::size_t>(p - 1), needle.size(), needle) == 0) {
            last = p;
        }
    }
    return last;
}

long toOneBased(std::size_t pos)
{
    return pos == npos ? -1 : static_cast<long>(pos) + 1;
}

// Every string up to `maxLen` bytes over a few bytes that matter here: the two
// bytes of FieldSep, a lead byte that is neither, a letter and a zero byte.
std::vector<std::string> allStrings(std::size_t maxLen)
{
    const std::string alphabet = "\xA1\xF1\x80"
                                 "a\0"s;
    std::vector<std::string> out{""};
    std::size_t begin = 0;
    for (std::size_t len = 1; len <= maxLen; ++len) {
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i) {
            for (char c : alphabet) {
                out.push_back(out[i] + c);
            }
        }
        begin = end;
    }
    return out;
}

const std::vector<std::string> Needles = {"\xA1\xF1",
                                          "a",
                                          "\xF1"
                                          "a",
                                          "aa",
                                          "\xA1\xA1",
                                          "\x80\xA1\xF1"};

TEST(ByteSearch, MatchesTheOneBasedRulesOnEveryShortString)
{
    for (const std::string& hay : allStrings(6)) {
        for (const std::string& needle : Needles) {
            ASSERT_EQ(toOneBased(findLastBytes(hay, needle)), lastBytesOneBased(hay, needle))
                << testing::PrintToString(hay) << " / " << testing::PrintToString(needle);
            ASSERT_EQ(toOneBased(findFirstBytes(hay, needle)), firstBytesOneBased(hay, needle))
                << testing::PrintToString(hay) << " / " << testing::PrintToString(needle);
        }
    }
}

TEST(CharSearch, MatchesTheOneBasedRulesOnEveryShortString)
{
    for (const std::string& text : allStrings(6)) {
        for (const std::string& needle : Needles) {
            ASSERT_EQ(toOneBased(findLastChar(text, needle)), lastCharOneBased(text, needle))
                << testing::PrintToString(text) << " / " << testing::PrintToString(needle);
        }
        const std::vector<long> starts = charStartsOneBased(text);
        for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
            const bool expected =
                std::find(starts.begin(), starts.end(), static_cast<long>(pos) + 1) != starts.end();
            ASSERT_EQ(isCharStart(text, pos), expected) << testing::PrintToString(text) << " at " << pos;
        }
    }
}

struct SearchCase {
    const char* name;
    std::string hay;
    std::string needle;
    long lastBytes; // 1-based, -1 when absent
    long lastChar;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class NamedSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(NamedSearch, GivesTheDocumentedPositions)
{
    const SearchCase& c = GetParam();
    EXPECT_EQ(toOneBased(findLastBytes(c.hay, c.needle)), c.lastBytes);
    EXPECT_EQ(toOneBased(findLastChar(c.hay, c.needle)), c.lastChar);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedSearch,
    testing::Values(
        // The trail byte of one character and the lead of the next form A1 F1: the
        // byte search sees a separator there, the character search does not.
        SearchCase{"pair_across_characters", "\xB0\xA1\xF1\xB0", "\xA1\xF1", 2, -1},
        SearchCase{"separator_after_text", "ab\xA1\xF1pw", "\xA1\xF1", 3, 3},
        SearchCase{"last_of_two", "\xA1\xF1x\xA1\xF1", "\xA1\xF1", 4, 4},
        // Overlapping matches count; the last one is the highest start.
        SearchCase{"overlapping", "aaaa", "aa", 3, 3}, SearchCase{"absent", "abc", "\xA1\xF1", -1, -1},
        SearchCase{"needle_longer_than_text", "a", "ab", -1, -1}, SearchCase{"empty_text", "", "a", -1, -1},
        SearchCase{"empty_needle_finds_nothing", "abc", "", -1, -1},
        // A lone lead byte at the end starts a character that the text cuts short.
        SearchCase{"lead_byte_at_end", "a\xA1", "\xA1", 2, 2}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(BytesToText, CutsAtTheFirstZeroByte)
{
    EXPECT_EQ(bytesToText("abc"s), "abc");
    EXPECT_EQ(bytesToText("ab\0cd\0"s), "ab");
    EXPECT_EQ(bytesToText("\0abc"s), "");
    EXPECT_EQ(bytesToText(""), "");
    EXPECT_EQ(bytesToText("\xA1\xF1\xFF"s), "\xA1\xF1\xFF");
    EXPECT_EQ(textView("x\0y"s), "x");
}

TEST(ByteSearch, FindsTheLastMatchInALargeBuffer)
{
    // Exercises the word-at-a-time backward scan across many misses of the first
    // byte: only the genuine pair near the start may match.
    std::string hay(100000, '\xA1');
    hay[10] = '\xA1';
    hay[11] = '\xF1';
    EXPECT_EQ(findLastBytes(hay, "\xA1\xF1"), 10u);
    hay[99998] = '\xA1';
    hay[99999] = '\xF1';
    EXPECT_EQ(findLastBytes(hay, "\xA1\xF1"), 99998u);
}

} // namespace
} // namespace veil::core
