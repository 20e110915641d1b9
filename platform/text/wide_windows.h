// UTF-16, the system's own text, to and from the byte texts of a code page (CP_UTF8 or
// the stored one). Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace veil::platform {

// Empty for empty bytes, and for bytes that do not convert: with MB_ERR_INVALID_CHARS
// in `flags` that is any byte that is not text in `page`.
std::wstring wideOf(UINT page, std::string_view bytes, DWORD flags = 0);
// `usedDefault`, when given, tells whether a character had no form in `page`.
std::string bytesOf(UINT page, std::wstring_view wide, BOOL* usedDefault = nullptr);

} // namespace veil::platform
