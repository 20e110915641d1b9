/*
 * Converts between code-page bytes and UTF-16 through the Windows converters, each in two calls:
 * one to get the needed length, one to fill a buffer of that size. Failure and empty input both
 * give an empty result.
 */
#include "platform/text/wide_windows.h"

namespace veil::platform {

std::wstring wideOf(UINT page, std::string_view bytes, DWORD flags)
{
    if (bytes.empty())
        return {};
    // With no output buffer the call only returns the count of UTF-16 units needed.
    const int n = MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), wide.data(), n);
    return wide;
}

std::string bytesOf(UINT page, std::wstring_view wide, BOOL* usedDefault)
{
    if (wide.empty())
        return {};
    const int n =
        WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, usedDefault);
    if (n <= 0)
        return {};
    std::string bytes(std::size_t(n), '\0');
    WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), bytes.data(), n, nullptr, usedDefault);
    return bytes;
}

} // namespace veil::platform
