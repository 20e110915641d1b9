// Standard streams and the console on Windows. Pipes and files get the bytes exactly
// as given, never a text-mode translation; a console gets and gives UTF-16 through the
// wide console calls, so Chinese reads and shows whatever the console's code page.
#include "platform/terminal/terminal.h"
#include "platform/text/text.h"
#include "platform/text/wide_windows.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

namespace veil::platform::terminal {

namespace {

std::string trimmedUtf8(std::wstring_view wide);

// The system's own text for an error, in English where the system has it, as the
// file layer gives it.
std::string reasonFor(DWORD error)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return "In use by another program";
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t* message = nullptr;
    DWORD n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (n == 0)
        n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string reason = n > 0 && message ? trimmedUtf8(std::wstring_view(message, n)) : std::string();
    if (message)
        LocalFree(message);
    return reason.empty() ? "System error " + std::to_string(error) : reason;
}

IoResult failure(DWORD error)
{
    return IoResult{false, reasonFor(error)};
}

std::wstring wideFromUtf8(std::string_view utf8)
{
    // Bytes that are not UTF-8 show as U+FFFD rather than stopping the output.
    std::wstring wide;
    while (!utf8.empty()) {
        // Pieces the converter's int counts can take, cut at a character start.
        std::size_t cut = std::min<std::size_t>(utf8.size(), std::size_t(1) << 20);
        for (int back = 0;
             back < 3 && cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(cut), nullptr, 0);
        const std::size_t at = wide.size();
        wide.resize(at + std::size_t(n));
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(cut), wide.data() + at, n);
        utf8.remove_prefix(cut);
    }
    return wide;
}

std::string utf8FromWide(std::wstring_view wide)
{
    return bytesOf(CP_UTF8, wide);
}

// A system message as one line, without its closing full stop and line break.
std::string trimmedUtf8(std::wstring_view wide)
{
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\x3002'))
        wide.remove_suffix(1);
    return utf8FromWide(wide);
}

HANDLE standardHandle(Stream stream)
{
    switch (stream) {
    case Stream::Input:
        return GetStdHandle(STD_INPUT_HANDLE);
    case Stream::Output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case Stream::Error:
        break;
    }
    return GetStdHandle(STD_ERROR_HANDLE);
}

bool isOpen(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return isOpen(handle) && GetConsoleMode(handle, &mode) != 0;
}

const IoResult notOpen{false, "The stream is not open"};

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (isOpen(handle_))
            CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

IoResult writeConsole(HANDLE console, std::wstring_view wide)
{
    while (!wide.empty()) {
        // Moderate pieces (old consoles refuse big ones), never splitting a surrogate pair.
        std::size_t piece = std::min<std::size_t>(wide.size(), 8192);
        if (piece < wide.size() && piece > 1 && IS_HIGH_SURROGATE(wide[piece - 1]))
            --piece;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data(), DWORD(piece), &written, nullptr))
            return failure(GetLastError());
        if (written == 0)
            return IoResult{false, "The console took nothing"};
        wide.remove_prefix(std::min<std::size_t>(written, piece));
    }
    return IoResult{true, {}};
}

IoResult writeBytes(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD piece = DWORD(std::min<std::size_t>(bytes.size(), std::size_t(1) << 24));
        DWORD written = 0;
        // A reader that went away is ERROR_NO_DATA or ERROR_BROKEN_PIPE here: a failure
        // to report, since Windows raises no signal for it.
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr))
            return failure(GetLastError());
        if (written == 0)
            return IoResult{false, "Nothing could be written"};
        bytes.remove_prefix(written);
    }
    return IoResult{true, {}};
}

// A file or pipe to its end, byte for byte, into a std::string or a core::Secret. The
// buffer on the stack is wiped afterwards, since it may have held a password.
template <typename Sink>
IoResult readToEnd(HANDLE handle, Sink& out)
{
    char buffer[65536];
    IoResult result{true, {}};
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe's writer closed it: the end.
            if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
                out.clear();
                result = failure(error);
            }
            break;
        }
        // The end of a file, or of a pipe under Wine. A writer's empty write reads the
        // same, as it does for every program.
        if (n == 0)
            break;
        out.append(std::string_view(buffer, n));
    }
    core::wipeBytes(buffer, sizeof buffer);
    return result;
}

// Overwrites a wide string's whole buffer, its spare capacity too.
void wipeWide(std::wstring& wide)
{
    wide.resize(wide.capacity());
    core::wipeBytes(wide.data(), wide.size() * sizeof(wchar_t));
    wide.clear();
}

// Typed text up to a line that starts with Ctrl+Z (the console's end of input),
// as UTF-8. Line breaks are the console's own CR LF.
template <typename Sink>
IoResult readConsoleText(HANDLE console, Sink& out)
{
    std::wstring typed;
    std::size_t lineStart = 0;
    wchar_t buffer[4096];
    std::optional<IoResult> result;
    while (!result) {
        DWORD n = 0;
        if (!ReadConsoleW(console, buffer, DWORD(std::size(buffer)), &n, nullptr)) {
            result = failure(GetLastError());
        } else if (n == 0) {
            // Nothing read: Ctrl+C or Ctrl+Break stopped the line; the interrupt ends the
            // program, and nothing half-typed may be taken for the whole text meanwhile.
            result = IoResult{false, "Interrupted"};
        } else {
            typed.append(buffer, n);
            for (std::size_t at; !result && (at = typed.find(L'\n', lineStart)) != std::wstring::npos;
                 lineStart = at + 1) {
                if (typed[lineStart] == L'\x1A') {
                    typed.resize(lineStart);
                    std::string utf8 = utf8FromWide(typed);
                    out.append(utf8);
                    core::wipe(utf8);
                    result = IoResult{true, {}};
                }
            }
        }
    }
    core::wipeBytes(buffer, sizeof buffer);
    wipeWide(typed);
    return *result;
}

// The console's mode while a password is asked, for the interrupt handler to put back.
SRWLOCK askingLock = SRWLOCK_INIT;
HANDLE askingInput = nullptr;
DWORD askingMode = 0;
std::atomic<HANDLE> interruptSeen{nullptr};

BOOL WINAPI restoreOnInterrupt(DWORD)
{
    AcquireSRWLockExclusive(&askingLock);
    if (askingInput)
        SetConsoleMode(askingInput, askingMode);
    ReleaseSRWLockExclusive(&askingLock);
    if (const HANDLE seen = interruptSeen.load())
        SetEvent(seen);
    // The next handler, Windows' own at the end of the chain, ends the program as
    // the interrupt asks.
    return FALSE;
}

// While it lives, echo is off on `input` and an interrupt puts the old mode back.
class QuietConsole {
  public:
    QuietConsole(HANDLE input, DWORD normal) : input_(input), normal_(normal)
    {
        AcquireSRWLockExclusive(&askingLock);
        askingInput = input;
        askingMode = normal;
        ReleaseSRWLockExclusive(&askingLock);
        SetConsoleCtrlHandler(restoreOnInterrupt, TRUE);
        // Line input stays on (the console edits the line, Enter ends it); processed
        // input keeps Ctrl+C an interrupt.
        const DWORD quiet = (normal & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
        ok_ = SetConsoleMode(input, quiet) != 0;
        if (!ok_)
            error_ = GetLastError();
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
    ~QuietConsole() { restore(); }
    void restore()
    {
        if (restored_)
            return;
        restored_ = true;
        AcquireSRWLockExclusive(&askingLock);
        SetConsoleMode(input_, normal_);
        askingInput = nullptr;
        ReleaseSRWLockExclusive(&askingLock);
        SetConsoleCtrlHandler(restoreOnInterrupt, FALSE);
    }
    bool ok() const { return ok_; }
    DWORD error() const { return error_; }

  private:
    HANDLE input_;
    DWORD normal_;
    bool ok_ = false;
    bool restored_ = false;
    DWORD error_ = 0;
};

HANDLE interruptEvent()
{
    static const HANDLE event = [] {
        const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        interruptSeen.store(e);
        return e;
    }();
    return event;
}

} // namespace

std::string_view endOfInputKeys()
{
    return "Ctrl+Z and Enter";
}

bool isTerminal(Stream stream)
{
    return isConsole(standardHandle(stream));
}

namespace {

template <typename Sink>
IoResult readStandardInput(Sink& out)
{
    out.clear();
    const HANDLE input = standardHandle(Stream::Input);
    if (!isOpen(input))
        return notOpen;
    if (isConsole(input)) {
        const IoResult r = readConsoleText(input, out);
        if (!r)
            out.clear();
        return r;
    }
    return readToEnd(input, out);
}

template <typename Sink>
IoResult readNamed(const Text& path, Sink& out)
{
    out.clear();
    if (path.empty() || path.find('\0') != Text::npos)
        return IoResult{false, "Invalid file name"};
    const std::wstring name = wideFromUtf8(text::toUtf8(path));
    // The name may be a pipe's: its server must not get to act as this user.
    OwnedHandle file(CreateFileW(name.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!isOpen(file.get())) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file: say what it is rather than "access denied".
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return IoResult{false, "Is a directory"};
        return failure(error);
    }
    return readToEnd(file.get(), out);
}

} // namespace

IoResult readAllInput(std::string& out)
{
    return readStandardInput(out);
}

IoResult readAllInput(core::Secret& out)
{
    return readStandardInput(out);
}

IoResult readNamedInput(const Text& path, std::string& out)
{
    return readNamed(path, out);
}

IoResult readNamedInput(const Text& path, core::Secret& out)
{
    return readNamed(path, out);
}

IoResult write(Stream stream, std::string_view bytes)
{
    const HANDLE handle = standardHandle(stream);
    if (!isOpen(handle))
        return notOpen;
    if (isConsole(handle))
        return writeConsole(handle, wideFromUtf8(bytes));
    return writeBytes(handle, bytes);
}

namespace {

// Reads from the console until a line ends; `aborted` when Ctrl+C or Ctrl+Break
// ended the read.
IoResult readTypedLine(HANDLE input, std::wstring& typed, bool& aborted)
{
    wchar_t buffer[256];
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(input, buffer, DWORD(std::size(buffer)), &n, nullptr))
            return failure(GetLastError());
        if (n == 0) {
            // The handler ends the program.
            aborted = true;
            return IoResult{false, "Interrupted"};
        }
        typed.append(buffer, n);
        core::wipeBytes(buffer, sizeof buffer);
        if (typed.front() == L'\x1A')
            return IoResult{false, "No password given"};
        if (const auto end = typed.find(L'\n'); end != std::wstring::npos) {
            typed.resize(end > 0 && typed[end - 1] == L'\r' ? end - 1 : end);
            return IoResult{true, {}};
        }
    }
}

// Asks with echo off, the console's mode `normal` back after.
IoResult askQuietly(HANDLE input, HANDLE output, DWORD normal, std::string_view prompt, std::wstring& typed,
                    bool& aborted)
{
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    QuietConsole quiet(input, normal);
    IoResult result = quiet.ok() ? writeConsole(output, wideFromUtf8(prompt)) : failure(quiet.error());
    if (result)
        result = readTypedLine(input, typed, aborted);
    quiet.restore();
    return result;
}

} // namespace

IoResult readSecretLine(std::string_view prompt, core::Secret& out)
{
    out.clear();
    // The console itself, as /dev/tty is elsewhere: standard input may be a pipe.
    OwnedHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    OwnedHandle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD normal = 0;
    if (!isOpen(input.get()) || !isOpen(output.get()) || !GetConsoleMode(input.get(), &normal))
        return IoResult{false, "No terminal to ask on"};

    const HANDLE interrupted = interruptEvent();
    if (interrupted)
        ResetEvent(interrupted);
    std::wstring typed;
    // Room for any password typed by hand, so it is not copied as it grows.
    typed.reserve(1024);
    bool aborted = false;
    const IoResult result = askQuietly(input.get(), output.get(), normal, prompt, typed, aborted);
    // Enter was not echoed either: the next output starts on a line of its own.
    writeConsole(output.get(), L"\r\n");
    if (result) {
        std::string utf8 = utf8FromWide(typed);
        out.append(utf8);
        core::wipe(utf8);
    }
    wipeWide(typed);
    if (aborted && interrupted && WaitForSingleObject(interrupted, 1000) == WAIT_OBJECT_0) {
        // The interrupt is on its way to ending the program: nothing more is done here
        // unless a handler before Windows' own chose to go on.
        Sleep(2000);
    }
    return result;
}

} // namespace veil::platform::terminal
