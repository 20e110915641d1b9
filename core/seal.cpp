#include "core/seal.h"

#include "core/carrier.h"
#include "core/cipher.h"

#include <cryptopp/misc.h>

namespace veil::core {

namespace {

// The payload holds the password in clear: wipe it before its buffer is freed.
void wipe(std::string& s)
{
    CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(s.data()), s.size());
}

} // namespace

Bytes sealText(std::string_view text, std::string_view password)
{
    const std::string_view body = textView(text);
    const std::string_view key = textView(password);
    std::string payload;
    payload.reserve(body.size() + FieldSep.size() + key.size());
    payload.append(body).append(FieldSep).append(key);
    const Text cipher = encodebin(payload, key, Cast256Algorithm);
    wipe(payload);
    return buildSealedTrailer(cipher);
}

UnsealResult checkSealedPayload(std::string_view decrypted, std::string_view password)
{
    const std::string_view text = textView(decrypted);
    const std::string_view typed = textView(password);
    const std::size_t tail = FieldSep.size() + typed.size();
    if (text.size() < tail || text.substr(text.size() - typed.size()) != typed) {
        return {};
    }
    const std::size_t sep = text.size() - tail;
    // A separator inside a two-byte character (its A1 being a trail byte) is no
    // separator: the same character rule that finds the last "●" applies here.
    if (text.substr(sep, FieldSep.size()) != FieldSep || !isCharStart(text, sep)) {
        return {};
    }
    return {true, Text(text.substr(0, sep))};
}

UnsealResult unsealText(std::string_view file, std::string_view password)
{
    const Text cipher = extractSealedCipher(file);
    Bytes plain = decodebin(cipher, password, Cast256Algorithm);
    UnsealResult result = checkSealedPayload(plain, password);
    // Refused or not, the decrypted bytes (and the password in them) go no further.
    wipe(plain);
    return result;
}

SealedParts splitSealedPayload(std::string_view decrypted)
{
    const std::string_view text = textView(decrypted);
    const std::size_t sep = findLastChar(text, FieldSep);
    if (sep == npos) {
        return {Text{}, Text(text)};
    }
    return {Text(text.substr(0, sep)), Text(text.substr(sep + FieldSep.size()))};
}

} // namespace veil::core
