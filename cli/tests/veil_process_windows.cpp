// The Windows runner: CreateProcessW with pipes for the three standard streams. The
// child gets no console (as setsid leaves it no terminal elsewhere), so a password
// can only come from a file or a pipe.
#include "cli/tests/veil_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string_view>
#include <thread>

namespace veil::clitest {

namespace {

// UTF-8 to UTF-16. A surrogate's three-byte form is taken as that surrogate, so a test
// can give a name no UTF-8 can spell, as Windows file names may be.
std::wstring wideFromUtf8(std::string_view s)
{
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k <= extra && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += extra + 1;
        if (c >= 0x10000) {
            out += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            out += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += wchar_t(c);
        }
    }
    return out;
}

// One argument as CommandLineToArgvW and the C runtime take it back.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only where a quote follows them.
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}

// The program's path as Windows names it. A cross build run under Wine knows it by
// its host path, which Wine's own call turns into a drive letter's.
std::wstring programPath()
{
    using ToDos = wchar_t*(__cdecl*)(const char*);
    const auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos && VEIL_BINARY[0] == '/') {
        if (wchar_t* dos = toDos(VEIL_BINARY)) {
            const std::wstring path = dos;
            HeapFree(GetProcessHeap(), 0, dos);
            return path;
        }
    }
    return wideFromUtf8(VEIL_BINARY);
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose end `childEnd` the child inherits; the test's own end stays private.
Pipe makePipe(bool childReads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe p;
    EXPECT_TRUE(CreatePipe(&p.read, &p.write, &inherit, 0));
    SetHandleInformation(childReads ? p.write : p.read, HANDLE_FLAG_INHERIT, 0);
    return p;
}

void closeHandle(HANDLE& h)
{
    if (h && h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = nullptr;
}

std::string readAll(HANDLE h)
{
    std::string got;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        got.append(buffer, n);
    return got;
}

} // namespace

Result runVeil(const std::vector<std::string>& args, const std::string& input, const Output& output)
{
    // The program's name takes quotes but no escapes.
    const std::wstring program = programPath();
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::string& a : args)
        commandLine += L" " + quoted(wideFromUtf8(a));

    Pipe in = makePipe(true);
    Pipe out = makePipe(false);
    Pipe err = makePipe(false);
    if (output.closed)
        closeHandle(out.read);
    HANDLE outFile = INVALID_HANDLE_VALUE;
    if (!output.file.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        outFile = CreateFileW(output.file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(outFile, INVALID_HANDLE_VALUE) << output.file;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read;
    startup.hStdOutput = outFile != INVALID_HANDLE_VALUE ? outFile : out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    DWORD startError = 0;
    // Under load Wine now and then fails a start with ERROR_INTERNAL_ERROR before the
    // program exists; nothing ran, so starting it again changes nothing the test checks.
    for (int attempt = 0; attempt < 3; ++attempt) {
        started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                                 &process);
        startError = GetLastError();
        if (started || startError != ERROR_INTERNAL_ERROR)
            break;
        Sleep(100);
    }
    // Only the child holds its ends now, so each pipe ends when the child does.
    closeHandle(in.read);
    closeHandle(out.write);
    closeHandle(err.write);
    closeHandle(outFile);
    Result r;
    if (!started) {
        ADD_FAILURE() << "cannot start " << VEIL_BINARY << ": error " << startError;
        closeHandle(in.write);
        closeHandle(out.read);
        closeHandle(err.read);
        return r;
    }
    CloseHandle(process.hThread);

    std::thread feeder([h = in.write, &input] {
        std::string_view rest = input;
        while (!rest.empty()) {
            DWORD n = 0;
            if (!WriteFile(h, rest.data(), DWORD(rest.size()), &n, nullptr) || n == 0)
                break; // veil did not read it all: that is its right
            rest.remove_prefix(n);
        }
        CloseHandle(h);
    });
    std::string errors;
    std::thread errorReader([h = err.read, &errors] { errors = readAll(h); });
    std::thread outputReader([h = out.read, &r] {
        if (h)
            r.out = readAll(h);
    });
    // A veil that hangs fails the test instead of stalling the run; its end closes the pipes.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "veil did not end within 60 s";
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    errorReader.join();
    outputReader.join();
    feeder.join();
    closeHandle(out.read);
    closeHandle(err.read);

    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    r.status = int(status);
    r.err = std::move(errors);
    return r;
}

} // namespace veil::clitest
