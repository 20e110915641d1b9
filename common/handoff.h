#pragma once
// The hand-off file "st.tmp": the viewer writes the picture's path into it and starts
// the editor, which opens that picture at start and deletes the file. It lies in the
// programs' own folder, or where that folder cannot be written (a system-wide
// install), in the user's own folder, where both programs look.
#include "platform/runtime/runtime.h"

#include <string_view>
#include <vector>

namespace veil::common {

inline constexpr std::string_view handoffName = "st.tmp";

// Where the viewer writes it.
platform::Text handoffWritePath(const platform::Runtime& runtime);
// Where the editor looks for it, in this order: the program folder first.
std::vector<platform::Text> handoffReadPaths(const platform::Runtime& runtime);

} // namespace veil::common
