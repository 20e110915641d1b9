/*
 * Describes the editor's main window as data. mainWindowSpec starts from the shared main-window
 * design with title, icon and frame, then appends the controls in a fixed order through four
 * helpers and sets the menu bar and tray popup. Beside it are the file-dialog specs and the looks:
 * stateLook maps each EditorState to the captions, flags, texts and status panes to apply, and
 * clearedLook gives those after clearing. A look lists only the controls and panes it names, and
 * one role may appear twice, as textBox does for a bare picture.
 */
#include "editor/window_table.h"

#include "common/table.h"
#include "editor/texts.h"

#include <utility>
#include <vector>

namespace veil::editor {

using platform::ControlKind;
using platform::ControlSpec;
using platform::MenuNode;
using platform::Rect;
using platform::Text;
using platform::WindowSpec;

// The filters are the exact strings the dialog test expects; the save-copy dialog shares the jpg
// filter with the open-picture dialog.
const DialogSpec openPictureDialog{texts::ChooseFileTitle, "*.jpg|*.jpg"};
const DialogSpec openTextDialog{texts::ChooseFileTitle, "*.txt|*.txt"};
const DialogSpec saveCopyDialog{texts::SaveDataTitle, "*.jpg|*.jpg"};
const DialogSpec exportTextDialog{texts::ExportDataTitle, "*.txt|*.txt"};

using common::table::control;
using common::table::item;
using common::table::menu;
using common::table::pictureButton;

namespace {

ControlSpec label(std::string_view role, Rect place, std::string_view caption)
{
    // Builds the control first, then sets its caption, since control() takes only kind, role and
    // place.
    ControlSpec design = control(ControlKind::Label, role, place);
    design.text = Text(caption);
    return design;
}

// 画板1, 标签1 and 编辑框1: the picture, the prompt and the hidden text. Files dropped
// on the picture are loaded (拖放对象1) and on the text imported (拖放对象2), both bound
// at creation.
void addPictureAndText(std::vector<ControlSpec>& controls)
{
    // Push order fixes the order of design.controls. Places are x, y, width and height, the same
    // values the control table test checks.
    controls.push_back(control(ControlKind::Canvas, role::pictureCanvas, {0, 1, 328, 399}));
    controls.push_back(label(role::promptLabel, {336, 8, 360, 24}, texts::PromptNormal));
    ControlSpec textBox = control(ControlKind::EditBox, role::textBox, {336, 32, 360, 296});
    // Multiline with a vertical scrollbar, unlike the single-line password box.
    textBox.multiLine = true;
    textBox.verticalScroll = true;
    controls.push_back(textBox);
}

// 图形按钮1 to 图形按钮4: their captions exist only as pictures.
void addCommandButtons(std::vector<ControlSpec>& controls, const Assets& assets)
{
    controls.push_back(pictureButton(role::saveButton, {344, 338, 80, 30}, assets.saveButton));
    controls.push_back(pictureButton(role::saveAsButton, {424, 338, 80, 30}, assets.saveAsButton));
    controls.push_back(pictureButton(role::clearButton, {512, 338, 80, 30}, assets.clearButton));
    controls.push_back(pictureButton(role::exportButton, {640, 338, 56, 30}, assets.exportButton));
}

// 选择框1, 标签2, 编辑框2 and 图形按钮5: the password row.
void addPasswordRow(std::vector<ControlSpec>& controls, const Assets& assets)
{
    // The check box is left unchecked by control(), which the table test expects.
    controls.push_back(control(ControlKind::CheckBox, role::encryptCheck, {340, 383, 12, 16}));
    controls.push_back(label(role::passwordLabel, {359, 381, 32, 16}, texts::PasswordLabelInitial));
    // Masked, and disabled until encryptCheck is ticked.
    ControlSpec passwordBox = control(ControlKind::EditBox, role::passwordBox, {395, 380, 253, 20});
    passwordBox.masked = true;
    // This disabled state is the one control in the table whose enabled field starts false.
    passwordBox.enabled = false;
    controls.push_back(passwordBox);
    // Shown only while the picture's data is sealed.
    ControlSpec unlock = pictureButton(role::unlockButton, {652, 379, 48, 24}, assets.unlockButton);
    // This is the table's only control that starts hidden apart from the notice label.
    unlock.visible = false;
    controls.push_back(unlock);
}

// 颜色选择器1, 标签3 with 时钟1 (short-lived notices, hidden again by the timer) and
// 状态条1, whose panes are added at creation.
void addColourNoticeAndStatus(std::vector<ControlSpec>& controls)
{
    controls.push_back(control(ControlKind::ColorPicker, role::textColorPicker, {655, 8, 40, 16}));
    // Starts hidden with no caption. Centred and framed are what the Win32 look test checks as a
    // border and text in the middle.
    ControlSpec notice = label(role::noticeLabel, {408, 198, 192, 66}, "");
    notice.visible = false;
    notice.centred = true;
    notice.framed = true;
    controls.push_back(notice);
    // No place and no period set; the design is expected to carry a period of 0.
    controls.push_back(control(ControlKind::Timer, role::noticeTimer, {}));
    controls.push_back(control(ControlKind::StatusBar, role::statusBar, {0, 409, 704, 20}));
}

} // namespace

WindowSpec mainWindowSpec(const Assets& assets)
{
    // The frame {50, 50, 710, 479} and the non-resizable window are what the title-and-place test
    // expects.
    WindowSpec w = common::mainWindowDesign(texts::WindowTitle, assets.icon, {50, 50, 710, 479}, false);
    addPictureAndText(w.controls);
    addCommandButtons(w.controls, assets);
    addPasswordRow(w.controls, assets);
    addColourNoticeAndStatus(w.controls);
    // The main menu is built here, while the help menu and the tray popup come from the shared
    // builders; only the show-window caption is passed in.
    w.menuBar = {
        menu(role::mainMenu, texts::MenuMain,
             {item(role::addPictureMenuItem, texts::MenuAddPicture),
              item(role::importTextMenuItem, texts::MenuImportText)}),
        common::helpMenu(),
    };
    w.popupMenus = {common::trayMenu(texts::MenuShowWindow)};
    return w;
}

namespace {

using common::ControlLook;

// saveButton, saveAsButton and exportButton.
std::vector<ControlLook> commandButtons(bool enabled)
{
    // Only these three are switched by looks; clearButton is in no look, so none of them changes
    // it.
    return {{.role = role::saveButton, .enabled = enabled},
            {.role = role::saveAsButton, .enabled = enabled},
            {.role = role::exportButton, .enabled = enabled}};
}

common::Look withCommandButtons(std::vector<ControlLook> controls, bool enabled,
                                std::vector<common::PaneLook> panes)
{
    const std::vector<ControlLook> buttons = commandButtons(enabled);
    // The buttons are appended after the caller's entries, so they are applied last.
    controls.insert(controls.end(), buttons.begin(), buttons.end());
    return {std::move(controls), std::move(panes)};
}

common::Look noPictureLook()
{
    // The only state look that empties all three panes; the size and path panes keep their values
    // in the other states.
    return withCommandButtons({{.role = role::promptLabel, .caption = texts::PromptNormal},
                               {.role = role::passwordLabel, .caption = texts::PasswordLabelInitial},
                               {.role = role::textBox, .enabled = true, .text = ""},
                               {.role = role::unlockButton, .visible = false},
                               {.role = role::encryptCheck, .checked = false},
                               {.role = role::passwordBox, .enabled = false, .text = ""}},
                              true, {{sizePane, ""}, {pathPane, ""}, {dataStatePane, ""}});
}

// A picture with no trailer (`bare`) or a plain one, whose text the command shows.
common::Look notSealedLook(bool bare)
{
    std::vector<ControlLook> controls{{.role = role::promptLabel, .caption = texts::PromptNormal},
                                      {.role = role::passwordLabel, .caption = texts::PasswordLabelEncrypt},
                                      {.role = role::textBox, .enabled = true},
                                      {.role = role::unlockButton, .visible = false}};
    // A bare picture has no text to show, so a second textBox entry empties the box; a plain
    // picture leaves the text for the command to fill in.
    if (bare)
        controls.push_back({.role = role::textBox, .text = ""});
    return withCommandButtons(std::move(controls), true, {{dataStatePane, texts::StateNotEncrypted}});
}

common::Look sealedLockedLook()
{
    // Locked data disables the text box and the three command buttons and shows the unlock button.
    return withCommandButtons({{.role = role::promptLabel, .caption = texts::PromptSealed},
                               {.role = role::passwordLabel, .caption = texts::PasswordLabelDecrypt},
                               {.role = role::textBox, .enabled = false, .text = ""},
                               {.role = role::unlockButton, .visible = true}},
                              false, {{dataStatePane, texts::StateEncrypted}});
}

common::Look unsealedLook()
{
    return withCommandButtons({{.role = role::promptLabel, .caption = texts::PromptNormal},
                               {.role = role::passwordLabel, .caption = texts::PasswordLabelEncrypt},
                               {.role = role::textBox, .enabled = true},
                               {.role = role::unlockButton, .visible = false},
                               {.role = role::encryptCheck, .checked = false},
                               {.role = role::passwordBox, .enabled = false, .text = ""}},
                              true, {{dataStatePane, texts::StateDecrypted}});
}

} // namespace

common::Look stateLook(EditorState state)
{
    // Each of the five states has its own look; a value outside the enum falls through to an empty
    // Look.
    switch (state) {
    case EditorState::NoPicture:
        return noPictureLook();
    case EditorState::Bare:
        return notSealedLook(true);
    case EditorState::PlainData:
        return notSealedLook(false);
    case EditorState::SealedLocked:
        return sealedLockedLook();
    case EditorState::Unsealed:
        return unsealedLook();
    }
    return {};
}

common::Look clearedLook()
{
    // Unlike noPictureLook, this disables the text box, gives the Encrypt label, leaves the
    // password box's enabled state and the command buttons untouched, and empties all panes.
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
