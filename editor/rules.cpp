#include "editor/rules.h"

#include "core/bytes.h"
#include "editor/texts.h"
#include "platform/text.h"

namespace veil::editor {

Text extensionOf(std::string_view path)
{
    const std::size_t dot = core::findLastChar(path, ".");
    if (dot == core::npos)
        return Text(path);
    return Text(path.substr(dot + 1));
}

bool isPictureExtension(std::string_view extension)
{
    return extension == "jpg" || extension == "jpeg" || extension == "bmp";
}

bool isTextExtension(std::string_view extension)
{
    return extension == "txt";
}

Text textFileContent(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x00 || byte == 0x1A)
            break;
        if (byte >= 0x80 && i + 1 < bytes.size() && bytes[i + 1] != '\0')
            i += 2; // a two-byte character: its second byte may be anything but zero
        else
            ++i;
    }
    return Text(bytes.substr(0, i));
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

} // namespace veil::editor
