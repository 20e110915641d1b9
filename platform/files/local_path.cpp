#include "platform/files/local_path.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace veil::platform::windows {

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// "C:\" and what follows: "C:" alone there would be the volume itself, a device.
bool isDriveRoot(std::string_view s)
{
    return s.size() >= 3 && isAsciiLetter(s[0]) && s[1] == ':' && isSeparator(s[2]);
}

// The name Windows gives a device wherever it stands: the part of the last component
// in front of its first dot or colon, trailing spaces dropped. The digits may also be
// the superscripts one to three (U+00B9, U+00B2, U+00B3).
bool isDeviceName(std::string_view component)
{
    std::string_view base = component.substr(0, std::min(component.find('.'), component.find(':')));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view name : names)
        if (sameIgnoringCase(base, name))
            return true;
    if (base.size() < 4)
        return false;
    const std::string_view stem = base.substr(0, 3);
    if (!sameIgnoringCase(stem, "COM") && !sameIgnoringCase(stem, "LPT"))
        return false;
    const std::string_view number = base.substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

} // namespace

bool pathStaysLocal(std::string_view s)
{
    if (s.size() >= 2 && isSeparator(s[0]) && isSeparator(s[1])) {
        // "\\?\" and "\\.\" lead into the system's namespaces: only a drive's path
        // there stays on this computer ("\\?\C:\...", the long form of an ordinary
        // path, where device names mean nothing). Anything else with two separators in
        // front is another computer.
        return s.size() >= 4 && (s[2] == '?' || s[2] == '.') && isSeparator(s[3]) && isDriveRoot(s.substr(4));
    }
    // The system's own object namespace ("\??\UNC\host\share" is another computer).
    if (s.size() >= 4 && isSeparator(s[0]) && s[1] == '?' && s[2] == '?' && isSeparator(s[3]))
        return false;
    const std::size_t lastSeparator = s.find_last_of("\\/");
    std::string_view last = lastSeparator == std::string_view::npos ? s : s.substr(lastSeparator + 1);
    // "C:NUL" is the device too.
    if (lastSeparator == std::string_view::npos && last.size() >= 2 && isAsciiLetter(last[0]) && last[1] == ':')
        last.remove_prefix(2);
    return !isDeviceName(last);
}

} // namespace veil::platform::windows
