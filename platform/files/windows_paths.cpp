#include "platform/files/windows_paths.h"

#include "platform/text/text.h"

#include <algorithm>
#include <string>

namespace veil::platform::windows_paths {

namespace {

bool isSeparatorByte(char c)
{
    return c == '\\' || c == '/';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The first separator at or after `from`, a character start. Only character starts
// are looked at: a backslash byte may be the second byte of a pair.
std::size_t findSeparator(std::string_view path, std::size_t from)
{
    for (std::size_t i = from; i < path.size(); i += text::charLength(path, i))
        if (isSeparatorByte(path[i]))
            return i;
    return std::string_view::npos;
}

// "C:\" or "C:" at `at`: its length, else 0.
std::size_t driveLength(std::string_view path, std::size_t at)
{
    if (path.size() < at + 2 || !isAsciiLetter(path[at]) || path[at + 1] != ':')
        return 0;
    return path.size() > at + 2 && isSeparatorByte(path[at + 2]) ? 3 : 2;
}

Text percentEncoded(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    Text out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = isAsciiLetter(c) || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace

std::size_t rootLength(std::string_view path)
{
    if (const std::size_t drive = driveLength(path, 0))
        return drive;
    if (path.empty() || !isSeparatorByte(path[0]))
        return 0;
    if (path.size() < 2 || !isSeparatorByte(path[1]))
        return 1;
    std::size_t at = 2;
    int names = 2; // the server and the share
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && isSeparatorByte(path[3])) {
        if (const std::size_t drive = driveLength(path, 4))
            return 4 + drive;
        const bool unc = path.size() >= 8 && (path[4] == 'U' || path[4] == 'u') &&
                         (path[5] == 'N' || path[5] == 'n') && (path[6] == 'C' || path[6] == 'c') &&
                         isSeparatorByte(path[7]);
        at = unc ? 8 : 4;
        names = unc ? 2 : 1; // a volume, "Volume{...}\"
    }
    for (; names > 0; --names) {
        const std::size_t separator = findSeparator(path, at);
        if (separator == std::string_view::npos)
            return path.size();
        at = separator + 1;
    }
    return at;
}

Text joinPath(const Text& directory, std::string_view name)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < directory.size(); i += text::charLength(directory, i))
        last = i;
    if (last != std::string_view::npos && isSeparatorByte(directory[last]))
        return directory + Text(name);
    return directory + "\\" + Text(name);
}

Text folderOf(std::string_view path)
{
    const std::size_t root = rootLength(path);
    std::size_t last = std::string_view::npos;
    for (std::size_t at = findSeparator(path, root); at != std::string_view::npos;
         at = findSeparator(path, at + 1))
        last = at;
    if (last == std::string_view::npos)
        return Text(path.substr(0, root));
    return Text(path.substr(0, last));
}

Text fileAddress(std::string_view path)
{
    // Once in UTF-8 a backslash byte is always a backslash: the separators turn into
    // the address's slashes.
    std::string utf8 = text::toUtf8(path);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    // A long form names the file its plain form names, which is what browsers know.
    if (utf8.starts_with("//?/") || utf8.starts_with("//./")) {
        utf8.erase(0, 4);
        if (utf8.size() >= 4 && (utf8[0] == 'U' || utf8[0] == 'u') && (utf8[1] == 'N' || utf8[1] == 'n') &&
            (utf8[2] == 'C' || utf8[2] == 'c') && utf8[3] == '/')
            utf8.replace(0, 4, "//");
    }
    std::string_view rest = utf8;
    // A share's server is the address's host: file://server/share/...
    if (rest.starts_with("//"))
        return "file://" + percentEncoded(rest.substr(2));
    // The drive's colon stays as it is: file:///C:/...
    if (driveLength(rest, 0) != 0)
        return "file:///" + Text(rest.substr(0, 2)) + percentEncoded(rest.substr(2));
    return (rest.starts_with('/') ? "file://" : "file:///") + percentEncoded(rest);
}

} // namespace veil::platform::windows_paths
