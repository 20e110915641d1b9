#include "core/seal.h"

#include "core/carrier.h"
#include "core/cipher.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace veil::core {
namespace {

using namespace std::string_literals;

const Bytes Picture = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9"s;
const Text Sep = Text(FieldSep);

// --- The rule sealed files were first read with, written out literally --------
// Split the decrypted text (cut at its first zero byte) at its last "●" found by
// the character search, 1-based: the text is the first K-1 bytes, the embedded
// password the last N-K-1 bytes (the whole text when there is no "●"); accept
// when the embedded password equals the typed one.

std::string cutAtZero(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (c == '\0') {
            break;
        }
        out.push_back(c);
    }
    return out;
}

long lastSeparatorAtCharStart(const std::string& text)
{
    long last = -1;
    const long n = static_cast<long>(text.size());
    long p = 1;
    while (p <= n) {
        const auto i = static_cast<std::size_t>(p - 1);
        if (p + 1 <= n && text[i] == '\xA1' && text[i + 1] == '\xF1') {
            last = p;
        }
        p += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    }
    return last;
}

std::optional<std::string> firstRule(const std::string& decrypted, const std::string& typed)
{
    const std::string d = cutAtZero(decrypted);
    const long n = static_cast<long>(d.size());
    const long k = lastSeparatorAtCharStart(d);
    const std::string message = k <= 1 ? "" : d.substr(0, static_cast<std::size_t>(k - 1));
    const std::string embedded = k == -1 ? d : d.substr(d.size() - static_cast<std::size_t>(n - k - 1));
    if (embedded == typed) {
        return message;
    }
    return std::nullopt;
}

// -------------------------------------------------------------------------------

void expectRefused(const UnsealResult& r, const std::string& what)
{
    EXPECT_FALSE(r.accepted) << what;
    EXPECT_EQ(r.text, "") << what << ": a refusal shows nothing of the decryption";
}

TEST(Seal, AbcOpensWithItsPasswordOnly)
{
    const Bytes file = Picture + sealText("abc", "secret");
    EXPECT_EQ(classifyCarrier(file), CarrierKind::Sealed);
    const UnsealResult r = unsealText(file, "secret");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "abc");
    for (const std::string wrong : {"", "Secret", "SECRET", "secre", "secret ", " secret", "secretx", "t"}) {
        expectRefused(unsealText(file, wrong), wrong);
    }
}

TEST(Seal, TrailerIsWellFormed)
{
    const Text text = "\xC4\xE3\xBA\xC3 hello";
    const Text password = "pw";
    const Bytes trailer = sealText(text, password);
    ASSERT_GE(trailer.size(), 5u);
    EXPECT_EQ(trailer.front(), '%');
    EXPECT_EQ(trailer.substr(trailer.size() - 4), "&*?*");
    const Text cipher = extractSealedCipher(trailer);
    const std::size_t payload = text.size() + FieldSep.size() + password.size();
    EXPECT_EQ(cipher.size(), 4 * ((payload + 2) / 3));
    EXPECT_EQ(cipher.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              Text::npos);
    EXPECT_EQ(decodebin(cipher, password, Cast256Algorithm), text + Sep + password);
}

TEST(Seal, TextHoldingSeparatorsComesBackWhole)
{
    const Text texts[] = {"a" + Sep + "b", Sep, Sep + Sep + "x" + Sep, "\xB0\xA1\xF1\xB0", ""};
    for (const Text& text : texts) {
        const UnsealResult r = unsealText(Picture + sealText(text, "pw"), "pw");
        EXPECT_TRUE(r.accepted) << testing::PrintToString(text);
        EXPECT_EQ(r.text, text);
    }
}

TEST(Seal, PasswordHoldingSeparatorOpensItsFile)
{
    // Split at the last "●", such a file could never be opened; checked from the
    // password's end it opens with its own password and no other.
    const Text passwords[] = {"p" + Sep + "w", Sep, Sep + Sep, "a" + Sep, Sep + "z"};
    const Text texts[] = {"abc", "", "x" + Sep + "y"};
    for (const Text& pw : passwords) {
        for (const Text& text : texts) {
            const Bytes file = Picture + sealText(text, pw);
            const UnsealResult r = unsealText(file, pw);
            EXPECT_TRUE(r.accepted) << testing::PrintToString(pw) << " " << testing::PrintToString(text);
            EXPECT_EQ(r.text, text);
            EXPECT_FALSE(firstRule(text + Sep + pw, pw).has_value()) << "the old split refused it";
            // The tail behind the password's own "●" is not the password.
            const Text tail = pw.substr(pw.rfind(Sep) + Sep.size());
            expectRefused(unsealText(file, tail), "tail " + testing::PrintToString(tail));
        }
    }
}

TEST(Seal, NewerOfTwoSealedTrailersOpens)
{
    const Bytes file = Picture + sealText("old", "one") + sealText("new", "two");
    const UnsealResult r = unsealText(file, "two");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "new");
    expectRefused(unsealText(file, "one"), "the older trailer's password");
}

TEST(Seal, TextsEndAtTheirFirstZeroByte)
{
    const UnsealResult r = unsealText(sealText("ab\0cd"s, "pw\0x"s), "pw");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "ab");
    EXPECT_TRUE(unsealText(sealText("ab", "pw"), "pw\0other"s).accepted);
}

struct RefusedCase {
    const char* name;
    Bytes file;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, RefusesEveryPassword)
{
    for (const std::string pw : {"", "pw", "abc", "\xA1\xF1"}) {
        expectRefused(unsealText(GetParam().file, pw), testing::PrintToString(pw));
    }
}

Bytes withoutClose(const Bytes& trailer)
{
    // "%" cipher "&" "*?*" -> "%" cipher "*?*"
    return trailer.substr(0, trailer.size() - 4) + "*?*";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFile,
    testing::Values(RefusedCase{"bare_picture", Picture},
                    RefusedCase{"plain_picture", Picture + buildPlainTrailer("abc")},
                    RefusedCase{"plain_picture_with_percent_and_ampersand",
                                Picture + "%Zm9vYmFy&" + buildPlainTrailer("pw")},
                    RefusedCase{"sealed_without_close", Picture + withoutClose(sealText("abc", "pw"))},
                    // An empty cipher decrypts to nothing; nothing is not an empty
                    // password's payload, which would still hold its FieldSep.
                    RefusedCase{"empty_cipher", Picture + "%&*?*"}, RefusedCase{"empty_file", ""}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(CheckSealedPayload, RefusesAnEmptyPasswordOnAPayloadWithoutSeparator)
{
    // Taken literally, the old split accepted these: with no "●" the whole text is
    // the embedded password, and an empty decryption (or a wrong key whose first
    // byte is zero) equals the empty password, showing an empty text as success.
    EXPECT_TRUE(firstRule("", "").has_value());
    EXPECT_TRUE(firstRule("\0garbage"s, "").has_value());
    expectRefused(checkSealedPayload("", ""), "empty payload");
    expectRefused(checkSealedPayload("\0garbage"s, ""), "payload cut to nothing");
    // A payload that really was sealed under an empty password still opens.
    const UnsealResult r = checkSealedPayload("abc" + Sep, "");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "abc");
}

// Every decrypted text made of up to five pieces, against passwords without "●":
// the mended check accepts exactly what the old split accepted, with the same
// text, except a payload with no "●" at all that equals the typed password. No
// sealed file holds such a payload; the old split accepted it with an empty text.
TEST(CheckSealedPayload, AgreesWithTheOldSplitForPasswordsWithoutSeparator)
{
    const std::vector<std::string> pieces = {"a", Sep, "\xA1", "\xF1", "\xB0", "p", "w", "\0"s};
    std::vector<std::string> texts{""};
    for (std::size_t from = 0, len = 1; len <= 5; ++len) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const std::string& piece : pieces) {
                texts.push_back(texts[i] + piece);
            }
        }
        from = to;
    }
    const std::vector<std::string> passwords = {
        "",    "p",   "w", "pw", "wp", "\xA1", "\xF1", "\xF1w", "a\xA1", "\xB0\xA1", "\xB0\xA1\xF1w",
        "ppp", "\xB0"};
    std::size_t accepted = 0;
    std::size_t mended = 0;
    for (const std::string& pw : passwords) {
        ASSERT_EQ(lastSeparatorAtCharStart(pw), -1) << testing::PrintToString(pw);
        for (const std::string& d : texts) {
            const std::optional<std::string> old = firstRule(d, pw);
            const UnsealResult now = checkSealedPayload(d, pw);
            const bool noSeparator = lastSeparatorAtCharStart(cutAtZero(d)) == -1;
            if (old && noSeparator) {
                ++mended;
                ASSERT_EQ(cutAtZero(d), pw);
                ASSERT_FALSE(now.accepted)
                    << testing::PrintToString(d) << " / " << testing::PrintToString(pw);
                continue;
            }
            ASSERT_EQ(now.accepted, old.has_value())
                << testing::PrintToString(d) << " / " << testing::PrintToString(pw);
            if (old) {
                ++accepted;
                ASSERT_EQ(now.text, *old) << testing::PrintToString(d) << " / " << testing::PrintToString(pw);
            } else {
                ASSERT_EQ(now.text, "");
            }
        }
    }
    // The table must reach both kinds of outcome to say anything.
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(mended, 0u);
}

// The same comparison through whole files: sealed under the typed password, so
// the right key decrypts exactly the table's text, then unsealed from the file.
TEST(CheckSealedPayload, UnsealTextAppliesTheSameCheckToFiles)
{
    const std::vector<std::string> texts = {"abc" + Sep + "pw",
                                            "a" + Sep + "b" + Sep + "pw",
                                            "\xB0\xA1\xF1pw",
                                            "abc" + Sep + "pwx",
                                            "abc" + Sep + "\0pw"s,
                                            Sep + "pw",
                                            "x\xA1" + Sep + "pw",
                                            "\x81" + Sep + "pw",
                                            "pw",
                                            ""};
    for (const std::string pw : {"pw", "w", ""}) {
        for (const std::string& d : texts) {
            const Bytes file = Picture + buildSealedTrailer(encodebin(d, pw, Cast256Algorithm));
            const UnsealResult fromFile = unsealText(file, pw);
            const UnsealResult direct = checkSealedPayload(d, pw);
            EXPECT_EQ(fromFile.accepted, direct.accepted) << testing::PrintToString(d) << " / " << pw;
            EXPECT_EQ(fromFile.text, direct.text);
        }
    }
    // Spot checks of the rule itself.
    EXPECT_TRUE(checkSealedPayload("abc" + Sep + "pw", "pw").accepted);
    // "\xB0\xA1" is one character: the A1 F1 after B0 straddles two characters.
    EXPECT_FALSE(checkSealedPayload("\xB0\xA1\xF1pw", "pw").accepted);
    // The same with a lead byte alone in front: "\x81\xA1" pairs up.
    EXPECT_FALSE(checkSealedPayload("\x81" + Sep + "pw", "pw").accepted);
    // A whole two-byte character in front leaves the "●" at a character start.
    const UnsealResult r = checkSealedPayload("\x81\x40" + Sep + "pw", "pw");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "\x81\x40");
}

struct SplitCase {
    const char* name;
    Text decrypted;
    Text text;
    Text password;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitSealedPayload : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitSealedPayload, SplitsAtTheLastSeparatorAtACharacterStart)
{
    const SealedParts parts = splitSealedPayload(GetParam().decrypted);
    EXPECT_EQ(parts.text, GetParam().text);
    EXPECT_EQ(parts.password, GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSealedPayload,
    testing::Values(SplitCase{"text_and_password", "abc" + Sep + "pw", "abc", "pw"},
                    SplitCase{"separator_in_text", "a" + Sep + "b" + Sep + "pw", "a" + Sep + "b", "pw"},
                    SplitCase{"no_separator", "whole", "", "whole"},
                    SplitCase{"separator_first", Sep + "pw", "", "pw"},
                    SplitCase{"separator_last", "abc" + Sep, "abc", ""},
                    SplitCase{"pair_across_characters", "\xB0\xA1\xF1pw", "", "\xB0\xA1\xF1pw"},
                    SplitCase{"cut_at_zero_byte", "abc" + Sep + "pw" + "\0"s + Sep + "x", "abc", "pw"},
                    SplitCase{"empty", "", "", ""}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace veil::core
