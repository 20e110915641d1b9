#pragma once
// Payload cipher: SHA-1(password) as the CAST-256 key, IV = E(0^16), CFB-8,
// Base64 text. Deterministic, no header, no integrity check.
#include "core/bytes.h"

namespace veil::core {

inline constexpr int Cast256Algorithm = 3;

// Empty for empty data or an algorithm other than 3.
Text encodebin(std::string_view data, std::string_view password, int algorithm);
// Lenient group-by-group Base64 decoding, then CFB-8. Empty for an empty text or
// an algorithm other than 3.
Bytes decodebin(std::string_view cipher, std::string_view password, int algorithm);

} // namespace veil::core
