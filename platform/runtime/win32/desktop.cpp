// The desktop runtime of the Windows build: the plain Win32 API.
#include "platform/runtime/desktop.h"

#include "platform/runtime/win32/win32_common.h"
#include "platform/runtime/win32/win32_runtime.h"

namespace veil::platform {

std::unique_ptr<Runtime> makeDesktopRuntime(int&, char**)
{
    auto runtime = std::make_unique<Win32Runtime>();
    // Relative names (the hand-off file among them) are the program directory's.
    SetCurrentDirectoryW(win32::toWide(runtime->programDirectory()).c_str());
    return runtime;
}

} // namespace veil::platform
