// A disk that fails on request (faulty_disk.h): the program's own disk calls
// (platform/files/disk_windows.h) with the armed faults in front of them. Linked into the
// test programs in place of disk_windows.cpp; defines exactly what that file defines.
#include "platform/files/disk_windows.h"
#include "platform/tests/fault_plan.h"

#include <cerrno>
#include <cstdint>

namespace veil::platform::disk {

namespace {

namespace plan = testing::plan;

// The tests arm errno values; a failing disk says it the way Windows does.
DWORD errorFromErrno(int error)
{
    switch (error) {
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    default:
        return ERROR_IO_DEVICE;
    }
}

// True, the last error set, when the armed fault takes this call.
bool failsNow()
{
    const int fault = plan::takeWriteFault();
    if (fault != 0)
        SetLastError(errorFromErrno(fault));
    return fault != 0;
}

} // namespace

BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written)
{
    if (failsNow())
        return FALSE;
    // A device that stores the first piece it is given twice.
    if (plan::takeCorruption(testing::Corruption::repeatedPiece)) {
        if (!WriteFile(file, data, size, written, nullptr) || failsNow())
            return FALSE;
    }
    return WriteFile(file, data, size, written, nullptr);
}

BOOL flushFileBuffers(HANDLE file)
{
    // A device that stores the last byte of what it was given wrongly.
    LARGE_INTEGER size{};
    if (plan::takeCorruption(testing::Corruption::lastByte) && GetFileSizeEx(file, &size) &&
        size.QuadPart > 0) {
        OVERLAPPED at{};
        const std::uint64_t last = std::uint64_t(size.QuadPart) - 1;
        at.Offset = DWORD(last & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(last >> 32);
        char byte = 0;
        DWORD n = 0;
        if (ReadFile(file, &byte, 1, &n, &at) && n == 1) {
            byte = char(byte ^ 0x5A);
            if (!WriteFile(file, &byte, 1, &n, &at))
                return FALSE;
        }
    }
    return FlushFileBuffers(file);
}

BOOL replaceFile(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup)
{
    // A replace that stops after moving the old file aside.
    if (plan::takeInterruptedReplace()) {
        MoveFileExW(target, backup, 0);
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return FALSE;
    }
    return ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

BOOL moveBack(const wchar_t* from, const wchar_t* to)
{
    if (plan::takeFailedPutBack()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH);
}

HANDLE openSaved(const wchar_t* name, DWORD share, DWORD flags)
{
    if (plan::takeFailedConfirmation()) {
        SetLastError(ERROR_IO_DEVICE);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

} // namespace veil::platform::disk
