#include "editor/window_table.h"

#include "common/table.h"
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

using common::table::control;
using common::table::item;
using common::table::pictureButton;

namespace {

ControlSpec label(std::string_view role, Rect place, std::string_view caption)
{
    ControlSpec design = control(ControlKind::Label, role, place);
    design.text = Text(caption);
    return design;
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

common::Look stateLook(EditorState state)
{
    using common::ControlLook;
    const auto buttons = [](bool enabled) {
        return std::vector<ControlLook>{{.role = role::saveButton, .enabled = enabled},
                                        {.role = role::saveAsButton, .enabled = enabled},
                                        {.role = role::exportButton, .enabled = enabled}};
    };
    common::Look look;
    auto add = [&look](std::vector<ControlLook> rows) {
        look.controls.insert(look.controls.end(), rows.begin(), rows.end());
    };
    switch (state) {
    case EditorState::NoPicture:
        add({{.role = role::promptLabel, .caption = texts::PromptNormal},
             {.role = role::passwordLabel, .caption = texts::PasswordLabelInitial},
             {.role = role::textBox, .enabled = true, .text = ""},
             {.role = role::unlockButton, .visible = false},
             {.role = role::encryptCheck, .checked = false},
             {.role = role::passwordBox, .enabled = false, .text = ""}});
        add(buttons(true));
        look.panes = {{sizePane, ""}, {pathPane, ""}, {dataStatePane, ""}};
        break;
    case EditorState::Bare:
    case EditorState::PlainData:
        add({{.role = role::promptLabel, .caption = texts::PromptNormal},
             {.role = role::passwordLabel, .caption = texts::PasswordLabelEncrypt},
             {.role = role::textBox, .enabled = true},
             {.role = role::unlockButton, .visible = false}});
        if (state == EditorState::Bare)
            look.controls.push_back({.role = role::textBox, .text = ""});
        add(buttons(true));
        look.panes = {{dataStatePane, texts::StateNotEncrypted}};
        break;
    case EditorState::SealedLocked:
        add({{.role = role::promptLabel, .caption = texts::PromptSealed},
             {.role = role::passwordLabel, .caption = texts::PasswordLabelDecrypt},
             {.role = role::textBox, .enabled = false, .text = ""},
             {.role = role::unlockButton, .visible = true}});
        add(buttons(false));
        look.panes = {{dataStatePane, texts::StateEncrypted}};
        break;
    case EditorState::Unsealed:
        add({{.role = role::promptLabel, .caption = texts::PromptNormal},
             {.role = role::passwordLabel, .caption = texts::PasswordLabelEncrypt},
             {.role = role::textBox, .enabled = true},
             {.role = role::unlockButton, .visible = false},
             {.role = role::encryptCheck, .checked = false},
             {.role = role::passwordBox, .enabled = false, .text = ""}});
        add(buttons(true));
        look.panes = {{dataStatePane, texts::StateDecrypted}};
        break;
    }
    return look;
}

common::Look clearedLook()
{
    common::Look look;
    look.controls = {{.role = role::promptLabel, .caption = texts::PromptNormal},
                     {.role = role::passwordLabel, .caption = texts::PasswordLabelEncrypt},
                     {.role = role::textBox, .enabled = false, .text = ""},
                     {.role = role::unlockButton, .visible = false},
                     {.role = role::encryptCheck, .checked = false},
                     {.role = role::passwordBox, .text = ""}};
    look.panes = {{sizePane, ""}, {pathPane, ""}, {dataStatePane, ""}};
    return look;
}

} // namespace veil::editor
