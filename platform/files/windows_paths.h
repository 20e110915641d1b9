#pragma once
// Windows' rules for paths, on stored-code-page texts: what files_windows.cpp's
// joinPath, folderOf and fileAddress do. Plain C++, so that every system builds them
// and the fuzz targets reach them. A backslash byte can be the second byte of a
// two-byte character (乗 is 81 5C): separators are looked for at character starts only.
#include "platform/files/files.h"

#include <cstddef>
#include <string_view>

namespace veil::platform::windows_paths {

// How many bytes of `path` are its root, which a folder never loses: "C:\", "C:",
// "\", "\\server\share\", or a long form such as "\\?\C:\" or "\\?\UNC\server\share\";
// 0 for a relative path.
std::size_t rootLength(std::string_view path);
// See joinPath, folderOf and fileAddress in files.h: these are their Windows forms.
Text joinPath(const Text& directory, std::string_view name);
Text folderOf(std::string_view path);
Text fileAddress(std::string_view path);

} // namespace veil::platform::windows_paths
