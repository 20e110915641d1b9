/*
 * Converts text between the stored code page and the system's UTF-16 by way of UTF-8, builds the
 * window font, and turns icon files or plain pictures into HICONs. iconOf reads the icon directory
 * through iconEntries and gives the chosen image to the system. Where there is no directory, or
 * the system rejects the image, it falls back on iconFromPicture, which decodes any picture into a
 * centred 32-bit square. drawPixels lays premultiplied pixels over a solid colour. The font and
 * the Wine check are each worked out once and kept in function statics.
 */
#include "platform/runtime/win32/win32_common.h"

#include "platform/text/text.h"
#include "platform/text/wide_windows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace veil::platform::win32 {

namespace {

std::wstring wideOfUtf8(std::string_view utf8)
{
    return wideOf(CP_UTF8, utf8);
}

std::string utf8OfWide(std::wstring_view wide)
{
    return bytesOf(CP_UTF8, wide);
}

LOGFONTW windowLogFont()
{
    LOGFONTW font{};
    // Starts from the stock GUI font's LOGFONT, so the face and the other fields are the system's;
    // only height, width and character set are changed below.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // The tables were drawn for 12-pixel glyphs, the classic Chinese system font; the
    // Chinese character set makes the font mapper pick a face that has the glyphs.
    font.lfHeight = -12;
    // Width 0 lets the font mapper choose the width that goes with the height.
    font.lfWidth = 0;
    font.lfCharSet = GB2312_CHARSET;
    return font;
}

struct IconEntry {
    int side;
    std::size_t offset;
    std::size_t size;
};

// Reads `count` bytes at `at` as a little-endian unsigned number; the caller keeps at + count
// within the bytes.
std::uint32_t le(std::string_view bytes, std::size_t at, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= std::uint32_t(std::uint8_t(bytes[at + std::size_t(i)])) << (8 * i);
    return v;
}

// The images an icon file lists, as far as the bytes hold them.
std::vector<IconEntry> iconEntries(std::string_view bytes)
{
    std::vector<IconEntry> entries;
    // An icon file starts with a reserved zero word and the type 1. Anything else gives no
    // entries, so iconOf treats the bytes as a picture.
    if (bytes.size() < 6 || le(bytes, 0, 2) != 0 || le(bytes, 2, 2) != 1)
        return entries;
    // An icon file holds a handful of sizes; a crafted count is not believed.
    const std::size_t count = std::min<std::size_t>(le(bytes, 4, 2), 64);
    for (std::size_t i = 0; i < count; ++i) {
        // Each 16-byte directory entry follows the 6-byte header. The width is in byte 0, the
        // image size at byte 8 and the image offset at byte 12.
        const std::size_t at = 6 + 16 * i;
        if (at + 16 > bytes.size())
            break;
        const int width = int(std::uint8_t(bytes[at]));
        const std::size_t size = le(bytes, at + 8, 4);
        const std::size_t offset = le(bytes, at + 12, 4);
        // An entry whose image lies outside the bytes is skipped. Size is compared with
        // bytes.size() - offset, so the sum cannot overflow.
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset)
            continue;
        // A width byte of 0 stands for 256 pixels.
        entries.push_back({width == 0 ? 256 : width, offset, size});
    }
    return entries;
}

// Decodes any picture into a square 32-bit icon, centred, with transparent borders. Returns null
// where the picture can't be probed or decoded, or the bitmap can't be made.
HICON iconFromPicture(std::string_view bytes, int side)
{
    const auto shown = picture::probe(bytes);
    if (!shown || shown->width <= 0 || shown->height <= 0)
        return nullptr;
    // The picture fitted into the square, in its middle.
    Size fit{side, side};
    // The longer edge takes the whole side. A 200x100 picture at side 32 fits to 32x16, and the
    // offset below puts it 8 rows down.
    if (shown->width > shown->height)
        fit.height = std::max(1, int(double(side) * shown->height / shown->width));
    else
        fit.width = std::max(1, int(double(side) * shown->width / shown->height));
    const picture::Pixels pixels = picture::decodePixels(bytes, fit);
    if (pixels.empty())
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = side;
    // A negative height makes the DIB top-down, so row y of the pixels is row y of out.
    header.bV5Height = -side;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color)
        return nullptr;
    auto* out = static_cast<std::uint32_t*>(bits);
    // Zero is transparent black, left wherever the fitted picture doesn't reach.
    std::fill(out, out + std::size_t(side) * std::size_t(side), 0u);
    const int left = (side - pixels.width) / 2;
    const int top = (side - pixels.height) / 2;
    for (int y = 0; y < pixels.height && y + top < side; ++y)
        for (int x = 0; x < pixels.width && x + left < side; ++x) {
            // Icons take straight alpha; the decoder gives it premultiplied.
            std::uint32_t p = pixels.bgra[std::size_t(y) * std::size_t(pixels.width) + std::size_t(x)];
            const std::uint32_t a = p >> 24;
            if (a != 0 && a != 255) {
                const auto un = [&](int shift) {
                    // Undoes the premultiplication: a channel of 64 at alpha 128 becomes 64 * 255
                    // / 128 = 127, and the cap keeps the result within a byte. Alpha 0 and 255 are
                    // left as they are, which also avoids dividing by zero.
                    return std::min<std::uint32_t>(255, ((p >> shift) & 0xFF) * 255 / a);
                };
                p = a << 24 | un(16) << 16 | un(8) << 8 | un(0);
            }
            out[std::size_t(y + top) * std::size_t(side) + std::size_t(x + left)] = p;
        }
    HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps into the icon, so they are deleted here whether or
    // not the icon was made.
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

} // namespace

std::wstring toWide(std::string_view stored)
{
    // Stored bytes reach UTF-16 by way of UTF-8: the text library converts to UTF-8 and the system
    // converts on to UTF-16.
    return wideOfUtf8(text::toUtf8(stored));
}

Text fromWide(std::wstring_view wide)
{
    // The whole text is converted at once when every character has a stored form.
    if (auto stored = text::fromUtf8(utf8OfWide(wide)))
        return *stored;
    // One character at a time: only those without a stored form are lost.
    Text out;
    for (std::size_t i = 0; i < wide.size();) {
        // A surrogate pair is converted as one character; a lone surrogate is converted on its
        // own.
        const bool pair = i + 1 < wide.size() && IS_HIGH_SURROGATE(wide[i]) && IS_LOW_SURROGATE(wide[i + 1]);
        const std::size_t length = pair ? 2 : 1;
        const auto one = text::fromUtf8(utf8OfWide(wide.substr(i, length)));
        out += one ? *one : Text("?");
        i += length;
    }
    return out;
}

Text storedPath(const std::wstring& path)
{
    if (auto stored = text::fromUtf8(utf8OfWide(path)))
        return *stored;
    // With a null buffer, GetShortPathNameW returns the size needed, terminator included. It
    // returns 0 when it can't give a short name, for example for a file that doesn't exist.
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n != 0) {
        std::wstring shortName(n, L'\0');
        const DWORD got = GetShortPathNameW(path.c_str(), shortName.data(), n);
        // The second call returns the length without the terminator, so got < n means the name
        // fit.
        if (got != 0 && got < n) {
            shortName.resize(got);
            if (auto stored = text::fromUtf8(utf8OfWide(shortName)))
                return *stored;
        }
    }
    // A "?" names no file, so the program fails to read it rather than reading another.
    return fromWide(path);
}

HFONT windowFont()
{
    // Made on the first call and never deleted. Where CreateFontIndirectW fails, the stock GUI
    // font is used instead.
    static const HFONT font = [] {
        const LOGFONTW log = windowLogFont();
        HFONT made = CreateFontIndirectW(&log);
        return made ? made : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

HFONT windowFontVariant(int pixelHeight, bool bold)
{
    LOGFONTW log = windowLogFont();
    // A height of 0 or less keeps the 12 pixels of windowLogFont. A negative lfHeight asks for the
    // character height rather than the cell height.
    if (pixelHeight > 0)
        log.lfHeight = -pixelHeight;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return CreateFontIndirectW(&log);
}

std::wstring windowFontFace()
{
    return windowLogFont().lfFaceName;
}

int iconImageCount(std::string_view bytes)
{
    return int(iconEntries(bytes).size());
}

HICON iconOf(std::string_view bytes, int side)
{
    const auto entries = iconEntries(bytes);
    if (entries.empty())
        return iconFromPicture(bytes, side);
    // The image drawn for that size: exactly it, else the smallest bigger one, else the
    // biggest there is; the system scales what it is given.
    const IconEntry* best = nullptr;
    // An entry that fits beats one that doesn't. Between two that fit, the smaller wins; between
    // two that don't, the bigger wins. With entries of 16, 32 and 48 pixels, side 24 picks 32,
    // side 32 picks 32 and side 64 picks 48.
    for (const IconEntry& e : entries) {
        if (best == nullptr) {
            best = &e;
            continue;
        }
        const bool eFits = e.side >= side;
        const bool bestFits = best->side >= side;
        if (eFits != bestFits ? eFits : (eFits ? e.side < best->side : e.side > best->side))
            best = &e;
    }
    auto* data = reinterpret_cast<PBYTE>(const_cast<char*>(bytes.data() + best->offset));
    // 0x00030000 is the format version CreateIconFromResourceEx requires. The image data is taken
    // straight from inside the file's bytes.
    HICON icon =
        CreateIconFromResourceEx(data, DWORD(best->size), TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
    // An image the system rejects goes the picture way instead.
    return icon ? icon : iconFromPicture(bytes, side);
}

IconPair iconsOf(std::string_view bytes)
{
    // Empty bytes give two null icons without asking the system for any sizes.
    if (bytes.empty())
        return {};
    // SM_CXICON and SM_CXSMICON are the large and small icon widths, used for both sides of the
    // square.
    return {iconOf(bytes, GetSystemMetrics(SM_CXICON)), iconOf(bytes, GetSystemMetrics(SM_CXSMICON))};
}

void drawPixels(HDC dc, int x, int y, const picture::Pixels& pixels, COLORREF background)
{
    if (pixels.empty())
        return;
    // Over an opaque background: what is left of it shines through where alpha is short.
    std::vector<std::uint32_t> over(pixels.bgra.size());
    // bg is in blue, green, red order to match the byte order of the BGRA pixels, so channel c
    // sits at shift 8 * c.
    const std::uint32_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (std::size_t i = 0; i < over.size(); ++i) {
        const std::uint32_t p = pixels.bgra[i];
        const std::uint32_t rest = 255 - (p >> 24);
        std::uint32_t q = 0;
        for (int c = 0; c < 3; ++c) {
            // Premultiplied over opaque: colour + background * (255 - alpha) / 255. A fully
            // transparent pixel yields the background and an opaque one its own colour; the cap
            // keeps each channel within a byte.
            const std::uint32_t v =
                std::min<std::uint32_t>(255, ((p >> (8 * c)) & 0xFF) + bg[c] * rest / 255);
            q |= v << (8 * c);
        }
        // The alpha byte of q stays 0; with BI_RGB the system ignores it.
        over[i] = q;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    // The negative height makes the rows run top-down, as in pixels.bgra.
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, DWORD(pixels.width), DWORD(pixels.height), 0, 0, 0, UINT(pixels.height),
                      over.data(), &info, DIB_RGB_COLORS);
}

bool runningOnWine()
{
    // Wine's ntdll exports wine_get_version and Windows' ntdll doesn't. It is looked up once and
    // cached.
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

} // namespace veil::platform::win32
