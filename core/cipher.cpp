#include "core/cipher.h"

#include <algorithm>
#include <array>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>
#include <cstdint>

namespace veil::core {

namespace {

using CryptoPP::byte;

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint16_t PadValue = 255;
constexpr std::uint16_t Outside = 0x100; // not a value: "keep the previous group's"

constexpr std::array<std::uint16_t, 256> makeDecodeTable()
{
    std::array<std::uint16_t, 256> table{};
    table.fill(Outside);
    for (std::size_t i = 0; i < Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::uint16_t>(i);
    }
    table[static_cast<unsigned char>('=')] = PadValue;
    return table;
}

constexpr std::array<std::uint16_t, 256> DecodeTable = makeDecodeTable();

const byte* asBytes(std::string_view s)
{
    return reinterpret_cast<const byte*>(s.data());
}

// Writes the Base64 of `n` bytes at `out` and returns the end. Only the last call
// of an encoding may pass a length that is not a multiple of three.
char* writeBase64(const byte* in, std::size_t n, char* out)
{
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = Alphabet[(v >> 18) & 63];
        *out++ = Alphabet[(v >> 12) & 63];
        *out++ = Alphabet[(v >> 6) & 63];
        *out++ = Alphabet[v & 63];
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16;
        *out++ = Alphabet[(v >> 18) & 63];
        *out++ = Alphabet[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        *out++ = Alphabet[(v >> 18) & 63];
        *out++ = Alphabet[(v >> 12) & 63];
        *out++ = Alphabet[(v >> 6) & 63];
        *out++ = '=';
    }
    return out;
}

// The working state of one call: SHA-1 key, keyed CAST-256, IV. Every member keeps
// its bytes in a Crypto++ SecBlock, which wipes them when the call's frame ends.
class PayloadKey {
  public:
    explicit PayloadKey(std::string_view password)
        : key_(CryptoPP::SHA1::DIGESTSIZE), iv_(CryptoPP::CAST256::BLOCKSIZE)
    {
        const std::string_view bytes = textView(password);
        CryptoPP::SHA1().CalculateDigest(key_.data(), asBytes(bytes), bytes.size());
        // CAST-256 pads a 160-bit key with zero bytes to 256 bits, as RFC 2612 asks.
        block_.SetKey(key_.data(), key_.size());
        std::fill(iv_.begin(), iv_.end(), byte{0});
        block_.ProcessBlock(iv_.data());
    }

    CryptoPP::CAST256::Encryption& block() { return block_; }
    const byte* iv() const { return iv_.data(); }

  private:
    CryptoPP::SecByteBlock key_;
    CryptoPP::SecByteBlock iv_;
    CryptoPP::CAST256::Encryption block_;
};

// Decodes `text` at `out`, which has room for 3 bytes per group of four; returns
// how many bytes were written.
std::size_t base64DecodeTo(std::string_view text, char* out)
{
    const std::size_t groups = text.size() / 4;
    char* o = out;
    std::uint16_t previous[4] = {0, 0, 0, 0};
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint16_t v[4];
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint16_t t = DecodeTable[static_cast<unsigned char>(text[4 * g + j])];
            v[j] = t == Outside ? previous[j] : t;
            previous[j] = v[j];
        }
        *o++ = static_cast<char>(((v[0] << 2) | (v[1] >> 4)) & 0xFF);
        if (v[2] == PadValue) {
            continue;
        }
        *o++ = static_cast<char>(((v[1] << 4) | (v[2] >> 2)) & 0xFF);
        if (v[3] == PadValue) {
            continue;
        }
        *o++ = static_cast<char>(((v[2] << 6) | v[3]) & 0xFF);
    }
    return static_cast<std::size_t>(o - out);
}

// CFB with a feedback size of one byte is CFB-8: one block encryption per byte.
// Both directions encrypt the register, so both take the encryption object.
constexpr int FeedbackBytes = 1;

} // namespace

Text base64Encode(std::string_view bytes)
{
    Text out(4 * ((bytes.size() + 2) / 3), '\0');
    writeBase64(asBytes(bytes), bytes.size(), out.data());
    return out;
}

Bytes base64Decode(std::string_view text)
{
    Bytes out(3 * (text.size() / 4), '\0');
    out.resize(base64DecodeTo(text, out.data()));
    return out;
}

Text encodebin(std::string_view data, std::string_view password, int algorithm)
{
    if (algorithm != Cast256Algorithm || data.empty()) {
        return {};
    }
    PayloadKey key(password);
    CryptoPP::CFB_Mode_ExternalCipher::Encryption cfb(key.block(), key.iv(), FeedbackBytes);

    // Encrypt a chunk, write its Base64, go on: one output allocation, no copy of
    // the whole cipher. Chunks are whole groups of three so no padding falls inside.
    Text out(4 * ((data.size() + 2) / 3), '\0');
    char* o = out.data();
    std::array<byte, 3 * 1024> chunk;
    for (std::size_t off = 0; off < data.size();) {
        const std::size_t n = std::min(chunk.size(), data.size() - off);
        cfb.ProcessData(chunk.data(), asBytes(data) + off, n);
        o = writeBase64(chunk.data(), n, o);
        off += n;
    }
    return out;
}

namespace {

// Base64-decodes `cipher` into `out` (any byte buffer with resize, data and size),
// then decrypts it there: the clear bytes exist in that buffer only.
template <typename Buffer>
void decodeInto(std::string_view cipher, std::string_view password, Buffer& out)
{
    const std::string_view text = textView(cipher);
    out.resize(3 * (text.size() / 4));
    out.resize(base64DecodeTo(text, out.data()));
    if (out.size() == 0) {
        return;
    }
    PayloadKey key(password);
    CryptoPP::CFB_Mode_ExternalCipher::Decryption cfb(key.block(), key.iv(), FeedbackBytes);
    cfb.ProcessString(reinterpret_cast<byte*>(out.data()), out.size());
}

} // namespace

Bytes decodebin(std::string_view cipher, std::string_view password, int algorithm)
{
    Bytes out;
    if (algorithm == Cast256Algorithm) {
        decodeInto(cipher, password, out);
    }
    return out;
}

Secret decodeSecret(std::string_view cipher, std::string_view password, int algorithm)
{
    Secret out;
    if (algorithm == Cast256Algorithm) {
        decodeInto(cipher, password, out);
    }
    return out;
}

} // namespace veil::core
