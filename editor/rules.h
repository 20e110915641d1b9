#pragma once
// Small rules of the editor that need no window: which file names it takes, how a text
// file is read into the text box. The rules both programs share are common/rules.h's.
#include "common/rules.h"
#include "platform/runtime/runtime.h"

#include <string>
#include <string_view>

namespace veil::editor {

using platform::Bytes;
using platform::Text;

using common::extensionOf;
using common::sizeCaption;

// Exactly jpg, jpeg or bmp: case matters.
bool isPictureExtension(std::string_view extension);
// Exactly txt.
bool isTextExtension(std::string_view extension);

// A text file's bytes up to the first zero byte or the first 1A byte that is not the
// second byte of a two-byte character (a byte of 80 or above followed by a non-zero
// byte): the end-of-file mark of old editors. No conversion: the bytes are the text.
Text textFileContent(std::string_view bytes);

} // namespace veil::editor
