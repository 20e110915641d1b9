/*
 * Builds window-table entries. control fills a ControlSpec's kind, role and place, and
 * pictureButton starts from control with the PictureButton kind and adds the picture. item makes a
 * leaf MenuNode with no children, and menu makes an unchecked node that owns the child list moved
 * into it.
 */
#pragma once
// Short ways to write a window's table, field by field.
#include "platform/runtime/runtime.h"

#include <string>
#include <string_view>
#include <vector>

namespace veil::common::table {

inline platform::ControlSpec control(platform::ControlKind kind, std::string_view role, platform::Rect place)
{
    platform::ControlSpec design;
    design.kind = kind;
    // The role is copied into an owned string, so the spec stays valid after the caller's view
    // goes away.
    design.role = std::string(role);
    design.place = place;
    return design;
}

inline platform::ControlSpec pictureButton(std::string_view role, platform::Rect place,
                                           const std::string& picture)
{
    platform::ControlSpec design = control(platform::ControlKind::PictureButton, role, place);
    design.picture = picture;
    return design;
}

inline platform::MenuNode item(std::string_view role, std::string_view caption, bool checked = false)
{
    return platform::MenuNode{std::string(role), platform::Text(caption), checked, {}};
}

inline platform::MenuNode menu(std::string_view role, std::string_view caption,
                               std::vector<platform::MenuNode> items)
{
    return platform::MenuNode{std::string(role), platform::Text(caption), false, std::move(items)};
}

} // namespace veil::common::table
