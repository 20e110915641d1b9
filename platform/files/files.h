#pragma once
// Whole-file reads and writes for pictures, text files and the hand-off file.
// Paths are stored-code-page texts (GB18030) and are converted to the system's
// file names here, at the edge. One implementation per system: files_posix.cpp,
// files_windows.cpp.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace veil::platform {

using Bytes = std::string;
using Text = std::string;

// One state of one file: which file it is and when it was last written. Another
// file under the same name, or any write to it since, gives another stamp.
struct FileStamp {
    std::uint64_t device = 0; // st_dev; on Windows the volume's serial number
    std::uint64_t file = 0;   // st_ino; on Windows the file's index on the volume
    std::uint64_t size = 0;
    // The last write: nanoseconds since 1970 on POSIX, 100 ns ticks since 1601 on
    // Windows. Only ever compared.
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

struct IoResult {
    bool ok = false;
    std::string reason; // short UTF-8 reason for a failure ("is a directory", strerror text)
    // A whole-file write that failed after the new file took the old one's place: the
    // file holds the new bytes, but they could not be confirmed on the disk.
    bool replaced = false;
    // A write that failed and could not put the old file back either: the file may
    // hold neither the old nor the new content. `keptAs` says where the picture's
    // bytes are, when anywhere.
    bool damaged = false;
    // A write from a FileHead whose file is no longer the one the caller looked at
    // (another file took its name, or it was written since): nothing was written.
    bool changed = false;
    // With `damaged`: a file that holds the old content (or, on Windows, where a
    // replace left only the new content under another name, that one), for the user
    // to recover it from; empty when none could be kept.
    Text keptAs = {};
    // After a successful whole-file write: the stamp of the file as written, to be
    // given as the next FileHead's `expected`.
    FileStamp stamp = {};
    explicit operator bool() const { return ok; }
};

// A read-only open that keeps a shared advisory lock until it is destroyed, so that
// a whole-file write of the same file (exclusive) fails meanwhile, as on a desktop
// where a file held open by a program cannot be replaced.
class SharedHold {
  public:
    SharedHold() = default;
    SharedHold(SharedHold&&) noexcept;
    SharedHold& operator=(SharedHold&&) noexcept;
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;
    ~SharedHold();
    void release();

  private:
    friend IoResult readWholeFile(const Text&, Bytes&, SharedHold*, FileStamp*);
    friend IoResult readFileTail(const Text&, std::size_t, Bytes&, std::uint64_t*, SharedHold*, FileStamp*);
    // The open file: a descriptor on POSIX, a HANDLE on Windows; -1 when none.
    std::intptr_t handle_ = -1;
};

// Regular files only: a directory, FIFO or device fails at once and never blocks.
// Opens for reading only. With `hold`, the file stays open and shared-locked. With
// `stamp`, the file's stamp from the same open, taken before its bytes are read.
IoResult readWholeFile(const Text& path, Bytes& out, SharedHold* hold = nullptr, FileStamp* stamp = nullptr);

// At most the last `maxBytes` bytes of a regular file (all of a shorter file). With
// `fileSize`, also the file's whole size, taken from the same open; with `hold`, the
// file stays open and shared-locked, as with readWholeFile; with `stamp`, its stamp.
IoResult readFileTail(const Text& path, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize = nullptr,
                      SharedHold* hold = nullptr, FileStamp* stamp = nullptr);

// The stamp of the regular file `path` (through symbolic links).
IoResult readFileStamp(const Text& path, FileStamp& stamp);

// A regular file open for reading at any offset, for taking a few parts of a big file
// (its headers, its end) without reading the rest. No lock: see SharedHold for that.
class FileReader {
  public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();
    // Regular files only, as readWholeFile. The size is taken once, here.
    IoResult open(const Text& path);
    std::uint64_t size() const { return size_; }
    // Up to `length` bytes at `offset` into `out`; fewer only where the file ends.
    IoResult readAt(std::uint64_t offset, std::size_t length, Bytes& out) const;

  private:
    std::intptr_t handle_ = -1; // a descriptor on POSIX, a HANDLE on Windows
    std::uint64_t size_ = 0;
};

struct WriteOptions {
    // A symbolic link is saved into the file it points to (pictures); with false the
    // link itself is replaced and never written through (the hand-off file).
    bool followLinks = true;
    // After the rename the file is read back: its size is compared with what was
    // written, and its last `verifyTail` bytes with the last bytes written; 0 skips
    // the comparison of bytes.
    std::size_t verifyTail = 0;
};

// Writes the concatenation of `parts` as the whole new content of `path`: a temporary
// file in the same directory, flushed to disk, given the old file's owner, group,
// permissions and extended attributes (access lists among them), renamed over the
// target. Any failure leaves the old file byte for byte. A target that cannot be
// opened for writing (read-only, immutable, held by a SharedHold) fails before
// anything is renamed.
// An existing file is rewritten in place instead, with the same read-back checks,
// where the folder refuses new files (read-only, immutable) and, with followLinks,
// where a new file could not stand in for it: the file has other names (hard links),
// or the temporary file cannot be given its owner, group, permissions or attributes.
// (Without followLinks the name is replaced, whatever file it named.) The old bytes
// it changes are kept in memory and written back if the write fails; when that fails
// too, they are written to a file beside it, else in userStateDirectory(), named in
// the result's `keptAs`.
IoResult writeWholeFile(const Text& path, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options = {});

// The first `length` bytes of the regular file `path` as the head of a whole-file
// write. They are copied inside the kernel, as cp does, never through this
// program's memory: saving a text behind a big picture costs about what a copy of
// it costs. The write fails with `changed`, writing nothing, if the file is no longer
// the one that was looked at: its size is not `wholeSize`, its stamp is not
// `expected` (when given), or it is written to while it is copied.
struct FileHead {
    Text path;
    std::uint64_t length = 0;
    std::uint64_t wholeSize = 0;
    std::optional<FileStamp> expected = std::nullopt;
};

// writeWholeFile with `head` in front of `parts`; the same guarantees. `head.path`
// may be `path` itself (a save in place).
IoResult writeWholeFile(const Text& path, const FileHead& head, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options = {});

// The system's rules for paths, on stored-code-page texts. Separators are found by
// walking the text a character at a time, since on Windows a backslash byte can be
// the second byte of a two-byte character.

// `name` inside `directory`, the system's separator ("/", on Windows "\") between
// them unless `directory` already ends in one (a root). A Windows drive alone ("C:",
// as programDirectory gives for a program in the root) stands for its root.
Text joinPath(const Text& directory, std::string_view name);
// The folder holding `path`, without the separator after it, except that a root keeps
// its own ("/", "C:\", "\\server\share\"); empty for a bare name. Windows takes "\"
// and "/" alike, and gives "C:" for "C:photo.jpg", which lies in the drive's current
// folder.
Text folderOf(std::string_view path);
// The file:// address of an absolute path, for a browser: its characters as UTF-8,
// percent-encoded ("file:///opt/my%20veil/g.html", "file:///C:/Program%20Files/g.html",
// "file://server/share/g.html").
Text fileAddress(std::string_view path);
// The file name of the program called `name`: "veilpic", on Windows "veilpic.exe".
Text executableName(std::string_view name);

bool pathExists(const Text& path); // a file or a directory
// Whether both paths name the same existing file (through links, other spellings).
bool sameFile(const Text& a, const Text& b);
IoResult removeFile(const Text& path);

// The directory holding the running executable, without a trailing separator.
Text programDirectory();
// Whether this process may create files in `directory`.
bool directoryWritable(const Text& directory);
// Whether `directory` is this user's own and no one else may add or replace files in
// it: on POSIX owned by this user and writable by neither its group nor others; on
// Windows owned by this user's account, its access list letting no account but this
// user, the system and the administrators add, delete or replace anything.
bool directoryPrivate(const Text& directory);
// A small file one of this user's programs left for another: read only if it is a
// regular file (never through a link, never a device) owned by this user and at most
// `maxBytes` long; a longer one is refused, not cut.
IoResult readOwnSmallFile(const Text& path, std::size_t maxBytes, Bytes& out);
// Whether `path` stays on this computer. On Windows a path that names another
// computer (\\host\share\..., //host/share/..., \\?\UNC\...) is refused, since
// opening it connects to that host with the user's credentials, and so is a device
// (\\.\..., the \\?\ forms but a drive's, names such as CON, NUL or COM1). On POSIX
// every path does.
bool namesLocalFile(const Text& path);
// A folder of this user's own for small files one program leaves for another:
// "veil" in $XDG_RUNTIME_DIR, else in $XDG_CACHE_HOME or ~/.cache; on Windows in
// %LOCALAPPDATA%. Made (private to the user) when missing. Empty when there is none.
Text userStateDirectory();
// Starts the program at `path` with no shell and no arguments; true when it started.
// Does not wait for it to end, but for up to 1000 ms for it to be ready for input:
// until it calls announceReady, exits or the time is up. A program that cannot be
// run fails at once.
bool startProgram(const Text& path);
// Called by a program once its first window is shown: tells the program that started it.
// Nothing on Windows, where the starter waits until the new program is idle instead.
void announceReady();

} // namespace veil::platform
