#include "viewer/window_table.h"

#include "common/table.h"
#include "viewer/texts.h"

namespace veil::viewer {

using platform::ControlKind;
using platform::ControlSpec;
using platform::MenuNode;
using platform::Rect;
using platform::Text;
using platform::WindowSpec;

using common::table::control;
using common::table::item;
using common::table::menu;
using common::table::pictureButton;

WindowSpec mainWindowSpec(const Assets& assets)
{
    WindowSpec w;
    w.role = std::string(role::mainWindow);
    w.title = Text(texts::WindowTitle);
    w.icon = assets.icon;
    w.place = {50, 50, 636, 556};
    w.resizable = true;
    w.minimizeButton = true;
    w.maximizeButton = true;

    // 画板1: the picture; files dropped on it are loaded (拖放对象1 binds at creation).
    w.controls.push_back(control(ControlKind::Canvas, role::pictureCanvas, {0, 0, 630, 420}));
    // 编辑框1: the text found, over or beside the picture; its place is the canvas's,
    // given at creation.
    ControlSpec text = control(ControlKind::EditBox, role::textBox, {0, 0, 630, 420});
    text.multiLine = true;
    text.verticalScroll = true;
    text.visible = false;
    w.controls.push_back(text);
    // 标签1 and 时钟1, inside the canvas: the wrong-password notice.
    ControlSpec notice = control(ControlKind::Label, role::noticeLabel, {248, 199, 120, 48});
    notice.parent = std::string(role::pictureCanvas);
    notice.visible = false;
    notice.fontPixelHeight = 19;
    notice.bold = true;
    notice.centred = true;
    notice.framed = true;
    w.controls.push_back(notice);
    w.controls.push_back(control(ControlKind::Timer, role::noticeTimer, {}));
    // 图形按钮1 to 图形按钮4: their captions exist only as pictures.
    w.controls.push_back(pictureButton(role::openButton, {146, 429, 80, 32}, assets.openButton));
    w.controls.push_back(pictureButton(role::editButton, {250, 429, 80, 32}, assets.editButton));
    w.controls.push_back(pictureButton(role::viewButton, {354, 429, 80, 32}, assets.viewDecrypt));
    w.controls.push_back(pictureButton(role::exitButton, {458, 429, 80, 32}, assets.exitButton));
    // 颜色选择器1
    w.controls.push_back(control(ControlKind::ColorPicker, role::textColorPicker, {578, 432, 40, 20}));
    // 状态条1: its panes are added at creation.
    w.controls.push_back(control(ControlKind::StatusBar, role::statusBar, {0, 460, 644, 20}));

    w.menuBar = {
        menu(role::mainMenu, texts::MenuMain,
             {item(role::openMenuItem, texts::MenuOpen), item(role::editMenuItem, texts::MenuEdit),
              menu(role::settingsMenu, texts::MenuSettings,
                   {item(role::dataAloneMenuItem, texts::MenuDataAlone, true),
                    item(role::sideBySideMenuItem, texts::MenuSideBySide)})}),
        menu(role::helpMenu, texts::MenuHelp, {item(role::aboutMenuItem, texts::MenuAbout)}),
    };
    w.popupMenus = {
        menu(role::trayMenu, texts::MenuTray,
             {item(role::showWindowMenuItem, texts::MenuShowWindow),
              item(role::exitMenuItem, texts::MenuExit)}),
    };
    return w;
}

common::Look stateLook(ViewerState state, const Assets& assets)
{
    common::Look look;
    const auto shows = [&look](const std::string& viewCaption, bool textShown) {
        look.controls = {{.role = role::viewButton, .picture = &viewCaption},
                         {.role = role::textBox, .visible = textShown}};
        if (!textShown)
            look.controls.push_back({.role = role::textBox, .text = ""});
    };
    switch (state) {
    case ViewerState::NoPicture:
        shows(assets.viewDecrypt, false);
        look.panes = {{sizePane, ""}, {pathPane, ""}, {dataStatePane, ""}};
        break;
    case ViewerState::Bare:
        shows(assets.viewNoData, false);
        look.panes = {{dataStatePane, texts::StateNoData}};
        break;
    case ViewerState::PlainData:
        shows(assets.viewView, false);
        look.panes = {{dataStatePane, texts::StateNotEncrypted}};
        break;
    case ViewerState::SealedLocked:
        shows(assets.viewDecrypt, false);
        look.panes = {{dataStatePane, texts::StateEncrypted}};
        break;
    case ViewerState::Viewing:
        // Pane 2 keeps the word of the last load.
        shows(assets.viewBack, true);
        break;
    }
    return look;
}

} // namespace veil::viewer
