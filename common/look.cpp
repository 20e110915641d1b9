/*
 * apply writes a Look's set fields onto the window's controls and status panes, and differences
 * reads the same fields back and lists each mismatch, so a program and its tests share one table
 * of states. Both skip any field the row leaves unset.
 */
#include "common/look.h"

namespace veil::common {

void apply(platform::Window& window, std::string_view statusBar, const Look& look)
{
    for (const ControlLook& c : look.controls) {
        // Visibility and enablement go through the generic control; every other field goes through
        // the accessor for the kind it belongs to: label, edit box, check box or picture button.
        platform::Control& control = window.control(c.role);
        if (c.visible)
            control.setVisible(*c.visible);
        if (c.enabled)
            control.setEnabled(*c.enabled);
        if (c.caption)
            window.label(c.role).setCaption(platform::Text(*c.caption));
        if (c.text)
            window.editBox(c.role).setText(platform::Text(*c.text));
        if (c.checked)
            window.checkBox(c.role).setChecked(*c.checked);
        // A null pointer means unset; the bytes it points to are read during this call.
        if (c.picture != nullptr)
            window.pictureButton(c.role).setPicture(*c.picture);
    }
    for (const PaneLook& p : look.panes)
        window.statusBar(statusBar).setPaneText(p.pane, platform::Text(p.text));
}

std::vector<std::string> differences(platform::Window& window, std::string_view statusBar, const Look& look)
{
    std::vector<std::string> out;
    // Each line is the role, a space, then the name of the field that differs.
    const auto differ = [&out](std::string_view role, const char* what) {
        out.push_back(std::string(role) + " " + what);
    };
    for (const ControlLook& c : look.controls) {
        platform::Control& control = window.control(c.role);
        // A field is compared only when the row sets it, so one control can give several lines,
        // one per differing field.
        if (c.visible && control.visible() != *c.visible)
            differ(c.role, "visible");
        if (c.enabled && control.enabled() != *c.enabled)
            differ(c.role, "enabled");
        if (c.caption && window.label(c.role).caption() != *c.caption)
            differ(c.role, "caption");
        if (c.text && window.editBox(c.role).text() != *c.text)
            differ(c.role, "text");
        if (c.checked && window.checkBox(c.role).checked() != *c.checked)
            differ(c.role, "checked");
        if (c.picture != nullptr && window.pictureButton(c.role).picture() != *c.picture)
            differ(c.role, "picture");
    }
    // A pane mismatch is named by its index, such as "pane 2" for dataStatePane.
    for (const PaneLook& p : look.panes)
        if (window.statusBar(statusBar).paneText(p.pane) != p.text)
            out.push_back("pane " + std::to_string(p.pane));
    return out;
}

} // namespace veil::common
