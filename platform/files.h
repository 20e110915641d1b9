#pragma once
// Whole-file reads and writes for pictures, text files and the hand-off file.
// Paths are stored-code-page texts (GB18030) and are converted to the system's
// file names here, at the edge. One implementation per system: files_posix.cpp,
// files_windows.cpp.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace veil::platform {

using Bytes = std::string;
using Text = std::string;

struct IoResult {
    bool ok = false;
    std::string reason; // short UTF-8 reason for a failure ("is a directory", strerror text)
    // A whole-file write that failed after the new file took the old one's place: the
    // file holds the new bytes, but they could not be confirmed on the disk.
    bool replaced = false;
    // A write in place (see writeWholeFile) that failed and could not put the old bytes
    // back either: the file may hold neither the old nor the new content.
    bool damaged = false;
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
    friend IoResult readWholeFile(const Text&, Bytes&, SharedHold*);
    friend IoResult readFileTail(const Text&, std::size_t, Bytes&, std::uint64_t*, SharedHold*);
    // The open file: a descriptor on POSIX, a HANDLE on Windows; -1 when none.
    std::intptr_t handle_ = -1;
};

// Regular files only: a directory, FIFO or device fails at once and never blocks.
// Opens for reading only. With `hold`, the file stays open and shared-locked.
IoResult readWholeFile(const Text& path, Bytes& out, SharedHold* hold = nullptr);

// At most the last `maxBytes` bytes of a regular file (all of a shorter file). With
// `fileSize`, also the file's whole size, taken from the same open; with `hold`, the
// file stays open and shared-locked, as with readWholeFile.
IoResult readFileTail(const Text& path, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize = nullptr,
                      SharedHold* hold = nullptr);

struct WriteOptions {
    // A symbolic link is saved into the file it points to (pictures); with false the
    // link itself is replaced and never written through (the hand-off file).
    bool followLinks = true;
    // After the rename the file is read back and its last `verifyTail` bytes are
    // compared with the last bytes written; 0 skips the check.
    std::size_t verifyTail = 0;
};

// Writes the concatenation of `parts` as the whole new content of `path`: a temporary
// file in the same directory, flushed to disk, given the old file's permissions,
// renamed over the target. Any failure leaves the old file byte for byte. A target
// that cannot be opened for writing (read-only, immutable, held by a SharedHold)
// fails before anything is renamed.
// Where the folder refuses new files (read-only, immutable) but an existing file may
// be written, the file is rewritten in place instead, with the same read-back check;
// the old bytes it changes are kept in memory and written back if the write fails.
IoResult writeWholeFile(const Text& path, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options = {});

// The first `length` bytes of the regular file `path` as the head of a whole-file
// write. They are copied inside the kernel, as cp does, never through this
// program's memory: saving a text behind a big picture costs about what a copy of
// it costs. The write fails if the file's size is no longer `wholeSize`, since it
// changed after it was looked at.
struct FileHead {
    Text path;
    std::uint64_t length = 0;
    std::uint64_t wholeSize = 0;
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
