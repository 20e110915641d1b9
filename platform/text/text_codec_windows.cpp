// The stored code page through the system's converters: code page 54936 (GB18030),
// which every Windows since XP has. Where it is missing (Wine 8 lacks it), code page
// 936 (GBK) stands in (text_gbk_fallback.h).
#include "platform/text/text_codec.h"

#include "platform/text/text_gbk_fallback.h"
#include "platform/text/wide_windows.h"

#include <windows.h>

namespace veil::platform::text::codec {

namespace {

constexpr UINT gb18030 = 54936;
constexpr UINT gbk = 936;

UINT storedCodePage()
{
    static const UINT page = IsValidCodePage(gb18030) ? gb18030 : gbk;
    return page;
}

// Code page 936 through the system's converter, for the fallback.
const gbk_fallback::CodePage936& codePage936()
{
    static const gbk_fallback::CodePage936 page{
        [](std::string_view bytes) { return wideOf(gbk, bytes, 0); },
        [](std::wstring_view wide, bool& lacking) {
            BOOL usedDefault = FALSE;
            std::string bytes = bytesOf(gbk, wide, &usedDefault);
            lacking = lacking || usedDefault;
            return bytes;
        }};
    return page;
}

std::wstring decodeStored(std::string_view stored)
{
    // Without MB_ERR_INVALID_CHARS, bytes that decode to nothing become U+FFFD.
    return storedCodePage() == gb18030 ? wideOf(gb18030, stored, 0) : gbk_fallback::decode(stored, codePage936());
}

} // namespace

std::string decode(std::string_view stored)
{
    return bytesOf(CP_UTF8, decodeStored(stored), nullptr);
}

std::optional<std::string> encode(std::string_view utf8)
{
    if (utf8.empty())
        return std::string();
    const std::wstring wide = wideOf(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
    if (wide.empty())
        return std::nullopt;
    if (storedCodePage() != gb18030)
        return gbk_fallback::encode(wide, codePage936());
    // 54936 takes no default-character flag; every character has a form there.
    const std::string stored = bytesOf(gb18030, wide, nullptr);
    if (stored.empty())
        return std::nullopt;
    // A converter may map a character it lacks to a look-alike ("best fit"): only a
    // stored form that reads back as the same text is one.
    if (decodeStored(stored) != wide)
        return std::nullopt;
    return stored;
}

} // namespace veil::platform::text::codec
