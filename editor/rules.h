#pragma once
// Small rules of the editor that need no window: file-name extensions, how a text
// file is read into the text box, the size caption, the guide's address.
#include "platform/runtime/runtime.h"

#include <string>
#include <string_view>

namespace veil::editor {

using platform::Bytes;
using platform::Text;

// The part after the last "." (character search); the whole path when it holds no ".".
// A drop of several files arrives as one text with CR LF after each path, so its
// "extension" ends with a line break and matches nothing.
Text extensionOf(std::string_view path);
// Exactly jpg, jpeg or bmp: case matters.
bool isPictureExtension(std::string_view extension);
// Exactly txt.
bool isTextExtension(std::string_view extension);

// A text file's bytes up to the first zero byte or the first 1A byte that is not the
// second byte of a two-byte character (a byte of 80 or above followed by a non-zero
// byte): the end-of-file mark of old editors. No conversion: the bytes are the text.
Text textFileContent(std::string_view bytes);

// "640×480", the separator being the code page's multiplication sign.
Text sizeCaption(platform::Size size);

// file:// address of `name` inside `directory`, UTF-8 percent-encoded so that any
// path makes a valid address.
Text fileAddress(const Text& directory, std::string_view name);

} // namespace veil::editor
