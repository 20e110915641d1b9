// The desktop runtime of the Windows build: the plain Win32 API.
#include "platform/runtime/desktop.h"

#include "platform/runtime/win32/win32_common.h"
#include "platform/runtime/win32/win32_runtime.h"

#include <shellapi.h>

namespace veil::platform {

namespace win32 {

std::vector<Text> commandLineFilesOf(const wchar_t* commandLine)
{
    std::vector<Text> files;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr)
        return files;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (argument.empty()) {
            files.emplace_back();
            continue;
        }
        // Absolute against the folder the program was started in, which the runtime
        // leaves for the program's own. A name the system cannot make a path of is
        // taken as empty, which nothing opens.
        const DWORD size = GetFullPathNameW(argument.c_str(), 0, nullptr, nullptr);
        std::wstring full(size, L'\0');
        const DWORD got = size == 0 ? 0 : GetFullPathNameW(argument.c_str(), size, full.data(), nullptr);
        if (got == 0 || got >= size) {
            files.emplace_back();
            continue;
        }
        full.resize(got);
        // As a dropped file's path is taken.
        files.push_back(storedPath(full));
    }
    LocalFree(arguments);
    return files;
}

} // namespace win32

std::vector<Text> commandLineFiles(int, char**)
{
    return win32::commandLineFilesOf(GetCommandLineW());
}

std::unique_ptr<Runtime> makeDesktopRuntime(const char*)
{
    auto runtime = std::make_unique<Win32Runtime>();
    // Relative names (the hand-off file among them) are the program directory's.
    SetCurrentDirectoryW(win32::toWide(runtime->programDirectory()).c_str());
    return runtime;
}

} // namespace veil::platform
