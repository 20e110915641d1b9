// Windows whole-file I/O on the wide (UTF-16) API. Every write goes to a temporary
// file beside the target and replaces it, so a failure at any step leaves the old
// file as it was. Only where the folder refuses new files is the file written in
// place, its old bytes kept in memory to be put back. Holding a file is done with
// share modes, which Windows enforces for every program.
#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/text.h"
#include "platform/wide_windows.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <random>
#include <vector>

namespace veil::platform {

namespace {

using shared::failure;
using shared::success;
using shared::tailOf;
using shared::writeChunk;

// The head of a file is copied through a buffer this big, so a big picture costs
// little memory.
constexpr std::size_t copyBuffer = std::size_t(1) << 20;
// A longer path gets the "\\?\" form, which is not limited to MAX_PATH characters;
// below it, with room left for the temporary file's name beside it, the plain form
// is kept, since it is what every other program shows.
constexpr std::size_t longPathFrom = MAX_PATH - 12 - 32;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A path may name a pipe whose server would otherwise act as this user.
constexpr DWORD openFlags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

std::string toUtf8(std::wstring_view wide)
{
    return bytesOf(CP_UTF8, wide);
}

// The system's own text for an error, in English where the system has it.
std::string systemMessage(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0)
        n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = n != 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "System error " + std::to_string(error);
    return toUtf8(message);
}

IoResult failureFromError(DWORD error)
{
    // Said the same way as where the advisory lock refuses on other systems.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return failure("In use by another program");
    return failure(systemMessage(error));
}

IoResult lastError()
{
    return failureFromError(GetLastError());
}

// The test seam takes errno values; a failing disk says it the way Windows does.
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

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE release()
    {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void reset(HANDLE h = INVALID_HANDLE_VALUE)
    {
        if (valid())
            CloseHandle(h_);
        h_ = h;
    }
    // Closes now and says whether the system took it.
    bool close()
    {
        const bool ok = !valid() || CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

std::wstring toWide(std::string_view utf8)
{
    return wideOf(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A path too long for the plain form as "\\?\C:\..." or "\\?\UNC\server\share\...":
// made absolute first, since that form takes the path as it is.
std::wstring longForm(const std::wstring& name)
{
    if (name.size() < longPathFrom || name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\"))
        return name;
    const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return name;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n)
        return name;
    full.resize(got);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.size() >= 2 && isSeparator(full[0]) && isSeparator(full[1]))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Stored-code-page path to the UTF-16 name the system uses. A path whose bytes do
// not decode is refused rather than guessed at: a guess could name another file.
IoResult nativeName(const Text& path, std::wstring& name)
{
    std::string utf8;
    if (auto r = shared::utf8Name(path, utf8); !r)
        return r;
    name = toWide(utf8);
    if (name.empty())
        return failure("Invalid file name");
    name = longForm(name);
    return success();
}

std::wstring directoryOf(const std::wstring& name)
{
    std::size_t slash = name.size();
    while (slash > 0 && !isSeparator(name[slash - 1]))
        --slash;
    if (slash == 0) {
        // "C:photo.jpg" is in the drive's current folder.
        if (name.size() >= 2 && name[1] == L':')
            return name.substr(0, 2);
        return L".";
    }
    std::wstring dir = name.substr(0, slash - 1);
    // A root keeps its separator: "C:" alone would be the drive's current folder.
    if (dir.empty() || dir.back() == L':' || (dir.size() >= 2 && isSeparator(dir.back())))
        return name.substr(0, slash);
    return dir;
}

std::wstring joinPath(const std::wstring& dir, const std::wstring& leaf)
{
    if (dir.empty() || isSeparator(dir.back()) || dir.back() == L':')
        return dir + leaf;
    return dir + L"\\" + leaf;
}

bool isDriveLetter(std::wstring_view s)
{
    return s.size() >= 2 && s[1] == L':' &&
           ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z')) &&
           (s.size() == 2 || isSeparator(s[2]));
}

// Whether the path names a device rather than a file on a disk: "\\.\pipe\x",
// "\\.\COM1", or a reserved name such as NUL or CON, which the system turns into
// such a path wherever it stands. These are refused before any open: opening a pipe
// already connects to its server.
bool isDevicePath(const std::wstring& name)
{
    std::wstring full;
    if (name.starts_with(L"\\\\?\\")) {
        full = name;
    } else {
        const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
        if (n == 0)
            return false; // the open gives the reason
        full.resize(n);
        const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
        if (got == 0 || got >= n)
            return false;
        full.resize(got);
    }
    const std::wstring_view view = full;
    if (view.starts_with(L"\\\\.\\"))
        return !isDriveLetter(view.substr(4));
    if (view.starts_with(L"\\\\?\\")) {
        const std::wstring_view rest = view.substr(4);
        return !isDriveLetter(rest) && !rest.starts_with(L"UNC\\") && !rest.starts_with(L"Volume{");
    }
    return false;
}

// Opens a regular file for reading. A folder or a device is refused by its name and
// attributes before any open; after the open, anything that is not a file on a disk
// is refused before a byte is read, since reading those may block.
IoResult openRegularForReading(const std::wstring& name, DWORD share, Handle& file)
{
    if (isDevicePath(name))
        return failure("Not a regular file");
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure("Is a directory");
    file.reset(CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | openFlags, nullptr));
    if (!file.valid())
        return lastError();
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return failure("Not a regular file");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return lastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return failure("Is a directory");
    return success();
}

IoResult fileSize(HANDLE file, std::uint64_t& size)
{
    LARGE_INTEGER n{};
    if (!GetFileSizeEx(file, &n))
        return lastError();
    size = std::uint64_t(n.QuadPart);
    return success();
}

// One read at `offset`, as pread does; `got` is 0 at the end of the file.
IoResult readAt(HANDLE file, char* data, std::size_t size, std::uint64_t offset, std::size_t& got)
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD n = 0;
    got = 0;
    if (!ReadFile(file, data, DWORD(std::min(size, writeChunk)), &n, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return success();
        return failureFromError(error);
    }
    got = n;
    return success();
}

// Exactly `size` bytes at `offset`; a file that ends before is one that changed.
IoResult readExactly(HANDLE file, char* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        std::size_t got = 0;
        if (auto r = readAt(file, data, size, offset, got); !r)
            return r;
        if (got == 0)
            return failure("The file changed while it was saved");
        data += got;
        size -= got;
        offset += got;
    }
    return success();
}

IoResult readFrom(HANDLE file, Bytes& out)
{
    try {
        std::uint64_t size = 0;
        if (auto r = fileSize(file, size); !r)
            return r;
        if (size > out.max_size())
            return failure("Not enough memory");
        out.resize(std::size_t(size));
        std::size_t have = 0;
        for (;;) {
            if (have == out.size()) {
                // The file may have grown since its size was taken; read until the end shows.
                char more[65536];
                std::size_t got = 0;
                if (auto r = readAt(file, more, sizeof more, have, got); !r) {
                    out.clear();
                    return r;
                }
                if (got == 0)
                    break;
                out.append(more, got);
                have += got;
                continue;
            }
            std::size_t got = 0;
            if (auto r = readAt(file, out.data() + have, out.size() - have, have, got); !r) {
                out.clear();
                return r;
            }
            if (got == 0) {
                out.resize(have);
                break;
            }
            have += got;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return failure("Not enough memory");
    } catch (const std::length_error&) {
        out.clear();
        return failure("Not enough memory");
    }
    return success();
}

IoResult readTailFrom(HANDLE file, std::size_t maxBytes, Bytes& out, std::uint64_t* wholeSize = nullptr)
{
    std::uint64_t size = 0;
    if (auto r = fileSize(file, size); !r)
        return r;
    if (wholeSize)
        *wholeSize = size;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(size, maxBytes));
    const std::uint64_t start = size - want;
    try {
        out.resize(want);
    } catch (const std::exception&) {
        out.clear();
        return failure("Not enough memory");
    }
    std::size_t have = 0;
    while (have < want) {
        std::size_t got = 0;
        if (auto r = readAt(file, out.data() + have, want - have, start + have, got); !r) {
            out.clear();
            return r;
        }
        if (got == 0)
            break; // shrank meanwhile
        have += got;
    }
    out.resize(have);
    return success();
}

IoResult writeRaw(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        DWORD n = 0;
        if (!WriteFile(file, data.data(), DWORD(std::min(data.size(), writeChunk)), &n, nullptr))
            return lastError();
        if (n == 0)
            return failureFromError(ERROR_WRITE_FAULT);
        data.remove_prefix(n);
    }
    return success();
}

// Writes at the file's current position, one piece at a time.
IoResult writeAll(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        const std::string_view piece = data.substr(0, std::min(data.size(), writeChunk));
        if (const int fault = shared::takeWriteFault(); fault != 0)
            return failureFromError(errorFromErrno(fault));
        if (auto r = writeRaw(file, piece); !r)
            return r;
        data.remove_prefix(piece.size());
    }
    return success();
}

IoResult writeAt(HANDLE file, std::string_view data, std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN))
        return lastError();
    return writeRaw(file, data);
}

// Copies the first `length` bytes of `from` to the current position of `to` through
// a small buffer. The seam counts pieces as big as writeAll's, so a fault lands at
// the same place whichever way the bytes go.
IoResult copyHead(HANDLE from, HANDLE to, std::uint64_t length)
{
    std::vector<char> buffer;
    try {
        buffer.resize(std::size_t(std::min<std::uint64_t>(length, copyBuffer)));
    } catch (const std::exception&) {
        return failure("Not enough memory");
    }
    std::uint64_t offset = 0;
    while (offset < length) {
        const std::uint64_t pieceEnd = offset + std::min<std::uint64_t>(length - offset, writeChunk);
        if (const int fault = shared::takeWriteFault(); fault != 0)
            return failureFromError(errorFromErrno(fault));
        while (offset < pieceEnd) {
            const std::size_t chunk = std::size_t(std::min<std::uint64_t>(pieceEnd - offset, buffer.size()));
            if (auto r = readExactly(from, buffer.data(), chunk, offset); !r)
                return r;
            if (auto r = writeRaw(to, std::string_view(buffer.data(), chunk)); !r)
                return r;
            offset += chunk;
        }
    }
    return success();
}

// The file's identity: a volume and the file's number on it.
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileId&) const = default;
};

bool idOf(HANDLE file, FileId& id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// An open that reads nothing: attributes and identity only. It conflicts with no
// share mode, and opens folders too.
HANDLE openForIdentity(const std::wstring& name, bool followLinks = true)
{
    return CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | openFlags, nullptr);
}

// The file a path finally names when the path itself is a symbolic link: the system
// goes through links and junctions in the folders on its own, so only a link at the
// end needs its target found (a replace would put a file in the link's place).
IoResult resolveLinks(std::wstring& name)
{
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // The write itself gives the reason.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? success()
                                                                              : failureFromError(error);
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return success();
    // A link whose target is missing fails here rather than being written over as if
    // it were no link.
    Handle file(openForIdentity(name));
    if (!file.valid())
        return lastError();
    // Room for the longest path there is, so one call does.
    std::wstring final(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(), DWORD(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0)
        return lastError();
    if (n >= final.size())
        return failureFromError(ERROR_FILENAME_EXCED_RANGE);
    final.resize(n);
    name = final;
    return success();
}

std::wstring randomLeaf(std::random_device& random)
{
    wchar_t leaf[40];
    std::swprintf(leaf, 40, L".veil-%08x%08x.tmp", unsigned(random()), unsigned(random()));
    return leaf;
}

// `error` gets the system's error of a failure, for the caller to tell a refusing folder.
IoResult createTemporary(const std::wstring& dir, Handle& file, std::wstring& tempName, DWORD& error)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = joinPath(dir, randomLeaf(random));
        file.reset(CreateFileW(tempName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid())
            return success();
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return failureFromError(error);
    }
    return failureFromError(ERROR_FILE_EXISTS);
}

struct HeadSource {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t length = 0;
};

// Writes the head and the parts from the file's current position on; `end` gets the
// position after the last byte.
IoResult writeContent(HANDLE file, const HeadSource* head, std::initializer_list<std::string_view> parts,
                      std::uint64_t& end)
{
    if (head) {
        if (auto r = copyHead(head->file, file, head->length); !r)
            return r;
    }
    for (auto part : parts) {
        if (auto r = writeAll(file, part); !r)
            return r;
    }
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT))
        return lastError();
    end = std::uint64_t(at.QuadPart);
    if (shared::takeCorruptWrite() && end > 0) {
        char last = 0;
        std::size_t got = 0;
        if (readAt(file, &last, 1, end - 1, got) && got == 1) {
            last = char(last ^ 0x5A);
            if (auto r = writeAt(file, std::string_view(&last, 1), end - 1); !r)
                return r;
        }
    }
    return success();
}

// Flushes the file and compares its last bytes with what was meant to be there.
IoResult flushAndCheck(HANDLE file, const std::string& expectedTail)
{
    if (!FlushFileBuffers(file))
        return lastError();
    if (!expectedTail.empty()) {
        Bytes back;
        if (auto r = readTailFrom(file, expectedTail.size(), back); !r)
            return r;
        if (back != expectedTail)
            return failure("The data read back differs from what was written");
    }
    return success();
}

bool truncateAt(HANDLE file, std::uint64_t size)
{
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(size);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The fallback for a folder that refuses new files while the file itself may be
// written: the new content goes into the file itself, through the handle that holds
// it exclusively. Nothing is renamed, so a failure cannot be undone by the file
// system; the old bytes past what stays the same are kept in memory and written back.
// A head read from the target itself is already in place and is not rewritten.
IoResult writeInPlace(HANDLE file, const HeadSource* head, bool headIsTarget,
                      std::initializer_list<std::string_view> parts, const std::string& expectedTail)
{
    std::uint64_t size = 0;
    if (auto r = fileSize(file, size); !r)
        return r;
    const std::uint64_t keep = headIsTarget ? head->length : 0;
    const HeadSource* copied = headIsTarget ? nullptr : head;
    if (keep > size)
        return failure("The file changed while it was saved");

    Bytes oldBytes;
    try {
        oldBytes.resize(std::size_t(size - keep));
    } catch (const std::exception&) {
        return failure("Not enough memory to keep the old file while it is rewritten");
    }
    if (auto r = readExactly(file, oldBytes.data(), oldBytes.size(), keep); !r)
        return r;

    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(keep);
    std::uint64_t end = 0;
    IoResult written = SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? success() : lastError();
    if (written)
        written = writeContent(file, copied, parts, end);
    if (written && !truncateAt(file, end))
        written = lastError();
    if (written)
        written = flushAndCheck(file, expectedTail);
    if (written)
        return written;

    // Put the old bytes back; only when that fails too is the file neither old nor new.
    const bool restored = writeAt(file, oldBytes, keep) && truncateAt(file, size) && FlushFileBuffers(file);
    if (!restored) {
        written.damaged = true;
        written.reason += "; the old content could not be put back";
    }
    return written;
}

// Puts the finished temporary file in the target's place. The old file goes to a
// backup name beside it first and is removed after: without one, a replace that
// fails half-way may have removed the old file already and left the new one under
// its temporary name. Any failure puts the old file back under its own name.
IoResult replaceWith(const std::wstring& target, const std::wstring& tempName)
{
    std::random_device random;
    std::wstring backup;
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup = joinPath(directoryOf(target), randomLeaf(random));
        if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    if (ReplaceFileW(target.c_str(), tempName.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        DeleteFileW(backup.c_str());
        return success();
    }
    IoResult failed = lastError();
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        failed.damaged = true;
        failed.reason +=
            "; the old file is kept as " + toUtf8(backup) + " and the new one as " + toUtf8(tempName);
    }
    return failed;
}

IoResult writeWhole(const Text& path, const FileHead* head, std::initializer_list<std::string_view> parts,
                    const WriteOptions& options)
{
    std::wstring target;
    if (auto r = nativeName(path, target); !r)
        return r;
    std::wstring headName;
    if (head) {
        if (auto r = nativeName(head->path, headName); !r)
            return r;
    }
    if (isDevicePath(target))
        return failure("Not a regular file");
    if (options.followLinks) {
        if (auto r = resolveLinks(target); !r)
            return r;
    }

    // The old file must be writable and open nowhere else before anything is written:
    // the open with no sharing changes nothing (no truncation) and stays until just
    // before the replace, which itself fails while anyone else holds the file.
    Handle lock;
    bool replacing = false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure("Is a directory");
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !options.followLinks;
        // The replace would take a read-only file's place all the same.
        if ((attributes & FILE_ATTRIBUTE_READONLY) && !link)
            return failureFromError(ERROR_ACCESS_DENIED);
        if (!link) {
            // A symbolic link here (followLinks off) is replaced itself, never opened.
            replacing = true;
            lock.reset(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | openFlags, nullptr));
            if (!lock.valid())
                return lastError();
            if (GetFileType(lock.get()) != FILE_TYPE_DISK)
                return failure("Not a regular file");
        }
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        return failureFromError(error);
    }

    // The head comes from the target itself through the held handle (no other open
    // of it could be made now), else from a file opened for reading.
    Handle source;
    HeadSource from;
    bool headIsTarget = false;
    if (head) {
        if (replacing) {
            Handle probe(openForIdentity(headName));
            FileId headId, targetId;
            headIsTarget = probe.valid() && idOf(probe.get(), headId) && idOf(lock.get(), targetId) &&
                           headId == targetId;
        }
        if (headIsTarget) {
            from.file = lock.get();
        } else {
            if (auto r = openRegularForReading(headName, shareAll, source); !r)
                return r;
            from.file = source.get();
        }
        std::uint64_t size = 0;
        if (auto r = fileSize(from.file, size); !r)
            return r;
        if (size != head->wholeSize || head->length > head->wholeSize)
            return failure("The file changed since it was read");
        from.length = head->length;
    }
    const HeadSource* headSource = head ? &from : nullptr;

    std::size_t total = 0;
    for (auto part : parts)
        total += part.size();
    // Only the parts are checked: the head is the old file's own bytes.
    const std::string expectedTail = tailOf(parts, std::min(options.verifyTail, total));

    Handle temp;
    std::wstring tempName;
    DWORD error = 0;
    if (auto r = createTemporary(directoryOf(target), temp, tempName, error); !r) {
        // The folder refuses a new file but the file itself may be written.
        if (replacing && error == ERROR_ACCESS_DENIED)
            return writeInPlace(lock.get(), headSource, headIsTarget, parts, expectedTail);
        return r;
    }
    std::uint64_t end = 0;
    IoResult filled = writeContent(temp.get(), headSource, parts, end);
    if (filled)
        filled = flushAndCheck(temp.get(), expectedTail);
    if (!temp.close() && filled)
        filled = lastError();
    source.reset();
    // Closed only now: the replace needs the file to itself, and a program that opens
    // it meanwhile makes the replace fail, which leaves both files as they are.
    lock.reset();
    if (filled) {
        if (replacing) {
            // The replace keeps the old file's permissions and, on Windows, its
            // attributes; they are given to the new file first all the same, so that
            // a hidden picture stays hidden wherever the replace does less.
            constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
            const DWORD given = attributes & kept;
            if (!SetFileAttributesW(tempName.c_str(), given ? given : FILE_ATTRIBUTE_NORMAL))
                filled = lastError();
            else
                filled = replaceWith(target, tempName);
            if (filled.damaged)
                return filled; // the temporary file is all that is left of the new bytes
        } else if (!MoveFileExW(tempName.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            filled = lastError();
        }
    }
    if (!filled) {
        DeleteFileW(tempName.c_str());
        return filled;
    }

    // From here on the file holds the new bytes: a failure says so, never that nothing
    // was written.
    const auto unconfirmed = [](IoResult r) {
        r.replaced = true;
        return r;
    };
    if (shared::takeFailedConfirmation())
        return unconfirmed(failureFromError(ERROR_IO_DEVICE));
    if (!expectedTail.empty()) {
        Handle back(CreateFileW(target.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | openFlags, nullptr));
        if (!back.valid())
            return unconfirmed(failure("Cannot read the saved file back: " + systemMessage(GetLastError())));
        Bytes tail;
        if (auto r = readTailFrom(back.get(), expectedTail.size(), tail); !r)
            return unconfirmed(failure("Cannot read the saved file back: " + r.reason));
        if (tail != expectedTail)
            return unconfirmed(failure("The saved file reads back differently"));
    }
    return success();
}

} // namespace

void SharedHold::release()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

namespace {

// A plain read lets anyone else read, write or rename the file meanwhile; a held
// file is shared for reading only, so that no program can write or replace it while
// it is held, and the hold itself fails while a program has it open for writing.
DWORD readShare(const SharedHold* hold)
{
    return hold ? FILE_SHARE_READ : shareAll;
}

void keep(SharedHold* hold, Handle& file, std::intptr_t& slot)
{
    hold->release();
    slot = reinterpret_cast<std::intptr_t>(file.release());
}

} // namespace

IoResult readWholeFile(const Text& path, Bytes& out, SharedHold* hold)
{
    out.clear();
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Handle file;
    if (auto r = openRegularForReading(name, readShare(hold), file); !r)
        return r;
    if (auto r = readFrom(file.get(), out); !r)
        return r;
    if (hold)
        keep(hold, file, hold->handle_);
    return success();
}

IoResult readFileTail(const Text& path, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize,
                      SharedHold* hold)
{
    out.clear();
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Handle file;
    if (auto r = openRegularForReading(name, readShare(hold), file); !r)
        return r;
    if (auto r = readTailFrom(file.get(), maxBytes, out, fileSize); !r)
        return r;
    if (hold)
        keep(hold, file, hold->handle_);
    return success();
}

IoResult writeWholeFile(const Text& path, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    return writeWhole(path, nullptr, parts, options);
}

IoResult writeWholeFile(const Text& path, const FileHead& head, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    return writeWhole(path, &head, parts, options);
}

namespace {

bool isSeparatorByte(char c)
{
    return c == '\\' || c == '/';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The first separator at or after `from`, a character start. Only character starts
// are looked at: a backslash byte may be the second byte of a pair.
std::size_t findSeparator(std::string_view path, std::size_t from)
{
    for (std::size_t i = from; i < path.size(); i += text::charLength(path, i))
        if (isSeparatorByte(path[i]))
            return i;
    return std::string_view::npos;
}

// "C:\" or "C:" at `at`: its length, else 0.
std::size_t driveLength(std::string_view path, std::size_t at)
{
    if (path.size() < at + 2 || !isAsciiLetter(path[at]) || path[at + 1] != ':')
        return 0;
    return path.size() > at + 2 && isSeparatorByte(path[at + 2]) ? 3 : 2;
}

// How many bytes of `path` are its root, which a folder never loses: "C:\", "C:",
// "\", "\\server\share\", or a long form such as "\\?\C:\" or "\\?\UNC\server\share\";
// 0 for a relative path.
std::size_t rootLength(std::string_view path)
{
    if (const std::size_t drive = driveLength(path, 0))
        return drive;
    if (path.empty() || !isSeparatorByte(path[0]))
        return 0;
    if (path.size() < 2 || !isSeparatorByte(path[1]))
        return 1;
    std::size_t at = 2;
    int names = 2; // the server and the share
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && isSeparatorByte(path[3])) {
        if (const std::size_t drive = driveLength(path, 4))
            return 4 + drive;
        const bool unc = path.size() >= 8 && (path[4] == 'U' || path[4] == 'u') &&
                         (path[5] == 'N' || path[5] == 'n') && (path[6] == 'C' || path[6] == 'c') &&
                         isSeparatorByte(path[7]);
        at = unc ? 8 : 4;
        names = unc ? 2 : 1; // a volume, "Volume{...}\"
    }
    for (; names > 0; --names) {
        const std::size_t separator = findSeparator(path, at);
        if (separator == std::string_view::npos)
            return path.size();
        at = separator + 1;
    }
    return at;
}

Text percentEncoded(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    Text out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = isAsciiLetter(c) || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace

Text joinPath(const Text& directory, std::string_view name)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < directory.size(); i += text::charLength(directory, i))
        last = i;
    if (last != std::string_view::npos && isSeparatorByte(directory[last]))
        return directory + Text(name);
    return directory + "\\" + Text(name);
}

Text folderOf(std::string_view path)
{
    const std::size_t root = rootLength(path);
    std::size_t last = std::string_view::npos;
    for (std::size_t at = findSeparator(path, root); at != std::string_view::npos;
         at = findSeparator(path, at + 1))
        last = at;
    if (last == std::string_view::npos)
        return Text(path.substr(0, root));
    return Text(path.substr(0, last));
}

Text fileAddress(std::string_view path)
{
    // Once in UTF-8 a backslash byte is always a backslash: the separators turn into
    // the address's slashes.
    std::string utf8 = text::toUtf8(path);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    // A long form names the file its plain form names, which is what browsers know.
    if (utf8.starts_with("//?/") || utf8.starts_with("//./")) {
        utf8.erase(0, 4);
        if (utf8.size() >= 4 && (utf8[0] == 'U' || utf8[0] == 'u') && (utf8[1] == 'N' || utf8[1] == 'n') &&
            (utf8[2] == 'C' || utf8[2] == 'c') && utf8[3] == '/')
            utf8.replace(0, 4, "//");
    }
    std::string_view rest = utf8;
    // A share's server is the address's host: file://server/share/...
    if (rest.starts_with("//"))
        return "file://" + percentEncoded(rest.substr(2));
    // The drive's colon stays as it is: file:///C:/...
    if (driveLength(rest, 0) != 0)
        return "file:///" + Text(rest.substr(0, 2)) + percentEncoded(rest.substr(2));
    return (rest.starts_with('/') ? "file://" : "file:///") + percentEncoded(rest);
}

Text executableName(std::string_view name)
{
    return Text(name) + ".exe";
}

bool pathExists(const Text& path)
{
    std::wstring name;
    if (!nativeName(path, name))
        return false;
    // The attributes of a link itself: a dangling link is still something by that name.
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool sameFile(const Text& a, const Text& b)
{
    std::wstring nameA, nameB;
    if (!nativeName(a, nameA) || !nativeName(b, nameB))
        return false;
    Handle fileA(openForIdentity(nameA));
    Handle fileB(openForIdentity(nameB));
    FileId idA, idB;
    return fileA.valid() && fileB.valid() && idOf(fileA.get(), idA) && idOf(fileB.get(), idB) && idA == idB;
}

IoResult removeFile(const Text& path)
{
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    // A read-only file stays: the attribute says the user wants it kept.
    if (!DeleteFileW(name.c_str()))
        return lastError();
    return success();
}

namespace {

// A wide name in stored bytes. Every character has a stored form in GB18030; where
// the system lacks that code page, a folder's short (8.3) name still names it, and
// failing that the UTF-8 bytes are given, which then fail to name a file rather than
// name another one.
Text storedName(const std::wstring& name, bool shortNameAllowed)
{
    const std::string utf8 = toUtf8(name);
    if (auto stored = text::fromUtf8(utf8))
        return *stored;
    if (shortNameAllowed) {
        const DWORD n = GetShortPathNameW(name.c_str(), nullptr, 0);
        if (n != 0) {
            std::wstring shortName(n, L'\0');
            const DWORD got = GetShortPathNameW(name.c_str(), shortName.data(), n);
            if (got != 0 && got < n) {
                shortName.resize(got);
                if (auto stored = text::fromUtf8(toUtf8(shortName)))
                    return *stored;
            }
        }
    }
    return utf8;
}

} // namespace

Text programDirectory()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::size_t slash = buffer.size();
    while (slash > 0 && !isSeparator(buffer[slash - 1]))
        --slash;
    // "C:\veil.exe" gives "C:", so that appending "\name" still names a file in the root.
    const std::wstring dir = slash == 0 ? std::wstring(L".") : buffer.substr(0, slash - 1);
    return storedName(dir, true);
}

bool directoryWritable(const Text& directory)
{
    std::wstring name;
    if (!nativeName(directory, name))
        return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // A folder's read-only attribute says nothing about new files, and its permissions
    // are too involved to judge from outside: a file is made there and goes again.
    std::random_device random;
    for (int attempt = 0; attempt < 10; ++attempt) {
        Handle probe(CreateFileW(
            joinPath(name, randomLeaf(random)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (probe.valid())
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

Text userStateDirectory()
{
    // %LOCALAPPDATA% as the session sets it (and as a test points it elsewhere), else
    // the known folder it names.
    std::wstring base(MAX_PATH, L'\0');
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), DWORD(base.size()));
    if (length >= base.size()) {
        base.resize(length);
        length = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), DWORD(base.size()));
    }
    base.resize(length < base.size() ? length : 0);
    if (base.empty()) {
        wchar_t* known = nullptr;
        if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &known)) || !known) {
            CoTaskMemFree(known);
            return {};
        }
        base = known;
        CoTaskMemFree(known);
    }
    const std::wstring folder = joinPath(base, L"veil");
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return {};
    // A real folder, not a link planted to send the files elsewhere.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    auto stored = text::fromUtf8(toUtf8(folder));
    return stored ? *stored : Text();
}

bool startProgram(const Text& path)
{
    std::wstring name;
    if (!nativeName(path, name))
        return false;
    // The path alone, quoted so that a folder with spaces names the same file, and no
    // arguments; the application name makes the system take the file as it is.
    std::wstring commandLine = L"\"" + name + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(name.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // The user must not be able to start it again before its window takes input. A
    // console program, or one that ends first, makes this return at once.
    WaitForInputIdle(process.hProcess, 1000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Windows tells a starter itself when the started program is ready for input
// (WaitForInputIdle in startProgram): there is nothing to announce.
void announceReady() {}

} // namespace veil::platform
