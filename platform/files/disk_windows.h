#pragma once
// The calls that put the bytes of a file being saved on the disk and that put it in
// its place: its writes, its flush, the replace, the move that puts the old file back
// after a replace stopped half-way, and the open that reads it back. The programs link
// disk_windows.cpp, which makes these calls as they are; the tests link a disk that can
// fail them on request instead (platform/tests/faulty_disk_windows.cpp). Each takes and
// returns what its system call does, the last error included. Copies kept for the user
// and every read go to the system directly.
#include <windows.h>

namespace veil::platform::disk {

// WriteFile at the file's position.
BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written);
// The flush that ends a write of new content.
BOOL flushFileBuffers(HANDLE file);
// ReplaceFileW, merge errors ignored.
BOOL replaceFile(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup);
// MoveFileExW through to the disk: the old file back under its name.
BOOL moveBack(const wchar_t* from, const wchar_t* to);
// The file just put in place, open for reading it back.
HANDLE openSaved(const wchar_t* name, DWORD share, DWORD flags);

} // namespace veil::platform::disk
