// POSIX whole-file I/O. Every write goes to a temporary file beside the target and
// is renamed over it, so a failure at any step leaves the old file as it was. Only
// where the folder refuses new files is the file written in place, its old bytes
// kept in memory to be put back.
#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/text.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <system_error>
#include <vector>

extern char** environ;

namespace veil::platform {

namespace {

using shared::failure;
using shared::success;
using shared::tailOf;
using shared::writeChunk;

constexpr int maxLinkHops = 40;

IoResult failureFromErrno(int error)
{
    return failure(std::generic_category().message(error));
}

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Stored-code-page path to the file name the system uses. A path whose bytes do
// not decode is refused rather than guessed at: a guess could name another file.
IoResult nativeName(const Text& path, std::string& name)
{
    return shared::utf8Name(path, name);
}

std::string directoryOf(const std::string& name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

std::string joinPath(const std::string& dir, const std::string& leaf)
{
    return dir.ends_with('/') ? dir + leaf : dir + "/" + leaf;
}

// Opens a regular file for reading. The type is checked before the open (so that
// no device is ever opened) and again on the open file (in case it was swapped);
// O_NONBLOCK keeps even a FIFO that slipped in between from blocking.
IoResult openRegularForReading(const std::string& name, Fd& fd)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return failureFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return failureFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return failure("Not a regular file");
    fd.reset(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return failureFromErrno(errno);
    if (::fstat(fd.get(), &st) != 0)
        return failureFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return failureFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return failure("Not a regular file");
    return success();
}

IoResult readFrom(int fd, std::size_t sizeHint, Bytes& out)
{
    try {
        out.resize(sizeHint);
        std::size_t have = 0;
        for (;;) {
            if (have == out.size()) {
                // The file may have grown since fstat; read until the end shows.
                char more[65536];
                const ssize_t n = ::read(fd, more, sizeof more);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return failureFromErrno(errno);
                if (n == 0)
                    break;
                out.append(more, std::size_t(n));
                have += std::size_t(n);
                continue;
            }
            const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failureFromErrno(errno);
            if (n == 0) {
                out.resize(have);
                break;
            }
            have += std::size_t(n);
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

IoResult readTailFrom(int fd, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize = nullptr)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failureFromErrno(errno);
    const auto size = std::size_t(st.st_size);
    if (fileSize)
        *fileSize = std::uint64_t(st.st_size);
    const std::size_t want = std::min(size, maxBytes);
    const off_t start = off_t(size - want);
    try {
        out.resize(want);
    } catch (const std::exception&) {
        out.clear();
        return failure("Not enough memory");
    }
    std::size_t have = 0;
    while (have < want) {
        const ssize_t n = ::pread(fd, out.data() + have, want - have, start + off_t(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return failureFromErrno(errno);
        }
        if (n == 0)
            break; // shrank meanwhile
        have += std::size_t(n);
    }
    out.resize(have);
    return success();
}

// True (with errno set) when the test seam makes this low-level write fail.
bool injectedWriteFault()
{
    const int fault = shared::takeWriteFault();
    if (fault != 0)
        errno = fault;
    return fault != 0;
}

ssize_t writeOnce(int fd, const char* data, std::size_t size)
{
    if (injectedWriteFault())
        return -1;
    return ::write(fd, data, size);
}

IoResult writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = writeOnce(fd, data.data(), std::min(data.size(), writeChunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failureFromErrno(errno);
        if (n == 0)
            return failureFromErrno(EIO);
        data.remove_prefix(std::size_t(n));
    }
    return success();
}

IoResult preadAll(int fd, char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failureFromErrno(errno);
        if (n == 0)
            return failure("The file changed while it was saved");
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return success();
}

// Copies the first `length` bytes of `from` to the current end of `to`: in the
// kernel where the file systems allow it, else through a small buffer.
IoResult copyHead(int from, int to, std::uint64_t length)
{
    loff_t offset = 0;
    bool inKernel = true;
    std::vector<char> buffer;
    while (std::uint64_t(offset) < length) {
        const std::size_t chunk =
            std::size_t(std::min<std::uint64_t>(length - std::uint64_t(offset), writeChunk));
        if (inKernel) {
            if (injectedWriteFault())
                return failureFromErrno(errno);
            const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
            if (n < 0)
                return failureFromErrno(errno);
            if (n == 0)
                return failure("The file changed while it was saved");
            continue;
        }
        buffer.resize(std::min(chunk, std::size_t(1) << 20));
        if (auto r = preadAll(from, buffer.data(), buffer.size(), offset); !r)
            return r;
        if (auto r = writeAll(to, std::string_view(buffer.data(), buffer.size())); !r)
            return r;
        offset += loff_t(buffer.size());
    }
    return success();
}

// Follows symbolic links one hop at a time (rather than realpath) so that a link
// to a file that does not exist yet still names the place to write.
IoResult resolveLinks(std::string& name)
{
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0)
            return errno == ENOENT ? success() : failureFromErrno(errno);
        if (!S_ISLNK(st.st_mode))
            return success();
        std::vector<char> buffer(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return failureFromErrno(errno);
        if (std::size_t(n) >= buffer.size())
            continue; // changed under us: look again
        std::string target(buffer.data(), std::size_t(n));
        name = target.starts_with('/') ? target : joinPath(directoryOf(name), target);
    }
    return failureFromErrno(ELOOP);
}

// `error` gets the errno of a failure, for the caller to tell a refusing folder.
IoResult createTemporary(const std::string& dir, mode_t mode, Fd& fd, std::string& tempName, int& error)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[40];
        std::snprintf(leaf, sizeof leaf, ".veil-%08x%08x.tmp", unsigned(random()), unsigned(random()));
        tempName = joinPath(dir, leaf);
        fd.reset(::open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd.valid())
            return success();
        error = errno;
        if (error != EEXIST)
            return failureFromErrno(error);
    }
    return failureFromErrno(EEXIST);
}

// Steps on the temporary file, from the first write to the rename. On failure the
// caller removes the temporary file; the target has not been touched.
struct HeadSource {
    int fd = -1;
    std::uint64_t length = 0;
};

// Writes the head and the parts from the descriptor's current offset on. Returns the
// offset after the last byte in `end`.
IoResult writeContent(int fd, const HeadSource* head, std::initializer_list<std::string_view> parts,
                      std::uint64_t& end)
{
    if (head) {
        if (auto r = copyHead(head->fd, fd, head->length); !r)
            return r;
    }
    for (auto part : parts) {
        if (auto r = writeAll(fd, part); !r)
            return r;
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return failureFromErrno(errno);
    end = std::uint64_t(at);
    if (shared::takeCorruptWrite() && end > 0) {
        char last = 0;
        if (::pread(fd, &last, 1, off_t(end - 1)) == 1) {
            last = char(last ^ 0x5A);
            if (::pwrite(fd, &last, 1, off_t(end - 1)) != 1)
                return failureFromErrno(errno);
        }
    }
    return success();
}

// Flushes `fd` and compares the file's last bytes with what was meant to be there.
IoResult syncAndCheck(int fd, const std::string& expectedTail)
{
    if (::fsync(fd) != 0)
        return failureFromErrno(errno);
    if (!expectedTail.empty()) {
        Bytes back;
        if (auto r = readTailFrom(fd, expectedTail.size(), back); !r)
            return r;
        if (back != expectedTail)
            return failure("The data read back differs from what was written");
    }
    return success();
}

IoResult fillTemporary(int fd, const HeadSource* head, std::initializer_list<std::string_view> parts,
                       const struct stat* old, const std::string& expectedTail)
{
    std::uint64_t end = 0;
    if (auto r = writeContent(fd, head, parts, end); !r)
        return r;
    if (old) {
        // Root keeps the owner; for anyone else a failed chown just leaves the file
        // theirs, as any save by them would.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
            (void)!::fchown(fd, old->st_uid, old->st_gid);
        if (::fchmod(fd, old->st_mode & 07777) != 0)
            return failureFromErrno(errno);
    }
    return syncAndCheck(fd, expectedTail);
}

IoResult pwriteAll(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failureFromErrno(n < 0 ? errno : EIO);
        data.remove_prefix(std::size_t(n));
        offset += n;
    }
    return success();
}

// The fallback for a folder that refuses new files (read-only, immutable) while the
// file itself may be written: the new content goes into the file itself. Nothing is
// renamed, so a failure cannot be undone by the file system; the old bytes past what
// stays the same are kept in memory and written back. A head read from the target
// itself is already in place and is not rewritten, so a save in place holds only the
// old trailer.
IoResult writeInPlace(const std::string& target, const struct stat& old, const HeadSource* head,
                      std::initializer_list<std::string_view> parts, const std::string& expectedTail)
{
    Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd.valid())
        return failureFromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failureFromErrno(errno);
    if (st.st_dev != old.st_dev || st.st_ino != old.st_ino)
        return failure("The file changed while it was saved");

    std::uint64_t keep = 0;
    const HeadSource* copied = head;
    if (head) {
        struct stat from {};
        if (::fstat(head->fd, &from) != 0)
            return failureFromErrno(errno);
        if (from.st_dev == st.st_dev && from.st_ino == st.st_ino) {
            keep = head->length;
            copied = nullptr;
        }
    }
    if (keep > std::uint64_t(st.st_size))
        return failure("The file changed while it was saved");

    Bytes oldBytes;
    try {
        oldBytes.resize(std::size_t(std::uint64_t(st.st_size) - keep));
    } catch (const std::exception&) {
        return failure("Not enough memory to keep the old file while it is rewritten");
    }
    if (auto r = preadAll(fd.get(), oldBytes.data(), oldBytes.size(), off_t(keep)); !r)
        return r;

    std::uint64_t end = 0;
    IoResult written = ::lseek(fd.get(), off_t(keep), SEEK_SET) < 0 ? failureFromErrno(errno) : success();
    if (written)
        written = writeContent(fd.get(), copied, parts, end);
    if (written && ::ftruncate(fd.get(), off_t(end)) != 0)
        written = failureFromErrno(errno);
    if (written)
        written = syncAndCheck(fd.get(), expectedTail);
    if (written)
        return written;

    // Put the old bytes back; only when that fails too is the file neither old nor new.
    const bool restored = pwriteAll(fd.get(), oldBytes, off_t(keep)) &&
                          ::ftruncate(fd.get(), st.st_size) == 0 && ::fsync(fd.get()) == 0;
    if (!restored) {
        written.damaged = true;
        written.reason += "; the old content could not be put back";
    }
    return written;
}

} // namespace

void SharedHold::release()
{
    if (handle_ >= 0)
        ::close(int(handle_)); // closing the last descriptor drops the lock
    handle_ = -1;
}

namespace {

IoResult lockShared(int fd)
{
    // Never wait: a writer holds its lock only while it replaces the file.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? failure("In use by another program") : failureFromErrno(errno);
    return success();
}

} // namespace

IoResult readWholeFile(const Text& path, Bytes& out, SharedHold* hold)
{
    out.clear();
    std::string name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Fd fd;
    if (auto r = openRegularForReading(name, fd); !r)
        return r;
    if (hold) {
        if (auto r = lockShared(fd.get()); !r)
            return r;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failureFromErrno(errno);
    if (auto r = readFrom(fd.get(), std::size_t(st.st_size), out); !r)
        return r;
    if (hold) {
        hold->release();
        hold->handle_ = fd.release();
    }
    return success();
}

IoResult readFileTail(const Text& path, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize,
                      SharedHold* hold)
{
    out.clear();
    std::string name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Fd fd;
    if (auto r = openRegularForReading(name, fd); !r)
        return r;
    if (hold) {
        if (auto r = lockShared(fd.get()); !r)
            return r;
    }
    if (auto r = readTailFrom(fd.get(), maxBytes, out, fileSize); !r)
        return r;
    if (hold) {
        hold->release();
        hold->handle_ = fd.release();
    }
    return success();
}

namespace {

IoResult writeWhole(const Text& path, const HeadSource* head, std::initializer_list<std::string_view> parts,
                    const WriteOptions& options)
{
    std::string target;
    if (auto r = nativeName(path, target); !r)
        return r;
    if (options.followLinks) {
        if (auto r = resolveLinks(target); !r)
            return r;
    }

    // The old file must be writable and not held by anyone before anything is
    // written: the open for writing changes nothing (no truncation), and the
    // exclusive lock stays until the new file is in place.
    struct stat old {};
    bool replacing = false;
    Fd lock;
    if (::lstat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return failureFromErrno(EISDIR);
        if (S_ISREG(old.st_mode)) {
            replacing = true;
            lock.reset(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
            if (!lock.valid())
                return failureFromErrno(errno);
            if (::fstat(lock.get(), &old) != 0)
                return failureFromErrno(errno);
            if (!S_ISREG(old.st_mode))
                return failure("Not a regular file");
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
                return errno == EWOULDBLOCK ? failure("In use by another program") : failureFromErrno(errno);
        } else if (!S_ISLNK(old.st_mode)) {
            // A symbolic link here (followLinks off) is replaced itself; a FIFO,
            // device or socket is never replaced by a picture.
            return failure("Not a regular file");
        }
    } else if (errno != ENOENT) {
        return failureFromErrno(errno);
    }

    std::size_t total = 0;
    for (auto part : parts)
        total += part.size();
    // Only the parts are checked: the head is the old file's own bytes.
    const std::string expectedTail = tailOf(parts, std::min(options.verifyTail, total));

    Fd temp;
    std::string tempName;
    // An old file's content must not show through a more open temporary file: it
    // starts private and gets the old permissions before the rename.
    int error = 0;
    if (auto r = createTemporary(directoryOf(target), replacing ? 0600 : 0666, temp, tempName, error); !r) {
        // The folder refuses a new file but the file itself may be written.
        if (replacing && (error == EACCES || error == EPERM || error == EROFS))
            return writeInPlace(target, old, head, parts, expectedTail);
        return r;
    }
    IoResult filled = fillTemporary(temp.get(), head, parts, replacing ? &old : nullptr, expectedTail);
    if (filled && ::close(temp.release()) != 0)
        filled = failureFromErrno(errno);
    if (filled && ::rename(tempName.c_str(), target.c_str()) != 0)
        filled = failureFromErrno(errno);
    if (!filled) {
        temp.reset();
        ::unlink(tempName.c_str());
        return filled;
    }

    // From here on the file holds the new bytes: a failure says so, never that nothing
    // was written.
    const auto unconfirmed = [](IoResult r) {
        r.replaced = true;
        return r;
    };
    // Make the rename itself durable. Some file systems cannot sync a directory;
    // only an I/O error says the new file may not survive a crash.
    Fd dir(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if ((dir.valid() && ::fsync(dir.get()) != 0 && errno == EIO) || shared::takeFailedConfirmation())
        return unconfirmed(failureFromErrno(EIO));
    lock.reset();

    if (!expectedTail.empty()) {
        Fd back(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (!back.valid())
            return unconfirmed(
                failure("Cannot read the saved file back: " + std::generic_category().message(errno)));
        Bytes tail;
        if (auto r = readTailFrom(back.get(), expectedTail.size(), tail); !r)
            return unconfirmed(failure("Cannot read the saved file back: " + r.reason));
        if (tail != expectedTail)
            return unconfirmed(failure("The saved file reads back differently"));
    }
    return success();
}

} // namespace

IoResult writeWholeFile(const Text& path, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    return writeWhole(path, nullptr, parts, options);
}

IoResult writeWholeFile(const Text& path, const FileHead& head, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    std::string name;
    if (auto r = nativeName(head.path, name); !r)
        return r;
    Fd source;
    if (auto r = openRegularForReading(name, source); !r)
        return r;
    struct stat st {};
    if (::fstat(source.get(), &st) != 0)
        return failureFromErrno(errno);
    if (std::uint64_t(st.st_size) != head.wholeSize || head.length > head.wholeSize)
        return failure("The file changed since it was read");
    const HeadSource from{source.get(), head.length};
    return writeWhole(path, &from, parts, options);
}

Text joinPath(const Text& directory, std::string_view name)
{
    // "/" is one byte in the stored code page and never part of another character.
    if (!directory.empty() && directory.back() == '/')
        return directory + Text(name);
    return directory + "/" + Text(name);
}

Text folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return Text(path.substr(0, slash == 0 ? 1 : slash));
}

Text fileAddress(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    Text address = "file://";
    for (const char c : text::toUtf8(path)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            address += c;
        } else {
            address += '%';
            address += hex[byte >> 4];
            address += hex[byte & 0x0F];
        }
    }
    return address;
}

Text executableName(std::string_view name)
{
    return Text(name);
}

bool pathExists(const Text& path)
{
    std::string name;
    if (!nativeName(path, name))
        return false;
    // lstat: a dangling link is still something by that name that can be removed.
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

bool sameFile(const Text& a, const Text& b)
{
    std::string nameA, nameB;
    struct stat stA {
    }, stB{};
    return nativeName(a, nameA) && nativeName(b, nameB) && ::stat(nameA.c_str(), &stA) == 0 &&
           ::stat(nameB.c_str(), &stB) == 0 && stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

IoResult removeFile(const Text& path)
{
    std::string name;
    if (auto r = nativeName(path, name); !r)
        return r;
    if (::unlink(name.c_str()) != 0)
        return failureFromErrno(errno);
    return success();
}

Text programDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (std::size_t(n) < buffer.size()) {
            std::string exe(buffer.data(), std::size_t(n));
            const auto slash = exe.rfind('/');
            // The root folder gives "" so that appending "/name" still names a file in it.
            const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
            auto stored = text::fromUtf8(dir);
            return stored ? *stored : dir;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool directoryWritable(const Text& directory)
{
    std::string name;
    if (!nativeName(directory, name))
        return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(name.c_str(), W_OK | X_OK) == 0;
}

namespace {

// An absolute path from the environment, or nothing.
std::string absoluteFromEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// `path` is a real folder of this user's (made private when missing), not a link.
bool ownFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

Text userStateDirectory()
{
    std::string base = absoluteFromEnvironment("XDG_RUNTIME_DIR");
    if (base.empty()) {
        base = absoluteFromEnvironment("XDG_CACHE_HOME");
        if (base.empty()) {
            const std::string home = absoluteFromEnvironment("HOME");
            if (home.empty())
                return {};
            base = home + "/.cache";
        }
        // The cache folder itself may not exist yet on a new account.
        (void)::mkdir(base.c_str(), 0700);
    }
    const std::string folder = base + "/veil";
    if (!ownFolder(folder))
        return {};
    auto stored = text::fromUtf8(folder);
    return stored ? *stored : Text();
}

namespace {

// Names the descriptor a started program writes one byte to once it takes input.
constexpr char readyVariable[] = "VEIL_READY_FD";
constexpr auto readyWait = std::chrono::milliseconds(1000);

// Waits until `fd` has a byte (the program is ready), reaches end of file (the
// program exited or closed it without a word) or `deadline` passes.
void awaitReady(int fd, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        // Rounded up: a poll that wakes a little early would otherwise spin on 0 ms.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r != 0)
            return;
    }
}

} // namespace

bool startProgram(const Text& path)
{
    const auto deadline = std::chrono::steady_clock::now() + readyWait;
    std::string name;
    if (!nativeName(path, name))
        return false;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    // The program is told the number, and 0-2 are its standard streams, which
    // announceReady rightly refuses.
    if (ready[1] <= 2) {
        const int moved = ::fcntl(ready[1], F_DUPFD_CLOEXEC, 3);
        ::close(ready[1]);
        ready[1] = moved;
        if (moved < 0) {
            for (int fd : {report[0], report[1], ready[0]})
                ::close(fd);
            return false;
        }
    }
    // Everything the children need is made before fork: after it only
    // async-signal-safe calls are allowed. The number goes to the program alone;
    // a stale one this process was given is not passed on.
    char* const argv[] = {name.data(), nullptr};
    std::string readyEntry = std::string(readyVariable) + "=" + std::to_string(ready[1]);
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, readyVariable, sizeof readyVariable - 1) != 0 ||
            (*e)[sizeof readyVariable - 1] != '=')
            envp.push_back(*e);
    }
    envp.push_back(readyEntry.data());
    envp.push_back(nullptr);
    const pid_t middle = ::fork();
    if (middle < 0) {
        for (int fd : {report[0], report[1], ready[0], ready[1]})
            ::close(fd);
        return false;
    }
    if (middle == 0) {
        // The middle child exits at once, so the program is adopted by init and
        // never becomes our zombie.
        ::close(report[0]);
        ::close(ready[0]);
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &dfl, nullptr);
            ::sigaction(SIGCHLD, &dfl, nullptr);
            // Only the program keeps the readiness end across exec; without it the
            // program cannot signal and the starter just sees end of file.
            ::fcntl(ready[1], F_SETFD, 0);
            ::execve(name.c_str(), argv, envp.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (child < 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    // Closed at once, so that the read end sees end of file when the program exits.
    ::close(ready[1]);
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec (close-on-exec) and carries errno otherwise.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    const bool started = n == 0;
    // The user must not be able to start it again before its window is there.
    if (started)
        awaitReady(ready[0], deadline);
    ::close(ready[0]);
    return started;
}

void announceReady()
{
    const char* value = std::getenv(readyVariable);
    if (!value)
        return;
    const std::string digits = value;
    // Gone before anything else, so that a second call, and programs started from
    // here, never act on a number that may by then name another file.
    ::unsetenv(readyVariable);
    int fd = -1;
    const char* end = digits.data() + digits.size();
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    if (auto [p, ec] = std::from_chars(digits.data(), end, fd); ec != std::errc() || p != end || fd <= 2)
        return;
    // Only a pipe's write end is ours; any other descriptor belongs to someone else.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return;
    // Never wait on a full pipe: the window is already up.
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // A starter that gave up has closed its end: the write then raises SIGPIPE,
    // which is held back for this thread and taken away unless it was already pending.
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const char byte = 'r';
    ssize_t n;
    do {
        n = ::write(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !wasPending) {
        const timespec now{};
        while (::sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(fd);
}

} // namespace veil::platform
