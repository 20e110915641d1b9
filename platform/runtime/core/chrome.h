#pragma once
// The frame the window tables were drawn for: a Win32 window's borders, title bar and
// menu bar around its client area. A backend whose window system gives no frame of its
// own size (null, Qt) takes these, so that a table's outer size leaves the client area
// it was drawn for. And where a window placed over another one stands.
#include "platform/runtime/runtime.h"

#include <algorithm>

namespace veil::platform {

namespace chrome {
inline constexpr int border = 3;   // each side
inline constexpr int caption = 24; // the title bar
inline constexpr int menuBar = 20;
} // namespace chrome

// The client area a window of `outer` size has, with or without a menu bar.
constexpr Size clientSizeFor(Size outer, bool hasMenuBar)
{
    return {std::max(outer.width - 2 * chrome::border, 0),
            std::max(outer.height - 2 * chrome::border - chrome::caption - (hasMenuBar ? chrome::menuBar : 0),
                     0)};
}

constexpr Size outerSizeFor(Size client, bool hasMenuBar)
{
    return {client.width + 2 * chrome::border,
            client.height + 2 * chrome::border + chrome::caption + (hasMenuBar ? chrome::menuBar : 0)};
}

// The outer place of a window of `size` over the middle of `owner` (an outer place on
// the screen), moved as little as needed to lie inside `area`, the screen's work area;
// a window larger than the area keeps to its top left corner.
constexpr Rect centredOver(Rect owner, Size size, Rect area)
{
    const int left = owner.left + (owner.width - size.width) / 2;
    const int top = owner.top + (owner.height - size.height) / 2;
    return {std::clamp(left, area.left, std::max(area.left, area.left + area.width - size.width)),
            std::clamp(top, area.top, std::max(area.top, area.top + area.height - size.height)), size.width,
            size.height};
}

} // namespace veil::platform
