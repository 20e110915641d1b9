// The stored code page through the system's converters: code page 54936 (GB18030),
// which every Windows since XP has. Where it is missing (Wine 8 lacks it), code page
// 936 (GBK) stands in: characters outside GBK then have no stored form and fail to
// encode rather than change.
#include "platform/text_codec.h"

#include <windows.h>

namespace veil::platform::text::codec {

namespace {

UINT storedCodePage()
{
    static const UINT page = IsValidCodePage(54936) ? 54936 : 936;
    return page;
}

std::wstring toWide(UINT page, std::string_view bytes, DWORD flags)
{
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), wide.data(), n);
    return wide;
}

std::string fromWide(UINT page, std::wstring_view wide, BOOL* usedDefault)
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

} // namespace

std::string decode(std::string_view stored)
{
    // Without MB_ERR_INVALID_CHARS, bytes that decode to nothing become U+FFFD.
    return fromWide(CP_UTF8, toWide(storedCodePage(), stored, 0), nullptr);
}

std::optional<std::string> encode(std::string_view utf8)
{
    if (utf8.empty())
        return std::string();
    const std::wstring wide = toWide(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
    if (wide.empty())
        return std::nullopt;
    const UINT page = storedCodePage();
    // 54936 takes no default-character flag; every character has a form there.
    BOOL usedDefault = FALSE;
    std::string stored = fromWide(page, wide, page == 54936 ? nullptr : &usedDefault);
    if (stored.empty() || usedDefault)
        return std::nullopt;
    // A converter may map a character it lacks to a look-alike ("best fit"): only a
    // stored form that reads back as the same text is one.
    if (toWide(page, stored, 0) != wide)
        return std::nullopt;
    return stored;
}

} // namespace veil::platform::text::codec
