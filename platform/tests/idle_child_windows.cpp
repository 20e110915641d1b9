// A small program for the tests of startProgram. Started without arguments, it writes
// its command line (UTF-8) into "started.txt" beside itself, so the test sees how it
// was started. A copy named "quits*.exe" then ends at once; any other shows a window,
// takes messages for a moment (so that WaitForInputIdle sees it ready) and ends.
#include <windows.h>

#include <string>

namespace {

std::wstring ownPath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Written under another name first and renamed, so the test never reads half of it.
void report(const std::wstring& folder)
{
    const std::wstring commandLine = GetCommandLineW();
    const int n = WideCharToMultiByte(CP_UTF8, 0, commandLine.data(), int(commandLine.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, commandLine.data(), int(commandLine.size()), utf8.data(), n, nullptr,
                            nullptr);
    const std::wstring part = folder + L"\\started.part";
    HANDLE file =
        CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
    CloseHandle(file);
    if (ok)
        MoveFileExW(part.c_str(), (folder + L"\\started.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const std::wstring self = ownPath();
    const auto slash = self.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : self.substr(0, slash);
    const std::wstring leaf = slash == std::wstring::npos ? self : self.substr(slash + 1);
    report(folder);
    if (leaf.starts_with(L"quits"))
        return 0;

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"VeilIdleChild";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"VeilIdleChild", L"idle child", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, show);
    // Long enough to be seen waiting for input, short enough to end with the test.
    SetTimer(window, 1, 500, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
