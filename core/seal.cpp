#include "core/seal.h"

#include "core/carrier.h"
#include "core/cipher.h"
#include "core/secret.h"

namespace veil::core {

Bytes sealText(std::string_view text, std::string_view password)
{
    const std::string_view body = textView(text);
    const std::string_view key = textView(password);
    // The payload holds the password in clear: it lives in a buffer wiped when freed.
    Secret payload(body);
    payload.append(FieldSep);
    payload.append(key);
    return buildSealedTrailer(encodebin(payload, key, Cast256Algorithm));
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
    // Refused or not, the decrypted bytes (and the password in them) are wiped here.
    const Secret plain = decodeSecret(extractSealedCipher(file), password, Cast256Algorithm);
    return checkSealedPayload(plain, password);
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
