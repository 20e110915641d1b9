#pragma once
// The hand-off file "st.tmp": the viewer writes the picture's path into it and starts
// the editor, which opens that picture at start and deletes the file. It lies in the
// programs' own folder when that folder is the user's own and no one else may write
// there (a copy the user unpacked); else (a system-wide install, a folder others share)
// in the user's own folder, where both programs look. What another user could put in
// either place is never taken for a hand-off.
#include "platform/runtime/runtime.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace veil::common {

inline constexpr std::string_view handoffName = "st.tmp";
// A path and nothing else: a longer file is no hand-off. Room for the longest path a
// system gives in its file dialogs, with every character at four bytes.
inline constexpr std::size_t handoffMaxBytes = 8 * 1024;

// Where the viewer writes it; empty when there is no safe place.
platform::Text handoffWritePath(const platform::Runtime& runtime);
// Where the editor looks for it, in this order: the program folder first.
std::vector<platform::Text> handoffReadPaths(const platform::Runtime& runtime);

// The viewer's write: `picture`'s path, whole, never through a link. False when it
// could not be written (or is too long to be read back as a hand-off).
bool writeHandoff(const platform::Runtime& runtime, const platform::Text& picture);
// The picture path the hand-off file at `path` names, up to its first zero byte; empty
// (refused as a path of the wrong type) unless the file is a regular one of this
// user's, no longer than handoffMaxBytes, naming a file on this computer.
platform::Text readHandoff(const platform::Text& path);

} // namespace veil::common
