#pragma once
// Small rules both programs follow that need no window: a file name's extension and
// the size caption of the status bar. Paths are joined and split by platform/files/files.h.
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

} // namespace veil::common
