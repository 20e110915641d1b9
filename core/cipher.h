#pragma once
// Payload cipher: SHA-1(password) as the CAST-256 key, IV = E(0^16), CFB-8,
// Base64 text. Deterministic, no header, no integrity check.
#include "core/bytes.h"
#include "core/secret.h"

namespace veil::core {

inline constexpr int Cast256Algorithm = 3;

// Empty for empty data or an algorithm other than 3.
Text encodebin(std::string_view data, std::string_view password, int algorithm);
// Lenient group-by-group Base64 decoding, then CFB-8. Empty for an empty text or
// an algorithm other than 3.
Bytes decodebin(std::string_view cipher, std::string_view password, int algorithm);
// decodebin into a buffer that is wiped when it is let go: a sealed payload holds
// its password in clear.
Secret decodeSecret(std::string_view cipher, std::string_view password, int algorithm);

// The Base64 halves on their own. Encoding: RFC 4648 alphabet, "=" padding, no
// line breaks. Decoding: floor(L/4) groups of four, the last L mod 4 characters
// ignored; "=" counts 255 and a group whose third character is "=" gives one byte;
// groups after padding still decode; a character outside the alphabet keeps its
// place and takes the value its position had in the previous group (0 in the
// first). Damaged text thus decodes to something rather than being refused.
Text base64Encode(std::string_view bytes);
Bytes base64Decode(std::string_view text);

} // namespace veil::core
