#pragma once
// The about window both programs show: one table, four lines, the user guide.
#include "platform/runtime/runtime.h"

#include <string_view>

namespace veil::common {

using platform::Bytes;
using platform::Text;

namespace role {
inline constexpr std::string_view aboutWindow = "aboutWindow";
inline constexpr std::string_view aboutLabel = "aboutLabel";
} // namespace role

// The four lines, separated by CR LF: author, feedback, the guide's short name (the
// press opens its whole address) and the release date. Each fits the label's width.
Text aboutCaption();

// 375 x 254 at 50, 50, fixed, no title; the background picture and the transparent
// label at 64, 96, 240 x 72 with the hand-shaped pointer.
platform::WindowSpec aboutWindowSpec(const Bytes& icon, const Bytes& background, const Text& caption);

// Where the label's press goes: the guide beside the program, else the installed one
// in <program folder>/../share/veil.
Text guideAddress(const platform::Runtime& runtime);

// Shows the window modally over `owner`; returns when the user closed it.
void showAbout(platform::Runtime& runtime, platform::Window& owner, const Bytes& icon,
               const Bytes& background);

} // namespace veil::common
