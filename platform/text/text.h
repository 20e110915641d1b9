#pragma once
// The stored code page (GB18030, GBK's superset) <-> Unicode, used at the edges only:
// toolkits, terminals and file names.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veil::platform::text {

// Stored bytes to UTF-8. The single byte 80 (how some GBK writers store the euro
// sign) decodes as "€"; bytes that decode to nothing become U+FFFD.
std::string toUtf8(std::string_view stored);
// UTF-8 to stored bytes; nullopt when the input is not valid UTF-8.
std::optional<std::string> fromUtf8(std::string_view utf8);

// How many bytes the stored character starting at `at` takes (1, 2 or 4), by the code
// page's byte ranges; a character cut off at the end counts at its full length.
std::size_t charLength(std::string_view stored, std::size_t at);

} // namespace veil::platform::text
