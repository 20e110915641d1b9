/*
 * Splits off a path's extension and builds the status bar's size caption from the width, the
 * separator and the height.
 */
#include "common/rules.h"

#include "common/texts.h"
#include "core/bytes.h"

namespace veil::common {

Text extensionOf(std::string_view path)
{
    const std::size_t dot = core::findLastChar(path, ".");
    if (dot == core::npos)
        return Text(path);
    // The dot itself is dropped: "a.b.png" gives "png".
    return Text(path.substr(dot + 1));
}

Text sizeCaption(platform::Size size)
{
    return std::to_string(size.width) + Text(texts::SizeSeparator) + std::to_string(size.height);
}

} // namespace veil::common
