#pragma once
// The trailer that carries a text behind a picture's own bytes. Every boundary is
// found by marker bytes searched from the end: only the last trailer counts.
#include "core/bytes.h"

namespace veil::core {

inline constexpr std::string_view FieldSep{"\xA1\xF1", 2};          // "●"
inline constexpr std::string_view PlainMark{"\x2A\xA3\xA3\x2A", 4}; // "*＃*"
inline constexpr std::string_view SealedOpen{"%", 1};
inline constexpr std::string_view SealedClose{"&", 1};
inline constexpr std::string_view SealedMark{"*?*", 3};

enum class CarrierKind { None, Plain, Sealed };

CarrierKind classifyCarrier(std::string_view file);
Text extractPlainText(std::string_view file);
Text extractSealedCipher(std::string_view file);
Bytes buildPlainTrailer(std::string_view text);
Bytes buildSealedTrailer(std::string_view cipher);

// The bytes to keep in front of a new trailer: a prefix of `file` (a view into it,
// so a save of a big picture copies nothing here). Only a file ending with
// PlainMark is cut, in front of its last FieldSep; without a FieldSep it is kept
// whole so that no picture byte is ever lost.
std::string_view stripPlainTrailer(std::string_view file);

} // namespace veil::core
