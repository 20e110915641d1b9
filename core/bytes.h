#pragma once
// Byte strings and texts are plain std::string holding raw bytes; the aliases say
// which one is meant. Texts are stored-code-page bytes (GB18030, a GBK superset).
#include <cstddef>
#include <string>
#include <string_view>

namespace veil::core {

using Bytes = std::string;
using Text = std::string;

inline constexpr std::size_t npos = std::string_view::npos;

// Bytes up to (not including) the first zero byte.
Text bytesToText(std::string_view bytes);
// The same cut as a view, for callers that only read the text.
std::string_view textView(std::string_view bytes);

// Byte search: matches at any offset, overlapping matches included. An empty
// needle finds nothing.
std::size_t findFirstBytes(std::string_view hay, std::string_view needle);
// Scans backwards, so the cost follows the distance from the end.
std::size_t findLastBytes(std::string_view hay, std::string_view needle);

// Character search: a match counts only at a character start, where a byte of
// 0x80 or above starts a two-byte character. Exact, case-sensitive.
std::size_t findLastChar(std::string_view text, std::string_view needle);

// True when `pos` is a character start of `text` under the rule above; positions
// at or past the end start no character.
bool isCharStart(std::string_view text, std::size_t pos);

} // namespace veil::core
