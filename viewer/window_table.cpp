/*
 * Describes the viewer's main window as data, along with what its controls show in each state.
 * mainWindowSpec starts from the shared main-window design and appends the picture, text box and
 * notice, then the button row, colour picker and status bar. It then attaches the menu bar and
 * tray popup, and the Viewer constructor hands the finished spec to the shell. stateLook maps each
 * ViewerState to a Look, which enterState applies; any control or pane the Look leaves out keeps
 * its current value.
 */
#include "viewer/window_table.h"

#include "common/table.h"
#include "viewer/texts.h"

#include <vector>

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

namespace {

// 画板1: the picture; files dropped on it are loaded (拖放对象1 binds at creation).
// 编辑框1: the text found, over or beside the picture; its place is the canvas's, given
// at creation. 标签1 and 时钟1, inside the canvas: the wrong-password notice.
void addPictureTextAndNotice(std::vector<ControlSpec>& controls)
{
    controls.push_back(control(ControlKind::Canvas, role::pictureCanvas, {0, 0, 630, 420}));
    // Starts with the canvas's 630 by 420 place; created() copies the canvas formula over it, so
    // the text covers the picture until a layout or menu switch moves it.
    ControlSpec text = control(ControlKind::EditBox, role::textBox, {0, 0, 630, 420});
    text.multiLine = true;
    text.verticalScroll = true;
    text.visible = false;
    controls.push_back(text);
    // A child of the canvas; placeWrongPasswordNotice moves it to the window's centre each time
    // before it is shown.
    ControlSpec notice = control(ControlKind::Label, role::noticeLabel, {248, 199, 120, 48});
    notice.parent = std::string(role::pictureCanvas);
    notice.visible = false;
    // The Win32 look test expects a bold font with lfHeight -19, and expects the caption to fit
    // this 120 by 48 box less 10 for frame and margin.
    notice.fontPixelHeight = 19;
    notice.bold = true;
    notice.centred = true;
    notice.framed = true;
    controls.push_back(notice);
    // Has no place; placeWrongPasswordNotice sets its period to noticeMs.
    controls.push_back(control(ControlKind::Timer, role::noticeTimer, {}));
}

// 图形按钮1 to 图形按钮4 (their captions exist only as pictures), 颜色选择器1 and 状态条1,
// whose panes are added at creation.
void addButtonRowAndStatus(std::vector<ControlSpec>& controls, const Assets& assets)
{
    // Left edges 104 apart at top 429; layOutButtonRow later moves them around the window's centre
    // but never resizes them.
    const auto button = [](int left) { return Rect{left, 429, buttonSize.width, buttonSize.height}; };
    controls.push_back(pictureButton(role::openButton, button(146), assets.openButton));
    controls.push_back(pictureButton(role::editButton, button(250), assets.editButton));
    controls.push_back(pictureButton(role::viewButton, button(354), assets.viewDecrypt));
    controls.push_back(pictureButton(role::exitButton, button(458), assets.exitButton));
    controls.push_back(control(ControlKind::ColorPicker, role::textColorPicker,
                               {578, 432, colorPickerSize.width, colorPickerSize.height}));
    // layOutButtonRow keeps it at the client area's bottom and ends its width and panes at the
    // client area's right edge.
    controls.push_back(control(ControlKind::StatusBar, role::statusBar, {0, 460, 644, 20}));
}

} // namespace

WindowSpec mainWindowSpec(const Assets& assets)
{
    WindowSpec w = common::mainWindowDesign(texts::WindowTitle, assets.icon, {50, 50, 636, 556}, true);
    addPictureTextAndNotice(w.controls);
    addButtonRowAndStatus(w.controls, assets);
    w.menuBar = {
        menu(role::mainMenu, texts::MenuMain,
             {item(role::openMenuItem, texts::MenuOpen), item(role::editMenuItem, texts::MenuEdit),
              menu(role::settingsMenu, texts::MenuSettings,
                   {item(role::dataAloneMenuItem, texts::MenuDataAlone, true),
                    item(role::sideBySideMenuItem, texts::MenuSideBySide)})}),
        common::helpMenu(),
    };
    w.popupMenus = {common::trayMenu(texts::MenuShowWindow)};
    return w;
}

common::Look stateLook(ViewerState state, const Assets& assets)
{
    common::Look look;
    // Stores the address of the asset's caption picture; when the text is hidden, the box's text
    // is also emptied.
    const auto shows = [&look](const std::string& viewCaption, bool textShown) {
        look.controls = {{.role = role::viewButton, .picture = &viewCaption},
                         {.role = role::textBox, .visible = textShown}};
        if (!textShown)
            look.controls.push_back({.role = role::textBox, .text = ""});
    };
    switch (state) {
    case ViewerState::NoPicture:
        shows(assets.viewDecrypt, false);
        // Only this state clears all three panes; the others set just the data-state word, leaving
        // size and path to the commands.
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
