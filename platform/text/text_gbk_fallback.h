#pragma once
// Code page 936 (GBK) standing in for GB18030 where the system has no converter for
// it (code page 54936: every Windows since XP has it, Wine 8 lacks it), with GB18030's
// own readings of the two-byte codes where the two differ: characters outside GBK then
// have no stored form and fail to encode rather than change, and their four-byte forms
// decode to U+FFFD. Plain C++ around the system's 936 converter, so that every system
// builds it and the fuzz targets reach it. Texts are UTF-16 code units in a wstring.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veil::platform::text::gbk_fallback {

// Code page 936 as the system converts it. `decode`: bytes to UTF-16, bytes that are no
// character becoming the converter's default one. `encode`: UTF-16 to bytes, setting
// `lacking` when a character had no form (a best-fit look-alike need not set it).
struct CodePage936 {
    std::function<std::wstring(std::string_view)> decode;
    std::function<std::string(std::wstring_view, bool& lacking)> encode;
};

// GB18030's bytes as far as code page 936 can read them: each byte that starts no
// character, and each four-byte character, is one U+FFFD, and what follows is read as it
// is, as GB18030's decoders do.
std::wstring decode(std::string_view stored, const CodePage936& cp936);
// The stored bytes of `wide`; nullopt when a character has none here (outside GBK),
// or when 936 gives bytes that do not read back as the same text.
std::optional<std::string> encode(std::wstring_view wide, const CodePage936& cp936);

} // namespace veil::platform::text::gbk_fallback
