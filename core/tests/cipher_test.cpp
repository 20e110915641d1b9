#include "core/cipher.h"

#include <cryptopp/cast.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace veil::core {
namespace {

using namespace std::string_literals;

constexpr int Cast = Cast256Algorithm;

Bytes allByteValues()
{
    Bytes b;
    for (int i = 0; i < 256; ++i) {
        b.push_back(static_cast<char>(i));
    }
    return b + "\xA1\xF1\0\0"s;
}

Bytes randomBytes(std::mt19937& rng, std::size_t n)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes b(n, '\0');
    for (char& c : b) {
        c = static_cast<char>(byte(rng));
    }
    return b;
}

bool onlyBase64Characters(const Text& t)
{
    return t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
           Text::npos;
}

// CFB-8 spelled out byte by byte over the raw block cipher, with the key padded to
// 32 bytes by hand: an independent check of how the library mode is used.
Bytes referenceCfb8(std::string_view data, std::string_view password)
{
    CryptoPP::byte key[32] = {};
    CryptoPP::SHA1().CalculateDigest(key, reinterpret_cast<const CryptoPP::byte*>(password.data()),
                                     password.size());
    CryptoPP::CAST256::Encryption block(key, sizeof key);
    CryptoPP::byte reg[16] = {};
    block.ProcessBlock(reg); // the IV: the zero block encrypted
    Bytes out;
    for (char p : data) {
        CryptoPP::byte o[16];
        block.ProcessBlock(reg, o);
        const auto c = static_cast<CryptoPP::byte>(static_cast<CryptoPP::byte>(p) ^ o[0]);
        std::copy(reg + 1, reg + 16, reg);
        reg[15] = c;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

TEST(PayloadCipher, RoundTripsEveryByteValueUnderEveryKindOfPassword)
{
    const Bytes data = allByteValues();
    const Text passwords[] = {"", "pw", "Password", "\xA1\xF1", "\xC3\xDC\xC2\xEB", std::string(300, 'k')};
    for (const Text& pw : passwords) {
        const Text cipher = encodebin(data, pw, Cast);
        EXPECT_EQ(decodebin(cipher, pw, Cast), data) << testing::PrintToString(pw);
    }
}

TEST(PayloadCipher, RoundTripsRandomDataOfEveryShortLength)
{
    std::mt19937 rng(20240601);
    for (std::size_t n = 1; n <= 200; ++n) {
        const Bytes data = randomBytes(rng, n);
        const Text pw = randomBytes(rng, n % 7);
        const Text cipher = encodebin(data, pw, Cast);
        ASSERT_EQ(decodebin(cipher, pw, Cast), data) << n;
    }
    // Longer than one internal chunk, and not a multiple of three.
    const Bytes big = randomBytes(rng, 3 * 1024 * 5 + 2);
    EXPECT_EQ(decodebin(encodebin(big, "k", Cast), "k", Cast), big);
}

TEST(PayloadCipher, EqualsAByteByByteCfb8Loop)
{
    std::mt19937 rng(7);
    for (std::size_t n : {1u, 2u, 3u, 16u, 17u, 100u, 3073u, 10000u}) {
        const Bytes data = randomBytes(rng, n);
        const Text pw = "p" + std::to_string(n);
        const Bytes expected = referenceCfb8(data, pw);
        EXPECT_EQ(base64Decode(encodebin(data, pw, Cast)), expected) << n;
        EXPECT_EQ(decodebin(base64Encode(expected), pw, Cast), data) << n;
    }
}

TEST(PayloadCipher, IsDeterministicAndKeepsCommonPrefixes)
{
    std::mt19937 rng(11);
    const Bytes a = randomBytes(rng, 64);
    EXPECT_EQ(encodebin(a, "pw", Cast), encodebin(a, "pw", Cast));
    for (std::size_t k : {0u, 1u, 5u, 6u, 30u, 63u}) {
        Bytes b = a;
        b[k] = static_cast<char>(b[k] ^ 0x01);
        const Bytes ca = base64Decode(encodebin(a, "pw", Cast));
        const Bytes cb = base64Decode(encodebin(b, "pw", Cast));
        EXPECT_EQ(ca.substr(0, k), cb.substr(0, k)) << k;
        EXPECT_NE(ca[k], cb[k]) << k;
        const std::size_t same = 4 * (k / 3);
        EXPECT_EQ(encodebin(a, "pw", Cast).substr(0, same), encodebin(b, "pw", Cast).substr(0, same)) << k;
    }
}

TEST(PayloadCipher, TextLengthAndPadding)
{
    const struct {
        std::size_t n;
        const char* ending;
    } padding[] = {{1, "=="}, {2, "="}, {3, ""}};
    for (const auto& p : padding) {
        const Text t = encodebin(Bytes(p.n, 'x'), "pw", Cast);
        ASSERT_EQ(t.size(), 4u);
        const std::string ending = p.ending;
        EXPECT_EQ(t.substr(4 - ending.size()), ending) << p.n;
        EXPECT_EQ(t.find('=', 0), ending.empty() ? Text::npos : 4 - ending.size()) << p.n;
    }
    std::mt19937 rng(3);
    for (std::size_t n = 1; n <= 64; ++n) {
        const Text t = encodebin(randomBytes(rng, n), "pw", Cast);
        EXPECT_EQ(t.size(), 4 * ((n + 2) / 3)) << n;
        EXPECT_TRUE(onlyBase64Characters(t)) << t;
    }
}

TEST(PayloadCipher, TrailingCharactersBeyondWholeGroupsAreIgnored)
{
    const Bytes data = "abc\xA1\xF1pw";
    const Text cipher = encodebin(data, "pw", Cast);
    for (const std::string extra : {"&", "&*", "&*?", "=", "xy", "==="}) {
        EXPECT_EQ(decodebin(cipher + extra, "pw", Cast), data) << extra;
    }
}

TEST(PayloadCipher, EmptyInputsGiveEmptyOutputs)
{
    for (const Text pw : {"", "pw", "\xA1\xF1"}) {
        EXPECT_EQ(encodebin("", pw, Cast), "");
        EXPECT_EQ(decodebin("", pw, Cast), "");
        // Shorter than one group: nothing to decode.
        EXPECT_EQ(decodebin("Zm9", pw, Cast), "");
    }
}

TEST(PayloadCipher, OtherAlgorithmNumbersGiveNothing)
{
    const Text cipher = encodebin("abc", "pw", Cast);
    for (int algorithm : {0, 1, 2, 4, 5, -3, INT_MIN, INT_MAX}) {
        EXPECT_EQ(encodebin("abc", "pw", algorithm), "") << algorithm;
        EXPECT_EQ(decodebin(cipher, "pw", algorithm), "") << algorithm;
    }
}

TEST(PayloadCipher, PasswordIsUsedByteForByte)
{
    const Bytes data = "hello";
    const Text variants[] = {"password", "Password", "PASSWORD", " password", "password ", "passwor"};
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        for (std::size_t j = i + 1; j < std::size(variants); ++j) {
            EXPECT_NE(encodebin(data, variants[i], Cast), encodebin(data, variants[j], Cast))
                << variants[i] << " / " << variants[j];
        }
    }
    // A password is a text: it ends at its first zero byte.
    EXPECT_EQ(encodebin(data, "pw\0tail"s, Cast), encodebin(data, "pw", Cast));
}

TEST(PayloadCipher, WrongPasswordGivesAsManyBytesAndNoError)
{
    const Bytes data = "the message\xA1\xF1secret";
    const Text cipher = encodebin(data, "secret", Cast);
    for (const Text wrong : {"", "Secret", "secret2", "x"}) {
        const Bytes got = decodebin(cipher, wrong, Cast);
        EXPECT_EQ(got.size(), data.size()) << wrong;
        EXPECT_NE(got, data) << wrong;
    }
}

TEST(PayloadCipher, CipherTextEndsAtItsFirstZeroByte)
{
    const Text cipher = encodebin("abcdef", "pw", Cast);
    EXPECT_EQ(decodebin(cipher + "\0Zm9v"s, "pw", Cast), "abcdef");
}

// Damaged Base64, each case named after its damage. The expected bytes follow the
// group rules: a = value of 1st char, b, c, d; first byte (a<<2 | b>>4), then
// (b<<4 | c>>2) unless c is "=", then (c<<6 | d) unless c or d is "=".
struct DamageCase {
    const char* name;
    Text text;
    Bytes bytes;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedBase64 : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedBase64, DecodesGroupByGroupWithoutRejecting)
{
    const DamageCase& c = GetParam();
    EXPECT_EQ(base64Decode(c.text), c.bytes);
    // decodebin decrypts exactly those bytes: the same as decrypting their clean
    // encoding.
    EXPECT_EQ(decodebin(c.text, "pw", Cast), decodebin(base64Encode(c.bytes), "pw", Cast));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBase64,
    testing::Values(DamageCase{"well_formed", "Zm9vYmFy", "foobar"},
                    // "!" stands where "m" stood in the group before: it reads as "m" (38).
                    DamageCase{"char_outside_alphabet_takes_previous_group_value", "Zm9vY!Fy", "foobar"},
                    // In the first group there is no previous value: 0, the value of "A".
                    DamageCase{"char_outside_alphabet_in_first_group", "!m9v", "\x02\x6F\x6F"},
                    // A line break keeps its place: "\n" takes "Z" (25), so "\nYmF" is 25,24,38,5
                    // giving 65 89 85, and the "y" left over is ignored.
                    DamageCase{"line_break_shifts_nothing", "Zm9v\nYmFy", "foo\x65\x89\x85"},
                    // Padding does not end the decoding; later groups still count.
                    DamageCase{"pad_in_the_middle_then_more_groups", "Zg==Zm8=Zm9v", "ffofoo"},
                    // c is "=": only the first byte, whatever d is.
                    DamageCase{"third_char_pad_with_fourth_a_letter", "Zm=v", "f"},
                    DamageCase{"fourth_char_pad_only", "Zm8=", "fo"},
                    // "=" first: a = 255, (255<<2 | 38>>4) & 0xFF = 0xFE; c and d are letters.
                    DamageCase{"pad_in_first_place", "=m9v", "\xFEoo"},
                    // "!" in third place inherits the "=" of the group before: one byte.
                    DamageCase{"char_outside_alphabet_inherits_pad", "Zg==Zm!v", "ff"},
                    DamageCase{"short_text_under_four_chars", "Zm9", ""},
                    DamageCase{"last_group_cut_short", "Zm9vYmF", "foo"},
                    DamageCase{"all_pad", "====", "\xFF"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace veil::core
