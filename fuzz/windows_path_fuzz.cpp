// Windows' path rules (windows_paths.h) on arbitrary stored-code-page bytes. The input
// is a path; up to a zero byte, a folder and after it a name (a path holds no zero byte).
//
// Checked, with the characters found by one plain walk from the start:
// - the root is part of the path, and the folder is a prefix of the path that keeps the
//   root whole;
// - the folder ends at the last separator that starts a character after the root, or is
//   the root when there is none: what follows it is one name;
// - a name joined to a folder that is more than its root and ends in a whole character
//   other than a separator gives that folder back, with the same root;
// - a file address starts with file://, holds only what a browser takes unescaped (the
//   drive's colon the only colon), and decodes to the path's UTF-8 with slashes for
//   separators, the long form's prefix dropped.
#include "fuzz/fuzz_check.h"
#include "platform/text/text.h"
#include "platform/files/windows_paths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace veil::platform;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Where each character of `s` starts, by the code page's byte ranges; a last character
// cut off at the end starts there too.
std::vector<std::size_t> characterStarts(std::string_view s)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); i += text::charLength(s, i))
        starts.push_back(i);
    return starts;
}

// Whether `s` ends with a whole character.
bool endsWhole(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size())
        i += text::charLength(s, i);
    return i == s.size();
}

bool hasSeparator(std::string_view s)
{
    for (const std::size_t i : characterStarts(s))
        if (isSeparator(s[i]))
            return true;
    return false;
}

void checkFolder(std::string_view path)
{
    const std::size_t root = windows_paths::rootLength(path);
    FUZZ_CHECK(root <= path.size());
    const std::string folder = windows_paths::folderOf(path);
    FUZZ_CHECK(path.starts_with(folder));
    FUZZ_CHECK(folder.size() >= root);

    // The folder by the plain walk: up to the last separator after the root.
    std::optional<std::size_t> last;
    for (const std::size_t i : characterStarts(path))
        if (i >= root && isSeparator(path[i]))
            last = i;
    FUZZ_CHECK(folder.size() == (last ? *last : root));
}

void checkJoin(std::string_view directory, std::string_view name)
{
    const std::string joined = windows_paths::joinPath(std::string(directory), name);
    FUZZ_CHECK(joined.starts_with(directory) && joined.ends_with(name));
    const std::size_t root = windows_paths::rootLength(directory);
    // Its last character, not its last byte: a two-byte character may end in 5C.
    const std::vector<std::size_t> starts = characterStarts(directory);
    const bool endsInSeparator = !starts.empty() && starts.back() == directory.size() - 1 &&
                                 isSeparator(directory.back());
    const bool aFolderBeyondItsRoot = root < directory.size() && endsWhole(directory) && !endsInSeparator;
    if (!aFolderBeyondItsRoot || name.empty() || hasSeparator(name))
        return;
    FUZZ_CHECK(joined.size() == directory.size() + 1 + name.size());
    FUZZ_CHECK(windows_paths::folderOf(joined) == directory);
    FUZZ_CHECK(windows_paths::rootLength(joined) == root);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower case is not what fileAddress writes
}

std::string withoutLeadingSlashes(std::string_view s)
{
    const std::size_t first = s.find_first_not_of('/');
    return std::string(first == std::string_view::npos ? std::string_view() : s.substr(first));
}

void checkAddress(std::string_view path)
{
    const std::string address = windows_paths::fileAddress(path);
    FUZZ_CHECK(address.starts_with("file://"));
    const std::string_view rest = std::string_view(address).substr(5); // after "file:"
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%') {
            FUZZ_CHECK(i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0);
            decoded += char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
            continue;
        }
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        // The drive's colon, right after "file:///X".
        const bool driveColon = c == ':' && i == 4 && rest.substr(0, 3) == "///";
        FUZZ_CHECK(plain || driveColon);
        decoded += c;
    }
    // The path it names: its UTF-8 with slashes, "//?/" or "//./" dropped, "UNC/" behind
    // them standing for the two slashes of a share.
    std::string utf8 = text::toUtf8(path);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    std::string_view named = utf8;
    if (named.starts_with("//?/") || named.starts_with("//./")) {
        named.remove_prefix(4);
        if (named.size() >= 4 && (named[0] | 0x20) == 'u' && (named[1] | 0x20) == 'n' && (named[2] | 0x20) == 'c' &&
            named[3] == '/')
            named.remove_prefix(4);
    }
    FUZZ_CHECK(withoutLeadingSlashes(decoded) == withoutLeadingSlashes(named));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkFolder(input);
    checkAddress(input);
    const std::size_t zero = input.find('\0');
    if (zero != std::string_view::npos)
        checkJoin(input.substr(0, zero), input.substr(zero + 1));
    else
        checkJoin(input, "a.jpg");
    return 0;
}
