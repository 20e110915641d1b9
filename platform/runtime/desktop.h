#pragma once
// The runtime users see, for the programs' main(): the desktop backend of this build.
#include "platform/runtime/runtime.h"

#include <memory>
#include <vector>

namespace veil::platform {

// The files the program was started on ("Open with", a file dropped on its icon): every
// argument after the program's name, as stored-code-page paths, a relative one made
// absolute against the current folder; call it before makeDesktopRuntime changes that.
// An empty argument stays empty. On Linux a name that is not UTF-8 keeps its valid
// characters and gets U+FFFD for the rest (text::fromUtf8Replacing); on Windows the
// arguments are read from the system's UTF-16 command line (argv is the ANSI code
// page's, which loses characters) and converted as a dropped file's path is.
std::vector<Text> commandLineFiles(int argc, char** argv);

// Initialises the toolkit and makes the program directory the current directory. The
// toolkit is given the program's name alone: none of the arguments is its option.
std::unique_ptr<Runtime> makeDesktopRuntime(const char* programName);

} // namespace veil::platform
