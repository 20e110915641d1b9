// Windows whole-file I/O on the wide (UTF-16) API. Every write goes to a temporary
// file beside the target and replaces it, so a failure at any step leaves the old
// file as it was. Only where the folder refuses new files, or the file has other
// names (hard links), is the file written in place, its old bytes kept in memory to
// be put back. Holding a file is done with
// share modes, which Windows enforces for every program.
#include "platform/files/disk_windows.h"
#include "platform/files/files.h"
#include "platform/files/files_shared.h"
#include "platform/files/local_path.h"
#include "platform/files/whole_write.h"
#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "platform/text/wide_windows.h"

#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <objbase.h>
#include <sddl.h>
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

// Up to `length` bytes at `offset`; fewer only where the file ends (it may have shrunk).
IoResult readRange(HANDLE file, std::uint64_t offset, std::size_t length, Bytes& out)
{
    try {
        out.resize(length);
    } catch (const std::exception&) {
        out.clear();
        return failure("Not enough memory");
    }
    std::size_t have = 0;
    while (have < length) {
        std::size_t got = 0;
        if (auto r = readAt(file, out.data() + have, length - have, offset + have, got); !r) {
            out.clear();
            return r;
        }
        if (got == 0)
            break;
        have += got;
    }
    out.resize(have);
    return success();
}

// The stamp of an open file.
IoResult stampOf(HANDLE file, FileStamp& stamp)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return lastError();
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return success();
}

IoResult readTailFrom(HANDLE file, std::size_t maxBytes, Bytes& out, std::uint64_t* wholeSize = nullptr)
{
    std::uint64_t size = 0;
    if (auto r = fileSize(file, size); !r)
        return r;
    if (wholeSize)
        *wholeSize = size;
    const auto want = std::size_t(std::min<std::uint64_t>(size, maxBytes));
    return readRange(file, size - want, want, out);
}

using shared::Into;

BOOL writeDirect(HANDLE file, const void* data, DWORD size, DWORD* written)
{
    return WriteFile(file, data, size, written, nullptr);
}

// Writes at the file's current position, one piece at a time.
IoResult writeAll(HANDLE file, std::string_view data, Into into)
{
    const auto write = into == Into::savedFile ? disk::writeFile : writeDirect;
    while (!data.empty()) {
        DWORD n = 0;
        if (!write(file, data.data(), DWORD(std::min(data.size(), writeChunk)), &n))
            return lastError();
        if (n == 0)
            return failureFromError(ERROR_WRITE_FAULT);
        data.remove_prefix(n);
    }
    return success();
}

// Copies the first `length` bytes of `from` to the current position of `to` through
// a small buffer.
IoResult copyHead(HANDLE from, HANDLE to, std::uint64_t length, Into into)
{
    std::vector<char> buffer;
    try {
        buffer.resize(std::size_t(std::min<std::uint64_t>(length, copyBuffer)));
    } catch (const std::exception&) {
        return failure("Not enough memory");
    }
    std::uint64_t offset = 0;
    while (offset < length) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(length - offset, buffer.size()));
        if (auto r = readExactly(from, buffer.data(), chunk, offset); !r)
            return r;
        if (auto r = writeAll(to, std::string_view(buffer.data(), chunk), into); !r)
            return r;
        offset += chunk;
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

// A wide name as the programs hold names: stored bytes, else its UTF-8 form.
Text storedFrom(const std::wstring& name)
{
    const std::string utf8 = toUtf8(name);
    auto stored = text::fromUtf8(utf8);
    return stored ? *stored : utf8;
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

// Puts the finished temporary file in the target's place. The old file goes to a
// backup name beside it first and is removed after: without one, a replace that
// fails half-way may have removed the old file already and left the new one under
// its temporary name. Any failure puts the old file back under its own name; where
// that fails, the result is damaged and names the file that holds the picture.
IoResult replaceWith(const std::wstring& target, const std::wstring& tempName)
{
    std::random_device random;
    std::wstring backup;
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup = joinPath(directoryOf(target), randomLeaf(random));
        if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    const bool replaced = disk::replaceFile(target.c_str(), tempName.c_str(), backup.c_str());
    const DWORD error = GetLastError();
    if (replaced) {
        DeleteFileW(backup.c_str());
        return success();
    }
    IoResult failed = failureFromError(error);
    const auto exists = [](const std::wstring& name) {
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    if (exists(target))
        return failed; // both files kept their names
    if (exists(backup)) {
        if (disk::moveBack(backup.c_str(), target.c_str()))
            return failed;
        failed.damaged = true;
        failed.keptAs = storedFrom(backup);
        failed.reason +=
            "; the old file is kept as " + toUtf8(backup) + " and the new one as " + toUtf8(tempName);
        return failed;
    }
    // Neither the old file nor its backup: the new one is all there is, and goes in
    // the old one's place.
    if (MoveFileExW(tempName.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        failed.replaced = true;
        return failed;
    }
    failed.damaged = true;
    failed.keptAs = storedFrom(tempName);
    failed.reason += "; the new file is kept as " + toUtf8(tempName);
    return failed;
}

// The stamp of the file a write left, read anew: the system may set its time when the
// writing handle is closed.
IoResult stampOfSaved(const std::wstring& target, FileStamp& stamp)
{
    Handle back(openForIdentity(target));
    if (!back.valid())
        return failure("Cannot read the saved file back: " + systemMessage(GetLastError()));
    return stampOf(back.get(), stamp);
}

// One whole-file write on Windows: the calls and state shared::writeWhole goes through.
class WindowsWrite {
  public:
    using Native = HANDLE;
    using File = Handle;
    using Head = shared::HeadSource<HANDLE>;

    WindowsWrite(const Text& path, const FileHead* head, const WriteOptions& options)
        : path_(path), fileHead_(head), followLinks_(options.followLinks)
    {
    }

    IoResult prepare()
    {
        if (auto r = nativeName(path_, target_); !r)
            return r;
        std::wstring headName;
        if (fileHead_) {
            if (auto r = nativeName(fileHead_->path, headName); !r)
                return r;
        }
        if (isDevicePath(target_))
            return failure("Not a regular file");
        if (followLinks_) {
            if (auto r = resolveLinks(target_); !r)
                return r;
        }
        if (auto r = holdTarget(); !r)
            return r;
        return fileHead_ ? openHead(headName) : success();
    }

    const Head* head() const { return fileHead_ ? &head_ : nullptr; }
    bool replacing() const { return replacing_; }
    // Written in place, the file keeps its other names (hard links), which a replace
    // would leave with the old content. A name that is not followed (the hand-off file)
    // is replaced whatever the file it names: its other names may be anyone's.
    bool keepsOtherNames() const { return replacing_ && followLinks_ && links_ > 1; }

    // Where the folder refuses a new file, the file itself may still be written.
    IoResult createTemporary(bool& refused)
    {
        DWORD error = 0;
        IoResult r = platform::createTemporary(directoryOf(target_), temp_, tempName_, error);
        refused = !r && error == ERROR_ACCESS_DENIED;
        return r;
    }
    HANDLE temporary() const { return temp_.get(); }

    // The replace gives the new file the old one's owner and access list itself.
    IoResult giveOwner(bool&) { return success(); }
    IoResult giveAttributes(bool&) { return success(); }

    IoResult closeTemporary() { return temp_.close() ? success() : lastError(); }
    void removeTemporary()
    {
        temp_.reset();
        DeleteFileW(tempName_.c_str());
    }

    // Closed only now: the replace needs the file to itself, and a program that opens
    // it meanwhile makes the replace fail, which leaves both files as they are.
    IoResult putInPlace()
    {
        source_.reset();
        lock_.reset();
        if (!replacing_) {
            return MoveFileExW(tempName_.c_str(), target_.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? success()
                       : lastError();
        }
        // The replace keeps the old file's permissions and, on Windows, its
        // attributes; they are given to the new file first all the same, so that a
        // hidden picture stays hidden wherever the replace does less.
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD given = attributes_ & kept;
        if (!SetFileAttributesW(tempName_.c_str(), given ? given : FILE_ATTRIBUTE_NORMAL))
            return lastError();
        return replaceWith(target_, tempName_);
    }

    IoResult confirm() { return success(); }
    IoResult openSaved(Handle& back) const
    {
        back.reset(disk::openSaved(target_.c_str(), shareAll, FILE_ATTRIBUTE_NORMAL | openFlags));
        return back.valid() ? success() : failure(systemMessage(GetLastError()));
    }

    // The old file itself, through the handle that holds it exclusively.
    IoResult openInPlace(HANDLE& file)
    {
        file = lock_.get();
        return success();
    }
    // The stamp of the file read anew: the system may set its time when the writing
    // handle is closed.
    IoResult finishInPlace(IoResult written)
    {
        source_.reset();
        lock_.reset();
        if (!written)
            return written;
        if (auto s = stampOfSaved(target_, written.stamp); !s) {
            s.replaced = true;
            return s;
        }
        return written;
    }

    // Beside the file, else in the user's own folder.
    std::vector<std::wstring> keptFolders() const
    {
        std::vector<std::wstring> folders{directoryOf(target_)};
        std::wstring own;
        if (const Text state = userStateDirectory(); !state.empty() && nativeName(state, own))
            folders.push_back(own);
        return folders;
    }
    std::wstring keptName(const std::wstring& folder, int attempt) const
    {
        std::size_t slash = target_.size();
        while (slash > 0 && !isSeparator(target_[slash - 1]))
            --slash;
        return joinPath(folder, shared::keptLeaf(target_.substr(slash), attempt));
    }
    bool createKept(const std::wstring& name, Handle& copy, bool& taken) const
    {
        copy.reset(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = GetLastError();
        taken = !copy.valid() && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
        return copy.valid();
    }
    Text storedName(const std::wstring& name) const { return storedFrom(name); }
    void remove(const std::wstring& name) const { DeleteFileW(name.c_str()); }

    // --- On open files
    IoResult writeAll(HANDLE file, std::string_view data, Into into) const
    {
        return platform::writeAll(file, data, into);
    }
    IoResult copyHead(HANDLE from, HANDLE to, std::uint64_t length, Into into) const
    {
        return platform::copyHead(from, to, length, into);
    }
    IoResult position(HANDLE file, std::uint64_t& at) const
    {
        LARGE_INTEGER now{};
        if (!SetFilePointerEx(file, LARGE_INTEGER{}, &now, FILE_CURRENT))
            return lastError();
        at = std::uint64_t(now.QuadPart);
        return success();
    }
    IoResult seek(HANDLE file, std::uint64_t at) const
    {
        LARGE_INTEGER to{};
        to.QuadPart = LONGLONG(at);
        return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? success() : lastError();
    }
    IoResult truncate(HANDLE file, std::uint64_t size) const
    {
        if (auto r = seek(file, size); !r)
            return r;
        return SetEndOfFile(file) ? success() : lastError();
    }
    IoResult flush(HANDLE file) const { return disk::flushFileBuffers(file) ? success() : lastError(); }
    IoResult flushDirect(HANDLE file) const { return FlushFileBuffers(file) ? success() : lastError(); }
    IoResult fileSize(HANDLE file, std::uint64_t& size) const { return platform::fileSize(file, size); }
    IoResult readTail(HANDLE file, std::size_t count, Bytes& out) const
    {
        return readTailFrom(file, count, out);
    }
    IoResult readExactly(HANDLE file, char* data, std::size_t size, std::uint64_t offset) const
    {
        return platform::readExactly(file, data, size, offset);
    }
    IoResult stampOf(HANDLE file, FileStamp& stamp) const { return platform::stampOf(file, stamp); }

  private:
    // The old file must be writable and open nowhere else before anything is written:
    // the open with no sharing changes nothing (no truncation) and stays until just
    // before the replace, which itself fails while anyone else holds the file.
    IoResult holdTarget()
    {
        attributes_ = GetFileAttributesW(target_.c_str());
        if (attributes_ == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? success() : failureFromError(error);
        }
        if (attributes_ & FILE_ATTRIBUTE_DIRECTORY)
            return failure("Is a directory");
        // A symbolic link here (followLinks off) is replaced itself, never opened.
        if ((attributes_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !followLinks_)
            return success();
        // The replace would take a read-only file's place all the same.
        if (attributes_ & FILE_ATTRIBUTE_READONLY)
            return failureFromError(ERROR_ACCESS_DENIED);
        replacing_ = true;
        lock_.reset(CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | openFlags, nullptr));
        if (!lock_.valid())
            return lastError();
        if (GetFileType(lock_.get()) != FILE_TYPE_DISK)
            return failure("Not a regular file");
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(lock_.get(), &info))
            return lastError();
        links_ = info.nNumberOfLinks;
        return success();
    }

    // The head comes from the target itself through the held handle (no other open
    // of it could be made now), else from a file opened for reading.
    IoResult openHead(const std::wstring& headName)
    {
        if (replacing_) {
            Handle probe(openForIdentity(headName));
            FileId headId, targetId;
            head_.isTarget = probe.valid() && idOf(probe.get(), headId) && idOf(lock_.get(), targetId) &&
                             headId == targetId;
        }
        if (head_.isTarget) {
            head_.file = lock_.get();
        } else {
            if (auto r = openRegularForReading(headName, shareAll, source_); !r)
                return r;
            head_.file = source_.get();
        }
        if (auto r = platform::stampOf(head_.file, head_.stamp); !r)
            return r;
        if (head_.stamp.size != fileHead_->wholeSize || fileHead_->length > fileHead_->wholeSize ||
            (fileHead_->expected && *fileHead_->expected != head_.stamp))
            return shared::changedSince();
        head_.length = fileHead_->length;
        return success();
    }

    const Text& path_;
    const FileHead* fileHead_;
    const bool followLinks_;
    std::wstring target_;
    DWORD attributes_ = INVALID_FILE_ATTRIBUTES;
    bool replacing_ = false;
    DWORD links_ = 1;
    Handle lock_;
    Handle source_;
    Head head_;
    Handle temp_;
    std::wstring tempName_;
};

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

IoResult readWholeFile(const Text& path, Bytes& out, SharedHold* hold, FileStamp* stamp)
{
    out.clear();
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Handle file;
    if (auto r = openRegularForReading(name, readShare(hold), file); !r)
        return r;
    FileStamp read;
    if (auto r = stampOf(file.get(), read); stamp && !r)
        return r;
    if (auto r = readFrom(file.get(), out); !r)
        return r;
    if (stamp)
        *stamp = read;
    if (hold)
        keep(hold, file, hold->handle_);
    return success();
}

IoResult readFileTail(const Text& path, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize,
                      SharedHold* hold, FileStamp* stamp)
{
    out.clear();
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Handle file;
    if (auto r = openRegularForReading(name, readShare(hold), file); !r)
        return r;
    FileStamp read;
    if (auto r = stampOf(file.get(), read); stamp && !r)
        return r;
    if (auto r = readTailFrom(file.get(), maxBytes, out, fileSize); !r)
        return r;
    if (stamp)
        *stamp = read;
    if (hold)
        keep(hold, file, hold->handle_);
    return success();
}

FileReader::~FileReader()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

IoResult FileReader::open(const Text& path)
{
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Handle file;
    if (auto r = openRegularForReading(name, shareAll, file); !r)
        return r;
    std::uint64_t size = 0;
    if (auto r = fileSize(file.get(), size); !r)
        return r;
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
    size_ = size;
    return success();
}

IoResult FileReader::readAt(std::uint64_t offset, std::size_t length, Bytes& out) const
{
    return readRange(reinterpret_cast<HANDLE>(handle_), offset, length, out);
}

IoResult readFileStamp(const Text& path, FileStamp& stamp)
{
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    if (isDevicePath(name))
        return failure("Not a regular file");
    Handle file(openForIdentity(name));
    if (!file.valid())
        return lastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return lastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return failure("Is a directory");
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return failure("Not a regular file");
    return stampOf(file.get(), stamp);
}

IoResult writeWholeFile(const Text& path, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    WindowsWrite write(path, nullptr, options);
    return shared::writeWhole(write, parts, options);
}

IoResult writeWholeFile(const Text& path, const FileHead& head, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    WindowsWrite write(path, &head, options);
    return shared::writeWhole(write, parts, options);
}

Text joinPath(const Text& directory, std::string_view name)
{
    return windows_paths::joinPath(directory, name);
}

Text folderOf(std::string_view path)
{
    return windows_paths::folderOf(path);
}

Text fileAddress(std::string_view path)
{
    return windows_paths::fileAddress(path);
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

namespace {

// This process's user account, from its token; empty when it cannot be told.
std::vector<BYTE> currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    std::vector<BYTE> copy(GetLengthSid(sid));
    if (!CopySid(DWORD(copy.size()), copy.data(), sid))
        return {};
    return copy;
}

// A security descriptor the system allocated for us.
struct SecurityDescriptor {
    SecurityDescriptor() = default;
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
    ~SecurityDescriptor()
    {
        if (p)
            LocalFree(p);
    }
    PSECURITY_DESCRIPTOR p = nullptr;
};

// Whether the open file's owner is `user`; with `dacl`, also its access list (null
// when it has none).
bool ownedBy(HANDLE file, const std::vector<BYTE>& user, SecurityDescriptor& descriptor, PACL* dacl = nullptr)
{
    PSID owner = nullptr;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | (dacl != nullptr ? DACL_SECURITY_INFORMATION : 0);
    if (user.empty() ||
        GetSecurityInfo(file, SE_FILE_OBJECT, what, &owner, nullptr, dacl, nullptr, &descriptor.p) != ERROR_SUCCESS)
        return false;
    return owner != nullptr && IsValidSid(owner) && EqualSid(owner, PSID(user.data()));
}

// Accounts whose right to change the folder takes nothing from the user: the user, the
// owner's own rights, the system, the administrators and the installer service.
bool mayChange(PSID sid, const std::vector<BYTE>& user)
{
    if (!IsValidSid(sid))
        return false;
    if (EqualSid(sid, PSID(user.data())) || IsWellKnownSid(sid, WinLocalSystemSid) ||
        IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid))
        return true;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return false;
    const bool installer =
        std::wstring_view(text) == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    LocalFree(text);
    return installer;
}

} // namespace

bool directoryPrivate(const Text& directory)
{
    std::wstring name;
    if (!nativeName(directory, name) || isDevicePath(name))
        return false;
    Handle folder(CreateFileW(name.c_str(), READ_CONTROL, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | openFlags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::vector<BYTE> user = currentUserSid();
    SecurityDescriptor descriptor;
    PACL dacl = nullptr;
    // No access list at all lets everyone do everything.
    if (!ownedBy(folder.get(), user, descriptor, &dacl) || dacl == nullptr)
        return false;
    // Adding, deleting or renaming a file inside, or taking the folder over.
    constexpr ACCESS_MASK change = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                   WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only for what is made inside says nothing of the folder itself.
        if (header->AceFlags & INHERIT_ONLY_ACE)
            continue;
        // Every kind of grant has its mask right after the header.
        const auto* grant = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
            if ((grant->Mask & change) && !mayChange(PSID(const_cast<DWORD*>(&grant->SidStart)), user))
                return false;
            break;
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
            // Conditional and object grants are not read through: one that may let
            // anyone change the folder counts against it.
            if (grant->Mask & change)
                return false;
            break;
        default:
            break; // a denial takes nothing from the user
        }
    }
    return true;
}

IoResult readOwnSmallFile(const Text& path, std::size_t maxBytes, Bytes& out)
{
    out.clear();
    std::wstring name;
    if (auto r = nativeName(path, name); !r)
        return r;
    if (isDevicePath(name))
        return failure("Not a regular file");
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return failure("Is a directory");
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return failure("Is a symbolic link");
    // The link itself is opened, never what it points to, should one have taken the
    // file's place since.
    Handle file(CreateFileW(name.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | openFlags, nullptr));
    if (!file.valid())
        return lastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return failure("Not a regular file");
    SecurityDescriptor descriptor;
    if (!ownedBy(file.get(), currentUserSid(), descriptor))
        return failure("Not this user's file");
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow > maxBytes)
        return failure("Too long");
    // One byte more than allowed tells a file that grew since.
    out.resize(maxBytes + 1);
    std::size_t have = 0;
    while (have < out.size()) {
        DWORD n = 0;
        if (!ReadFile(file.get(), out.data() + have, DWORD(out.size() - have), &n, nullptr)) {
            out.clear();
            return lastError();
        }
        if (n == 0)
            break;
        have += n;
    }
    if (have > maxBytes) {
        out.clear();
        return failure("Too long");
    }
    out.resize(have);
    return success();
}

bool namesLocalFile(const Text& path)
{
    std::string utf8;
    if (!shared::utf8Name(path, utf8))
        return path.empty(); // no name names nothing; one that does not decode, who knows what
    if (!windows::pathStaysLocal(utf8))
        return false;
    // What this system makes of it: a name it takes as a device, or a relative path in
    // a current folder on another computer.
    const std::wstring name = toWide(utf8);
    if (isDevicePath(name))
        return false;
    const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return true; // names nothing the system could open
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n)
        return true;
    full.resize(got);
    return windows::pathStaysLocal(toUtf8(full));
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
