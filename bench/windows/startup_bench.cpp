// Start to first window: Veilpic.exe and Veilpeek.exe against the floor, a bare Win32
// program that shows one empty window (minimal_win32_window.exe), measured the same way
// in the same run, in interleaved rounds.
//
//     startup_bench.exe [ROUNDS]      (default 15, after one round not counted)
//
// Two times per start, from CreateProcess: "shown", when the program's first top-level
// window is visible; "idle", when it waits for input with nothing left to handle, its
// first paint done (WaitForInputIdle). The program is then asked to close (WM_CLOSE), and
// ended after 2 s if it has not. Medians and their ratios to the floor's are printed at
// the end. (No processor times: Wine 8 reports more for another process than its life
// can hold.)
//
// The programs run from a private copy in a folder of the bench's own (in %TEMP%),
// removed at the end: no hand-off file (st.tmp) of anyone else's is found beside them,
// and none of the bench's is left to anyone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD readyTimeoutMs = 20000;
constexpr DWORD closeTimeoutMs = 2000;
constexpr int defaultRounds = 15;

struct Program {
    const wchar_t* file;
    std::vector<double> shown, idle; // milliseconds
    int failures = 0;
};

std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring ownFolder()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return folderOf(path);
}

double now()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / frequency;
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findShown(HWND window, LPARAM l)
{
    auto* search = reinterpret_cast<Search*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND shownWindowOf(DWORD pid)
{
    Search search{pid, nullptr};
    EnumWindows(findShown, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// One start: false with a message when the program did not show a window in time.
bool startOnce(const std::wstring& folder, Program& program, bool counted)
{
    const std::wstring path = folder + L"\\" + program.file;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    const double start = now();
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        std::fwprintf(stderr, L"%ls: could not start (error %lu)\n", program.file, GetLastError());
        return false;
    }
    HWND window = nullptr;
    double shown = 0;
    while ((window = shownWindowOf(process.dwProcessId)) == nullptr) {
        if (now() - start > readyTimeoutMs || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    shown = now() - start;
    double idle = 0;
    if (window != nullptr && WaitForInputIdle(process.hProcess, readyTimeoutMs) == 0)
        idle = now() - start;

    if (window != nullptr)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, closeTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    if (window == nullptr || idle == 0) {
        std::fwprintf(stderr, L"%ls: %ls\n", program.file,
                      window == nullptr ? L"no window shown" : L"never idle after its window showed");
        ++program.failures;
        return false;
    }
    if (counted) {
        program.shown.push_back(shown);
        program.idle.push_back(idle);
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool copyInto(const std::wstring& from, const std::wstring& to, const wchar_t* file, bool required)
{
    if (CopyFileW((from + L"\\" + file).c_str(), (to + L"\\" + file).c_str(), FALSE))
        return true;
    if (required)
        std::fwprintf(stderr, L"could not copy %ls from %ls (error %lu)\n", file, from.c_str(),
                      GetLastError());
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int rounds = argc > 1 ? _wtoi(argv[1]) : defaultRounds;
    if (rounds < 1) {
        std::fwprintf(stderr, L"usage: startup_bench.exe [ROUNDS]   (ROUNDS >= 1, default %d)\n",
                      defaultRounds);
        return 2;
    }
    Program programs[] = {
        {L"minimal_win32_window.exe", {}, {}}, {L"Veilpic.exe", {}, {}}, {L"Veilpeek.exe", {}, {}}};

    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder =
        std::wstring(temp) + L"veil-startup-bench-" + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        std::fwprintf(stderr, L"could not make %ls (error %lu)\n", folder.c_str(), GetLastError());
        return 1;
    }
    const std::wstring from = ownFolder();
    copyInto(from, folder, L"veil-guide.html", false); // the about windows' guide, when built
    bool copied = true;
    for (const Program& program : programs)
        copied = copyInto(from, folder, program.file, true) && copied;

    int status = copied ? 0 : 1;
    // One round not counted: the first starts also load the system's files from disk.
    for (int round = 0; copied && round <= rounds; ++round)
        for (Program& program : programs)
            startOnce(folder, program, round > 0);

    const double floorShown = median(programs[0].shown);
    const double floorIdle = median(programs[0].idle);
    std::wprintf(L"\n%d rounds; medians in ms (ratio to the floor)\n", rounds);
    std::wprintf(L"%-26ls %16ls %16ls\n", L"program", L"shown", L"idle");
    for (const Program& program : programs) {
        if (program.shown.empty()) {
            std::wprintf(L"%-26ls no start counted\n", program.file);
            status = 1;
            continue;
        }
        const double shown = median(program.shown);
        const double idle = median(program.idle);
        std::wprintf(L"%-26ls %7.1f (%5.2fx) %7.1f (%5.2fx)", program.file, shown, shown / floorShown, idle,
                     idle / floorIdle);
        if (program.failures > 0)
            std::wprintf(L"  %d failed starts", program.failures);
        std::wprintf(L"\n");
    }

    for (const Program& program : programs)
        DeleteFileW((folder + L"\\" + program.file).c_str());
    DeleteFileW((folder + L"\\veil-guide.html").c_str());
    DeleteFileW((folder + L"\\st.tmp").c_str());
    RemoveDirectoryW(folder.c_str());
    return status;
}
