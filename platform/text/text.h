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
// UTF-8 to stored bytes, never failing: each byte that starts no valid UTF-8 character
// (a file name written in another encoding) becomes U+FFFD, so such a name names no
// file rather than another one, as its bytes read in the stored code page would
// (C4 E3 is 你 there). Where the stored code page lacks a character (under Wine it has
// no U+FFFD), it becomes "?".
std::string fromUtf8Replacing(std::string_view utf8);

// How many bytes the stored character starting at `at` takes (1, 2 or 4), by the code
// page's byte ranges; a character cut off at the end counts at its full length.
std::size_t charLength(std::string_view stored, std::size_t at);

} // namespace veil::platform::text
