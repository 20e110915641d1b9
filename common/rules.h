#pragma once
// Small rules both programs follow that need no window: a file name's extension, the
// size caption of the status bar, a file's address for the browser.
#include "platform/runtime/runtime.h"

#include <string_view>

namespace veil::common {

using platform::Text;

// The part after the last "." (character search); the whole path when it holds no ".".
// A drop of several files arrives as one text with CR LF after each path, so its
// "extension" ends with a line break and matches nothing.
Text extensionOf(std::string_view path);

// "640×480", the separator being the code page's multiplication sign.
Text sizeCaption(platform::Size size);

// file:// address of `name` inside `directory`, UTF-8 percent-encoded so that any
// path makes a valid address.
Text fileAddress(const Text& directory, std::string_view name);

// The folder holding `path` ("/" for a file in the root); empty for a bare name.
Text folderOf(std::string_view path);

} // namespace veil::common
