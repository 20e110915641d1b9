#pragma once
// The runtime users see, for the programs' main(): the desktop backend of this build.
#include "platform/runtime/runtime.h"

#include <memory>

namespace veil::platform {

// Initialises the toolkit and makes the program directory the current directory.
std::unique_ptr<Runtime> makeDesktopRuntime(int& argc, char** argv);

} // namespace veil::platform
