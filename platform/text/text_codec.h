#pragma once
// The system's converter between the stored code page (GB18030) and UTF-8, under the
// rules text.cpp applies; one implementation per system.
#include <optional>
#include <string>
#include <string_view>

namespace veil::platform::text::codec {

// Stored bytes to UTF-8; bytes that decode to nothing become U+FFFD. A leading
// U+FEFF is kept, never taken for a byte order mark.
std::string decode(std::string_view stored);
// Valid UTF-8 to stored bytes, U+FEFF kept; nullopt when a character has no stored form.
std::optional<std::string> encode(std::string_view utf8);

} // namespace veil::platform::text::codec
