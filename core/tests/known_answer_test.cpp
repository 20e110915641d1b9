// Standards' own vectors for the building blocks, and one sealed trailer worked out
// step by step. The digest and block cipher come from Crypto++; these tables pin the
// way we use them (key length, key padding, IV, byte order).
#include "core/carrier.h"
#include "core/cipher.h"
#include "core/seal.h"

#include <cryptopp/cast.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <string>

namespace veil::core {
namespace {

using CryptoPP::byte;

Bytes fromHex(std::string_view hex)
{
    Bytes out;
    CryptoPP::StringSource(reinterpret_cast<const byte*>(hex.data()), hex.size(), true,
                           new CryptoPP::HexDecoder(new CryptoPP::StringSink(out)));
    return out;
}

Bytes sha1(std::string_view data)
{
    Bytes digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<byte*>(digest.data()),
                                     reinterpret_cast<const byte*>(data.data()), data.size());
    return digest;
}

Bytes cast256(std::string_view key, std::string_view block)
{
    CryptoPP::CAST256::Encryption e(reinterpret_cast<const byte*>(key.data()), key.size());
    Bytes out(16, '\0');
    e.ProcessBlock(reinterpret_cast<const byte*>(block.data()), reinterpret_cast<byte*>(out.data()));
    return out;
}

// FIPS 180-1, Appendix A, B and C.
TEST(KnownAnswer, Sha1Fips180_1)
{
    const struct {
        std::string message;
        const char* digest;
    } vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(sha1(v.message), fromHex(v.digest)) << v.message.substr(0, 16);
    }
}

// RFC 2612, Appendix B: the zero block under a 128-, 192- and 256-bit key.
TEST(KnownAnswer, Cast256Rfc2612)
{
    const struct {
        const char* key;
        const char* ciphertext;
    } vectors[] = {
        {"2342bb9efa38542c0af75647f29f615d", "c842a08972b43d20836c91d1b7530f6b"},
        {"2342bb9efa38542cbed0ac83940ac298bac77a7717942863", "1b386c0210dcadcbdd0e41aa08a7a7e8"},
        {"2342bb9efa38542cbed0ac83940ac2988d7c47ce264908461cc1b5137ae6b604",
         "4f6a2038286897b9c9870136553317fa"},
    };
    const Bytes zero(16, '\0');
    for (const auto& v : vectors) {
        EXPECT_EQ(cast256(fromHex(v.key), zero), fromHex(v.ciphertext)) << v.key;
    }
}

// RFC 2612 pads a shorter key with zero bytes to 256 bits. Our key is a 160-bit
// digest; the library must treat it exactly like its zero-padded 32-byte form.
TEST(KnownAnswer, Cast256With160BitKeyEqualsZeroPaddedKey)
{
    const Bytes blocks[] = {Bytes(16, '\0'), fromHex("000102030405060708090a0b0c0d0e0f"), Bytes(16, '\xFF')};
    for (const std::string password : {"", "pw", "abc", "\xC3\xDC\xC2\xEB"}) {
        const Bytes key = sha1(password);
        ASSERT_EQ(key.size(), 20u);
        const Bytes padded = key + Bytes(12, '\0');
        for (const Bytes& block : blocks) {
            EXPECT_EQ(cast256(key, block), cast256(padded, block)) << password;
        }
    }
}

// RFC 4648, section 10.
TEST(KnownAnswer, Base64Rfc4648)
{
    const struct {
        const char* data;
        const char* text;
    } vectors[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(base64Encode(v.data), v.text);
        EXPECT_EQ(base64Decode(v.text), v.data);
    }
}

// One sealed trailer, text "abc" and password "pw", worked out step by step. The
// digest came from Python's hashlib, the IV and cipher bytes from a byte-by-byte
// CFB-8 loop over the bare CAST-256 block with the key zero-padded to 32 bytes, the
// Base64 from Python's base64 module.
//   payload   = 61 62 63 | A1 F1 | 70 77              "abc" FieldSep "pw"
//   key       = SHA-1("pw") = 1a91d62f7ca67399625a4368a6ab5d4a3baa6073
//   IV        = CAST-256(key, 0^16) = f0887feaf21259384ced78ed68ceed09
//   cipher    = fd 4f 86 d9 36 e6 3a                    (CFB-8, 7 bytes)
//   Base64    = "/U+G2TbmOg=="                          (7 bytes: one "==" group)
//   trailer   = "%" "/U+G2TbmOg==" "&" "*?*"
//             = 25 2f 55 2b 47 32 54 62 6d 4f 67 3d 3d 26 2a 3f 2a
TEST(KnownAnswer, SealedTrailerForAbcUnderPw)
{
    const Bytes payload = fromHex("616263a1f17077");
    const Bytes key = fromHex("1a91d62f7ca67399625a4368a6ab5d4a3baa6073");
    EXPECT_EQ(sha1("pw"), key);
    EXPECT_EQ(cast256(key, Bytes(16, '\0')), fromHex("f0887feaf21259384ced78ed68ceed09"));
    EXPECT_EQ(encodebin(payload, "pw", Cast256Algorithm), "/U+G2TbmOg==");
    EXPECT_EQ(base64Decode("/U+G2TbmOg=="), fromHex("fd4f86d936e63a"));

    const Bytes trailer = fromHex("252f552b473254626d4f673d3d262a3f2a");
    EXPECT_EQ(sealText("abc", "pw"), trailer);
    EXPECT_EQ(decodebin(extractSealedCipher(trailer), "pw", Cast256Algorithm), payload);
    const UnsealResult opened = unsealText(trailer, "pw");
    EXPECT_TRUE(opened.accepted);
    EXPECT_EQ(opened.text, "abc");
}

} // namespace
} // namespace veil::core
