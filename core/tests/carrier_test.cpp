#include "core/carrier.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace veil::core {
namespace {

using namespace std::string_literals;

// Stand-ins for picture bytes. `Picture` ends like a JPEG; `NoisyPicture` holds,
// inside its image data, the bytes of FieldSep, SealedOpen and SealedClose and a
// zero byte, as real compressed data may by chance.
const Bytes Picture = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9"s;
const Bytes NoisyPicture = "\xFF\xD8\x12\xA1\xF1\x34%\x00&\xA1\xF1%\x7F\xFF\xD9"s;

const Bytes Sep = Bytes(FieldSep);
const Bytes Mark = Bytes(PlainMark);

TEST(BuildTrailer, PlainAbcGivesTheDocumentedBytes)
{
    EXPECT_EQ(buildPlainTrailer("abc"), "\xA1\xF1"
                                        "abc\x2A\xA3\xA3\x2A");
    EXPECT_EQ(buildPlainTrailer(""), "\xA1\xF1\x2A\xA3\xA3\x2A");
}

TEST(BuildTrailer, SealedWrapsTheCipherText)
{
    EXPECT_EQ(buildSealedTrailer("QUJD"), "%QUJD&*?*");
}

TEST(BuildTrailer, TextsEndAtTheirFirstZeroByte)
{
    EXPECT_EQ(buildPlainTrailer("ab\0cd"s), buildPlainTrailer("ab"));
    EXPECT_EQ(buildSealedTrailer("QU\0JD"s), buildSealedTrailer("QU"));
}

struct ClassifyCase {
    const char* name;
    Bytes file;
    CarrierKind kind;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os)
{
    *os << c.name;
}

class Classify : public testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, LooksOnlyAtTheLastBytes)
{
    EXPECT_EQ(classifyCarrier(GetParam().file), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    testing::Values(
        ClassifyCase{"empty_file", "", CarrierKind::None}, ClassifyCase{"one_byte", "*", CarrierKind::None},
        ClassifyCase{"two_bytes", "?*", CarrierKind::None},
        ClassifyCase{"sealed_mark_alone", "*?*", CarrierKind::Sealed},
        ClassifyCase{"plain_mark_alone", Mark, CarrierKind::Plain},
        ClassifyCase{"three_bytes_of_plain_mark", "\xA3\xA3\x2A", CarrierKind::None},
        ClassifyCase{"bare_picture", Picture, CarrierKind::None},
        ClassifyCase{"plain_abc", Picture + buildPlainTrailer("abc"), CarrierKind::Plain},
        ClassifyCase{"plain_empty_text", Picture + buildPlainTrailer(""), CarrierKind::Plain},
        ClassifyCase{"sealed", Picture + buildSealedTrailer("QUJD"), CarrierKind::Sealed},
        // A plain trailer saved behind an old sealed one: the last one counts.
        ClassifyCase{"plain_behind_sealed", Picture + buildSealedTrailer("QUJD") + buildPlainTrailer("x"),
                     CarrierKind::Plain},
        ClassifyCase{"mark_followed_by_a_byte", Picture + buildPlainTrailer("x") + "\n", CarrierKind::None}),
    [](const testing::TestParamInfo<ClassifyCase>& info) { return std::string(info.param.name); });

struct PlainCase {
    const char* name;
    Bytes file;
    Text text;
};

void PrintTo(const PlainCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExtractPlain : public testing::TestWithParam<PlainCase> {};

TEST_P(ExtractPlain, ReadsBehindTheLastFieldSep)
{
    EXPECT_EQ(extractPlainText(GetParam().file), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractPlain,
    testing::Values(
        PlainCase{"abc", Picture + buildPlainTrailer("abc"), "abc"},
        PlainCase{"empty_text", Picture + buildPlainTrailer(""), ""},
        PlainCase{"chinese_text", Picture + buildPlainTrailer("\xC4\xE3\xBA\xC3"), "\xC4\xE3\xBA\xC3"},
        // The text's own "●" is the last separator: only what follows it comes back.
        PlainCase{"text_with_separator_reads_its_tail",
                  Picture + buildPlainTrailer("a\xA1\xF1"
                                              "b"),
                  "b"},
        // Byte search: the trail byte A1 of one character and the lead F1 of the next.
        PlainCase{"separator_across_two_characters", Picture + buildPlainTrailer("\xB0\xA1\xF1\xB0"), "\xB0"},
        PlainCase{"picture_holding_marker_bytes", NoisyPicture + buildPlainTrailer("abc"), "abc"},
        PlainCase{"older_plain_trailer_in_front",
                  Picture + buildPlainTrailer("old") + buildPlainTrailer("new"), "new"},
        PlainCase{"text_cut_at_zero_byte", Picture + Sep + "ab\0cd"s + Mark, "ab"},
        // No FieldSep anywhere: the whole file in front of the mark is the text.
        PlainCase{"mark_without_separator", "xy"s + Mark, "xy"},
        PlainCase{"mark_without_separator_cut_at_zero", Picture + Mark, "\xFF\xD8\xFF\xE0"},
        PlainCase{"mark_alone", Mark, ""},
        // Not a plain file: the text is clamped rather than reaching in front of the
        // separator.
        PlainCase{"separator_in_last_bytes_of_non_plain_file", "xyz"s + Sep + "ab", ""},
        PlainCase{"short_file", "ab", ""}),
    [](const testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

struct SealedCase {
    const char* name;
    Bytes file;
    Text cipher;
};

void PrintTo(const SealedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExtractSealed : public testing::TestWithParam<SealedCase> {};

TEST_P(ExtractSealed, ReadsBetweenTheLastOpenAndTheNextClose)
{
    EXPECT_EQ(extractSealedCipher(GetParam().file), GetParam().cipher);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractSealed,
    testing::Values(
        SealedCase{"one_trailer", Picture + buildSealedTrailer("Zm9v"), "Zm9v"},
        SealedCase{"picture_holding_marker_bytes", NoisyPicture + buildSealedTrailer("Zm9v"), "Zm9v"},
        SealedCase{"newer_of_two_sealed_trailers",
                   Picture + buildSealedTrailer("b2xk") + buildSealedTrailer("bmV3"), "bmV3"},
        SealedCase{"sealed_behind_plain", Picture + buildPlainTrailer("x") + buildSealedTrailer("bmV3"),
                   "bmV3"},
        SealedCase{"no_close_after_last_open", Picture + "%Zm9v*?*", ""},
        // An older trailer's "&" in front of the last "%" does not count.
        SealedCase{"close_only_in_front_of_last_open", Picture + buildSealedTrailer("b2xk") + "%bmV3*?*", ""},
        // Without any "%" the search for "&" starts at the first byte.
        SealedCase{"no_open_at_all", "Zm9v&*?*", "Zm9v"}, SealedCase{"empty_cipher", Picture + "%&*?*", ""},
        SealedCase{"cut_at_zero_byte", Picture + "%Zm\0v&*?*"s, "Zm"}, SealedCase{"empty_file", "", ""}),
    [](const testing::TestParamInfo<SealedCase>& info) { return std::string(info.param.name); });

TEST(StripPlainTrailer, CutsInFrontOfTheLastFieldSep)
{
    const Bytes file = NoisyPicture + buildPlainTrailer("abc");
    const std::string_view kept = stripPlainTrailer(file);
    EXPECT_EQ(kept, NoisyPicture);
    EXPECT_EQ(kept.data(), file.data()) << "the result is a view into the file, not a copy";
}

TEST(StripPlainTrailer, SavingPlainTwiceLeavesOneTrailer)
{
    Bytes file = Picture;
    file = Bytes(stripPlainTrailer(file)) + buildPlainTrailer("first");
    file = Bytes(stripPlainTrailer(file)) + buildPlainTrailer("second");
    EXPECT_EQ(file, Picture + buildPlainTrailer("second"));
    EXPECT_EQ(extractPlainText(file), "second");
}

TEST(StripPlainTrailer, OldTextWithSeparatorLeavesItsHeadButReadsTheNewText)
{
    const Bytes file = Picture + buildPlainTrailer("a\xA1\xF1"
                                                   "b");
    const Bytes saved = Bytes(stripPlainTrailer(file)) + buildPlainTrailer("new");
    EXPECT_EQ(saved, Picture + Sep + "a" + buildPlainTrailer("new"));
    EXPECT_EQ(extractPlainText(saved), "new");
}

TEST(StripPlainTrailer, LeavesEveryOtherFileWhole)
{
    const Bytes sealed = Picture + buildSealedTrailer("Zm9v");
    const Bytes files[] = {Picture, NoisyPicture, sealed, Bytes(), "a"s, Picture + Sep};
    for (const Bytes& file : files) {
        EXPECT_EQ(stripPlainTrailer(file), file) << testing::PrintToString(file);
    }
    // A sealed trailer stays; a new trailer goes behind it.
    const Bytes resaved = Bytes(stripPlainTrailer(sealed)) + buildPlainTrailer("x");
    EXPECT_EQ(resaved, sealed + buildPlainTrailer("x"));
}

TEST(StripPlainTrailer, MarkWithoutFieldSepLosesNoPictureByte)
{
    // Nothing tells where the picture ends, so nothing is cut.
    const Bytes file = Picture + Mark;
    EXPECT_EQ(stripPlainTrailer(file), file);
    EXPECT_EQ(stripPlainTrailer(Mark), Mark);
}

} // namespace
} // namespace veil::core
