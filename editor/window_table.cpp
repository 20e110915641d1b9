#include "editor/window_table.h"

#include "editor/texts.h"

namespace veil::editor {

using platform::ControlKind;
using platform::ControlSpec;
using platform::MenuNode;
using platform::Rect;
using platform::Text;
using platform::WindowSpec;

const DialogSpec openPictureDialog{texts::ChooseFileTitle, "*.jpg|*.jpg"};
const DialogSpec openTextDialog{texts::ChooseFileTitle, "*.txt|*.txt"};
const DialogSpec saveCopyDialog{texts::SaveDataTitle, "*.jpg|*.jpg"};
const DialogSpec exportTextDialog{texts::ExportDataTitle, "*.txt|*.txt"};

namespace {

ControlSpec control(ControlKind kind, std::string_view role, Rect place)
{
    ControlSpec design;
    design.kind = kind;
    design.role = std::string(role);
    design.place = place;
    return design;
}

ControlSpec label(std::string_view role, Rect place, std::string_view caption)
{
    ControlSpec design = control(ControlKind::Label, role, place);
    design.text = Text(caption);
    return design;
}

ControlSpec pictureButton(std::string_view role, Rect place, const std::string& picture)
{
    ControlSpec design = control(ControlKind::PictureButton, role, place);
    design.picture = picture;
    return design;
}

MenuNode item(std::string_view role, std::string_view caption)
{
    return MenuNode{std::string(role), Text(caption), false, {}};
}

} // namespace

WindowSpec mainWindowSpec(const Assets& assets)
{
    WindowSpec w;
    w.role = std::string(role::mainWindow);
    w.title = Text(texts::WindowTitle);
    w.icon = assets.icon;
    w.place = {50, 50, 710, 479};
    w.resizable = false;
    w.minimizeButton = true;
    w.maximizeButton = false;

    // 画板1: the picture; files dropped on it are loaded (拖放对象1 binds at creation).
    w.controls.push_back(control(ControlKind::Canvas, role::pictureCanvas, {0, 1, 328, 399}));
    // 标签1
    w.controls.push_back(label(role::promptLabel, {336, 8, 360, 24}, texts::PromptNormal));
    // 编辑框1: the hidden text (拖放对象2 binds at creation).
    ControlSpec textBox = control(ControlKind::EditBox, role::textBox, {336, 32, 360, 296});
    textBox.multiLine = true;
    textBox.verticalScroll = true;
    w.controls.push_back(textBox);
    // 图形按钮1 to 图形按钮4: their captions exist only as pictures.
    w.controls.push_back(pictureButton(role::saveButton, {344, 338, 80, 30}, assets.saveButton));
    w.controls.push_back(pictureButton(role::saveAsButton, {424, 338, 80, 30}, assets.saveAsButton));
    w.controls.push_back(pictureButton(role::clearButton, {512, 338, 80, 30}, assets.clearButton));
    w.controls.push_back(pictureButton(role::exportButton, {640, 338, 56, 30}, assets.exportButton));
    // 选择框1
    w.controls.push_back(control(ControlKind::CheckBox, role::encryptCheck, {340, 383, 12, 16}));
    // 标签2
    w.controls.push_back(label(role::passwordLabel, {359, 381, 32, 16}, texts::PasswordLabelInitial));
    // 编辑框2: masked, and disabled until encryptCheck is ticked.
    ControlSpec passwordBox = control(ControlKind::EditBox, role::passwordBox, {395, 380, 253, 20});
    passwordBox.masked = true;
    passwordBox.enabled = false;
    w.controls.push_back(passwordBox);
    // 图形按钮5: shown only while the picture's data is sealed.
    ControlSpec unlock = pictureButton(role::unlockButton, {652, 379, 48, 24}, assets.unlockButton);
    unlock.visible = false;
    w.controls.push_back(unlock);
    // 颜色选择器1
    w.controls.push_back(control(ControlKind::ColorPicker, role::textColorPicker, {655, 8, 40, 16}));
    // 标签3: short-lived notices, hidden again by 时钟1.
    ControlSpec notice = label(role::noticeLabel, {408, 198, 192, 66}, "");
    notice.visible = false;
    notice.centred = true;
    notice.framed = true;
    w.controls.push_back(notice);
    w.controls.push_back(control(ControlKind::Timer, role::noticeTimer, {}));
    // 状态条1: its panes are added at creation.
    w.controls.push_back(control(ControlKind::StatusBar, role::statusBar, {0, 409, 704, 20}));

    w.menuBar = {
        MenuNode{std::string(role::mainMenu),
                 Text(texts::MenuMain),
                 false,
                 {item(role::addPictureMenuItem, texts::MenuAddPicture),
                  item(role::importTextMenuItem, texts::MenuImportText)}},
        MenuNode{std::string(role::helpMenu),
                 Text(texts::MenuHelp),
                 false,
                 {item(role::aboutMenuItem, texts::MenuAbout)}},
    };
    w.popupMenus = {
        MenuNode{std::string(role::trayMenu),
                 Text(texts::MenuTray),
                 false,
                 {item(role::showWindowMenuItem, texts::MenuShowWindow),
                  item(role::exitMenuItem, texts::MenuExit)}},
    };
    return w;
}

WindowSpec aboutWindowSpec(const Assets& assets, const Text& caption)
{
    WindowSpec w;
    w.role = std::string(role::aboutWindow);
    w.title = "";
    w.icon = assets.icon;
    w.background = assets.aboutBackground;
    w.place = {50, 50, 375, 254};
    w.resizable = false;
    w.minimizeButton = false;
    w.maximizeButton = false;
    // 透明标签1: pressing it opens the address on its third line.
    ControlSpec about = label(role::aboutLabel, {64, 96, 240, 72}, caption);
    about.transparent = true;
    about.handCursor = true;
    w.controls.push_back(about);
    return w;
}

} // namespace veil::editor
