#pragma once
// A window of the editor's proportions for the desktop backends' own tests: 710 x 479
// with a menu bar, its status bar at the bottom of the designed client area, and a
// hidden tray menu.
#include "platform/runtime/tests/runtime_driver.h"

namespace veil::platform::conformance {

inline WindowSpec editorLike()
{
    const Text encrypt = "\xBC\xD3\xC3\xDC\xA3\xBA"; // 加密：
    WindowSpec design = windowSpec("mainWindow", encrypt, {50, 50, 710, 479});
    design.controls.push_back(controlSpec(ControlKind::Canvas, "pictureCanvas", {0, 1, 328, 399}));
    ControlSpec label = controlSpec(ControlKind::Label, "passwordLabel", {359, 381, 32, 16});
    label.text = encrypt;
    design.controls.push_back(label);
    ControlSpec text = controlSpec(ControlKind::EditBox, "textBox", {336, 32, 360, 296});
    text.multiLine = true;
    text.verticalScroll = true;
    design.controls.push_back(text);
    ControlSpec password = controlSpec(ControlKind::EditBox, "passwordBox", {395, 380, 253, 20});
    password.masked = true;
    design.controls.push_back(password);
    design.controls.push_back(controlSpec(ControlKind::StatusBar, "statusBar", {0, 409, 704, 20}));
    design.menuBar.push_back(menuNode("mainMenu", "\xB2\xCB\xB5\xA5", {menuNode("addMenuItem", "add")}));
    design.popupMenus.push_back(
        menuNode("trayMenu", "tray", {menuNode("showMenuItem", "show"), menuNode("exitMenuItem", "exit")}));
    return design;
}

} // namespace veil::platform::conformance
