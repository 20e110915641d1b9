#pragma once
// The viewer's window as data: controls with kind, role, place and first state; menus;
// its dialog; status panes; and what the controls show in each state.
#include "common/look.h"
#include "common/shell.h"
#include "platform/runtime/runtime.h"
#include "viewer/assets.h"

#include <array>
#include <string_view>

namespace veil::viewer {

namespace role {
inline constexpr std::string_view openButton = "openButton";
inline constexpr std::string_view editButton = "editButton";
inline constexpr std::string_view viewButton = "viewButton";
inline constexpr std::string_view exitButton = "exitButton";

inline constexpr std::string_view openMenuItem = "openMenuItem";
inline constexpr std::string_view editMenuItem = "editMenuItem";
inline constexpr std::string_view settingsMenu = "settingsMenu";
inline constexpr std::string_view dataAloneMenuItem = "dataAloneMenuItem";
inline constexpr std::string_view sideBySideMenuItem = "sideBySideMenuItem";

// Shared with the editor.
using namespace common::role;
} // namespace role

// openPictureDialog: no title of its own (the system's shows); three pairs of display
// text and pattern.
inline constexpr std::string_view openPictureTitle = "";
inline constexpr std::string_view openPictureFilter = "*.jpg|*.jpg|*.bmp|*.bmp|*.ico|*.ico";

// Status bar panes, added at creation in this order: size, path, data state.
inline constexpr std::array<int, 3> statusPaneWidths{100, 350, 100};
using common::dataStatePane;
using common::pathPane;
using common::sizePane;

inline constexpr int noticeMs = 1500;

// The sizes of the row under the picture, which the layout moves but never sizes.
inline constexpr platform::Size buttonSize{80, 32};
inline constexpr platform::Size colorPickerSize{40, 20};

platform::WindowSpec mainWindowSpec(const Assets& assets);

// The window's states, named after the loaded file's kind.
enum class ViewerState { NoPicture, Bare, PlainData, SealedLocked, Viewing };

// What the controls show in each state; a control left out is left as it was. The
// picture's size and path (panes 0 and 1) and the text shown while viewing are the
// commands' to set.
common::Look stateLook(ViewerState state, const Assets& assets);

} // namespace veil::viewer
