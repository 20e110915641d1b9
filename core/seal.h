#pragma once
// A sealed message: text, FieldSep, password, encrypted under the password. The
// embedded password is the only check that the typed one is right.
#include "core/bytes.h"

namespace veil::core {

struct SealedParts {
    Text text;
    Text password;
};

struct UnsealResult {
    bool accepted = false;
    Text text; // empty when refused: nothing of a refused decryption leaves here
};

// The bytes of a whole sealed trailer.
Bytes sealText(std::string_view text, std::string_view password);
UnsealResult unsealText(std::string_view file, std::string_view password);
// The password check on a decrypted payload (cut at its first zero byte here):
// accepted when it ends with FieldSep, standing at a character start, followed by
// the typed password; the text is everything in front of that FieldSep. Checking
// from the password's end lets a password that itself holds "●" open its file.
UnsealResult checkSealedPayload(std::string_view decrypted, std::string_view password);
// Splits at the last FieldSep found at a character start.
SealedParts splitSealedPayload(std::string_view decrypted);

} // namespace veil::core
