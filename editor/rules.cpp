/*
 * Matches extensions exactly, case included, and finds where a text file's text ends by scanning
 * bytes, stepping over each two-byte character whole.
 */
#include "editor/rules.h"

#include "core/bytes.h"
#include "editor/texts.h"
#include "platform/text/text.h"

namespace veil::editor {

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
        // For the bytes 81 1A 63 64 1A the index goes 0, 2, 3, 4 and stops at 4, so the first 1A
        // stays in the text.
        if (byte >= 0x80 && i + 1 < bytes.size() && bytes[i + 1] != '\0')
            i += 2; // a two-byte character: its second byte may be anything but zero
        else
            ++i;
    }
    return Text(bytes.substr(0, i));
}

} // namespace veil::editor
