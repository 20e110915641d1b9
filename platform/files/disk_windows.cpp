// The disk as it is. This file defines exactly what the tests' faulty disk defines,
// so that a test program linking that one never pulls this one in.
#include "platform/files/disk_windows.h"

namespace veil::platform::disk {

BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written)
{
    return WriteFile(file, data, size, written, nullptr);
}

BOOL flushFileBuffers(HANDLE file)
{
    return FlushFileBuffers(file);
}

BOOL replaceFile(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup)
{
    return ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

BOOL moveBack(const wchar_t* from, const wchar_t* to)
{
    return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH);
}

HANDLE openSaved(const wchar_t* name, DWORD share, DWORD flags)
{
    return CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

} // namespace veil::platform::disk
