#pragma once
// The editor's windows as data: controls with kind, role, place and first state;
// menus; dialogs; status panes. The handlers in editor.cpp find controls by role.
#include "common/look.h"
#include "common/shell.h"
#include "editor/assets.h"
#include "platform/runtime/runtime.h"

#include <array>
#include <string_view>

namespace veil::editor {

namespace role {
inline constexpr std::string_view promptLabel = "promptLabel";
inline constexpr std::string_view saveButton = "saveButton";
inline constexpr std::string_view saveAsButton = "saveAsButton";
inline constexpr std::string_view clearButton = "clearButton";
inline constexpr std::string_view exportButton = "exportButton";
inline constexpr std::string_view encryptCheck = "encryptCheck";
inline constexpr std::string_view passwordLabel = "passwordLabel";
inline constexpr std::string_view passwordBox = "passwordBox";
inline constexpr std::string_view unlockButton = "unlockButton";

inline constexpr std::string_view addPictureMenuItem = "addPictureMenuItem";
inline constexpr std::string_view importTextMenuItem = "importTextMenuItem";

// Shared with the viewer.
using namespace common::role;
} // namespace role

// A file dialog's title and filter (display text and pattern joined by "|").
struct DialogSpec {
    std::string_view title;
    std::string_view filter;
};
extern const DialogSpec openPictureDialog; // 通用对话框1
extern const DialogSpec openTextDialog;    // 通用对话框2
extern const DialogSpec saveCopyDialog;    // 通用对话框3
extern const DialogSpec exportTextDialog;  // 通用对话框4

// Status bar panes, added at creation in this order: size, path, data state.
inline constexpr std::array<int, 3> statusPaneWidths{100, 520, 80};
using common::dataStatePane;
using common::pathPane;
using common::sizePane;

// Notice periods in milliseconds.
inline constexpr int saveNoticeMs = 1500;
inline constexpr int unsealNoticeMs = 1000;

platform::WindowSpec mainWindowSpec(const Assets& assets);

// The window's states, named after the loaded file's kind.
enum class EditorState { NoPicture, Bare, PlainData, SealedLocked, Unsealed };

// What the controls show in each state; a control left out is left as it was. The
// text found in the file (PlainData) or unsealed (Unsealed) is not in the table: the
// command puts it in textBox.
common::Look stateLook(EditorState state);
// What clearButton leaves: NoPicture's look, except that textBox stays disabled and
// the save and export buttons and passwordBox keep their enabled state.
common::Look clearedLook();

} // namespace veil::editor
