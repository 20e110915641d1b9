#pragma once
// Windows' rules for a path that leaves this computer or names a device, applied to
// the path's UTF-8 form by its text alone. Plain C++, so that every system builds and
// tests them; files_windows.cpp adds what only the system can tell.
#include <string_view>

namespace veil::platform::windows {

// False for another computer's path (two separators first: \\host\share, //host/share,
// \\?\UNC\host\share), for the device and object namespaces (\\.\ and \\?\ but a
// drive's, \??\) and for a file name Windows takes as a device (CON, PRN, AUX, NUL,
// COM0..COM9, LPT0..LPT9, CONIN$, CONOUT$, whatever their case or extension).
bool pathStaysLocal(std::string_view utf8);

} // namespace veil::platform::windows
