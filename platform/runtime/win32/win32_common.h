#pragma once
// What every part of the Win32 backend shares: texts in the system's UTF-16, the
// window font, icons and pictures drawn into a device context.
#include "platform/runtime/picture_wic.h"
#include "platform/runtime/runtime.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace veil::platform::win32 {

// Stored-code-page bytes as UTF-16, and back. A character the stored code page cannot
// hold (only where the system lacks GB18030) comes back as "?" rather than emptying the
// whole text.
std::wstring toWide(std::string_view stored);
Text fromWide(std::wstring_view wide);
// A path the system gave as stored bytes; where a character has no stored form, the
// short (8.3) name of the existing file stands in, so that it still names that file.
Text storedPath(const std::wstring& path);
// The files named on a command line after the program's name (commandLineFiles), made
// absolute against the current folder and taken as storedPath takes a dropped file's.
std::vector<Text> commandLineFilesOf(const wchar_t* commandLine);

// The font the window tables were drawn for: the system's default GUI font for Chinese
// at 12 pixels. Lives as long as the process.
HFONT windowFont();
// The window font at another pixel height (0: the same) or weight; the caller deletes it.
HFONT windowFontVariant(int pixelHeight, bool bold);
// The window font's face name, for dialog templates.
std::wstring windowFontFace();

// The images of an icon file (or any picture) at the two sizes the system asks for;
// the caller destroys them. Null where the bytes hold no picture.
struct IconPair {
    HICON big = nullptr;
    HICON small = nullptr;
};
IconPair iconsOf(std::string_view bytes);
HICON iconOf(std::string_view bytes, int side);
// How many images of an icon file CreateIconFromResourceEx takes (0 for other bytes).
int iconImageCount(std::string_view bytes);

// Draws premultiplied pixels at `x`, `y` over `background`, the way the picture is
// shown on an opaque control.
void drawPixels(HDC dc, int x, int y, const picture::Pixels& pixels, COLORREF background);

// Whether this process runs under Wine, for the few places where it behaves unlike
// Windows (tests say why they skip).
bool runningOnWine();

// COLORREF and the interface's color.
inline COLORREF colorRef(Color c)
{
    return RGB(c.red, c.green, c.blue);
}
inline Color colorOf(COLORREF c)
{
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

} // namespace veil::platform::win32
