#include "common/rules.h"

#include "common/texts.h"
#include "core/bytes.h"
#include "platform/text.h"

namespace veil::common {

Text extensionOf(std::string_view path)
{
    const std::size_t dot = core::findLastChar(path, ".");
    if (dot == core::npos)
        return Text(path);
    return Text(path.substr(dot + 1));
}

Text sizeCaption(platform::Size size)
{
    return std::to_string(size.width) + Text(texts::SizeSeparator) + std::to_string(size.height);
}

Text fileAddress(const Text& directory, std::string_view name)
{
    const std::string path = platform::text::toUtf8(directory + "/" + Text(name));
    static constexpr char hex[] = "0123456789ABCDEF";
    Text address = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            address += c;
        } else {
            address += '%';
            address += hex[byte >> 4];
            address += hex[byte & 0x0F];
        }
    }
    return address;
}

Text folderOf(std::string_view path)
{
    // "/" is one byte in the stored code page and never a trail byte of a character.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return Text(path.substr(0, slash == 0 ? 1 : slash));
}

} // namespace veil::common
