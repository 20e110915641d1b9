// POSIX whole-file I/O. Every write goes to a temporary file beside the target and
// is renamed over it, so a failure at any step leaves the old file as it was. Only
// where a new file cannot stand in for the old one (a folder that refuses new files,
// other names of the file, an owner, group, mode or attribute that cannot be given)
// is the file written in place, its old bytes kept in memory to be put back.
#include "platform/files/disk_posix.h"
#include "platform/files/files.h"
#include "platform/files/files_shared.h"
#include "platform/files/whole_write.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
    // Closes now and says whether the system took it.
    bool close() { return ::close(release()) == 0; }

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

// The status of `name`, which must be a regular file: a folder or any other kind is
// refused with the reason a read of it would give.
IoResult statRegular(const std::string& name, struct stat& st)
{
    if (::stat(name.c_str(), &st) != 0)
        return failureFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return failureFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return failure("Not a regular file");
    return success();
}

// Opens a regular file for reading. The type is checked before the open (so that
// no device is ever opened) and again on the open file (in case it was swapped);
// O_NONBLOCK keeps even a FIFO that slipped in between from blocking.
IoResult openRegularForReading(const std::string& name, Fd& fd)
{
    struct stat st {};
    if (auto r = statRegular(name, st); !r)
        return r;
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

FileStamp stampOf(const struct stat& st)
{
    return FileStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                     std::int64_t(st.st_mtim.tv_sec) * 1000000000 + std::int64_t(st.st_mtim.tv_nsec)};
}

// Up to `length` bytes at `offset`; fewer only where the file ends (it may have shrunk).
IoResult readRange(int fd, std::uint64_t offset, std::size_t length, Bytes& out)
{
    try {
        out.resize(length);
    } catch (const std::exception&) {
        out.clear();
        return failure("Not enough memory");
    }
    std::size_t have = 0;
    while (have < length) {
        const ssize_t n = ::pread(fd, out.data() + have, length - have, off_t(offset + have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return failureFromErrno(errno);
        }
        if (n == 0)
            break;
        have += std::size_t(n);
    }
    out.resize(have);
    return success();
}

IoResult readTailFrom(int fd, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize = nullptr,
                      FileStamp* stamp = nullptr)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failureFromErrno(errno);
    const auto size = std::uint64_t(st.st_size);
    if (fileSize)
        *fileSize = size;
    if (stamp)
        *stamp = stampOf(st);
    const auto want = std::size_t(std::min<std::uint64_t>(size, maxBytes));
    return readRange(fd, size - want, want, out);
}

using shared::Into;

IoResult writeAll(int fd, std::string_view data, Into into)
{
    const auto write = into == Into::savedFile ? disk::write : ::write;
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), std::min(data.size(), writeChunk));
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
            return shared::changedSince();
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return success();
}

// Copies the first `length` bytes of `from` to the current end of `to`: in the
// kernel where the file systems allow it, else through a small buffer.
IoResult copyHead(int from, int to, std::uint64_t length, Into into)
{
    loff_t offset = 0;
    bool inKernel = true;
    std::vector<char> buffer;
    while (std::uint64_t(offset) < length) {
        const std::size_t chunk =
            std::size_t(std::min<std::uint64_t>(length - std::uint64_t(offset), writeChunk));
        if (inKernel) {
            const ssize_t n = into == Into::savedFile
                                  ? disk::copyFileRange(from, &offset, to, chunk)
                                  : ::copy_file_range(from, &offset, to, nullptr, chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
            if (n < 0)
                return failureFromErrno(errno);
            if (n == 0)
                return shared::changedSince();
            continue;
        }
        buffer.resize(std::min(chunk, std::size_t(1) << 20));
        if (auto r = preadAll(from, buffer.data(), buffer.size(), offset); !r)
            return r;
        if (auto r = writeAll(to, std::string_view(buffer.data(), buffer.size()), into); !r)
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

// --- What a file holds besides its bytes ----------------------------------------------
// A new file stands in for an old one only with its owner, group, permissions and
// extended attributes (access lists are the system.posix_acl_* ones); where any of
// them cannot be given, the old file is written in place instead.

// The owner and group: the group alone may be given by a member of it, the owner only
// by root.
bool giveOwner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    const uid_t owner = now.st_uid == old.st_uid ? uid_t(-1) : old.st_uid;
    return ::fchown(fd, owner, old.st_gid) == 0;
}

// The permissions. Some file systems refuse to change them at all (some network and
// FUSE mounts): a file that has them already is fine.
bool giveMode(int fd, const struct stat& old)
{
    const mode_t wanted = old.st_mode & 07777;
    if (::fchmod(fd, wanted) == 0)
        return true;
    struct stat now {};
    return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == wanted;
}

// The names of a file's extended attributes; none where its file system keeps none.
bool attributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> list;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        list.resize(std::size_t(size));
        const ssize_t n = ::flistxattr(fd, list.data(), list.size());
        if (n < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (n < 0)
            return false;
        for (std::size_t at = 0; at < std::size_t(n);) {
            const std::size_t length = ::strnlen(list.data() + at, std::size_t(n) - at);
            if (length > 0)
                names.emplace_back(list.data() + at, length);
            at += length + 1;
        }
        return true;
    }
    return false;
}

bool attributeValue(int fd, const std::string& name, std::string& value)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(std::size_t(size));
        const ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return false;
        value.resize(std::size_t(n));
        return true;
    }
    return false;
}

// Makes `to`'s extended attributes those of `from`: each copied (one already the same,
// such as a security label the new file got anyway, is left as it is), and any that
// only `to` has (an access list inherited from the folder) removed.
bool giveAttributes(int from, int to)
{
    std::vector<std::string> wanted, present;
    if (!attributeNames(from, wanted) || !attributeNames(to, present))
        return false;
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    for (const std::string& name : wanted) {
        std::string value, had;
        if (!attributeValue(from, name, value))
            return false;
        if (attributeValue(to, name, had) && had == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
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

IoResult readWholeFile(const Text& path, Bytes& out, SharedHold* hold, FileStamp* stamp)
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
    if (stamp)
        *stamp = stampOf(st);
    if (hold) {
        hold->release();
        hold->handle_ = fd.release();
    }
    return success();
}

IoResult readFileTail(const Text& path, std::size_t maxBytes, Bytes& out, std::uint64_t* fileSize,
                      SharedHold* hold, FileStamp* stamp)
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
    if (auto r = readTailFrom(fd.get(), maxBytes, out, fileSize, stamp); !r)
        return r;
    if (hold) {
        hold->release();
        hold->handle_ = fd.release();
    }
    return success();
}

FileReader::~FileReader()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}

IoResult FileReader::open(const Text& path)
{
    std::string name;
    if (auto r = nativeName(path, name); !r)
        return r;
    Fd fd;
    if (auto r = openRegularForReading(name, fd); !r)
        return r;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failureFromErrno(errno);
    if (handle_ >= 0)
        ::close(int(handle_));
    handle_ = fd.release();
    size_ = std::uint64_t(st.st_size);
    return success();
}

IoResult FileReader::readAt(std::uint64_t offset, std::size_t length, Bytes& out) const
{
    return readRange(int(handle_), offset, length, out);
}

IoResult readFileStamp(const Text& path, FileStamp& stamp)
{
    std::string name;
    if (auto r = nativeName(path, name); !r)
        return r;
    struct stat st {};
    if (auto r = statRegular(name, st); !r)
        return r;
    stamp = stampOf(st);
    return success();
}

namespace {

// One whole-file write on POSIX: the calls and state shared::writeWhole goes through.
class PosixWrite {
  public:
    using Native = int;
    using File = Fd;
    using Head = shared::HeadSource<int>;

    PosixWrite(const Text& path, const FileHead* head, const WriteOptions& options)
        : path_(path), fileHead_(head), followLinks_(options.followLinks)
    {
    }

    // The head is opened before the target is looked at: a head that changed says so
    // whatever the target is.
    IoResult prepare()
    {
        if (fileHead_) {
            if (auto r = openHead(); !r)
                return r;
        }
        if (auto r = nativeName(path_, target_); !r)
            return r;
        if (followLinks_) {
            if (auto r = resolveLinks(target_); !r)
                return r;
        }
        if (auto r = holdTarget(); !r)
            return r;
        if (fileHead_ && replacing_)
            head_.isTarget = head_.stamp.device == std::uint64_t(old_.st_dev) &&
                             head_.stamp.file == std::uint64_t(old_.st_ino);
        return success();
    }

    const Head* head() const { return fileHead_ ? &head_ : nullptr; }
    bool replacing() const { return replacing_; }
    // A file with other names keeps them only if it stays the same file. A name that is
    // not followed (the hand-off file) is replaced whatever the file it names: its
    // other names may be anyone's.
    bool keepsOtherNames() const { return replacing_ && followLinks_ && old_.st_nlink > 1; }

    // An old file's content must not show through a more open temporary file: it
    // starts private and gets the old permissions before the rename.
    IoResult createTemporary(bool& refused)
    {
        int error = 0;
        IoResult r = platform::createTemporary(directoryOf(target_), replacing_ ? 0600 : 0666, temp_,
                                               tempName_, error);
        // The folder refuses a new file but the file itself may be written.
        refused = !r && (error == EACCES || error == EPERM || error == EROFS);
        return r;
    }
    int temporary() const { return temp_.get(); }

    // The owner and group, where the file stands in for the old one entirely.
    IoResult giveOwner(bool& standsIn)
    {
        if (replacing_ && !platform::giveOwner(temp_.get(), old_) && followLinks_)
            standsIn = false;
        return success();
    }

    // The attributes before the permissions: setting an access list sets the mode's
    // group bits from it, and removing one leaves them to the mode given after.
    // Without followLinks (a name that is replaced, never written through) only the
    // mode, which must be given.
    IoResult giveAttributes(bool& standsIn)
    {
        if (!replacing_)
            return success();
        if (followLinks_) {
            if (!platform::giveAttributes(lock_.get(), temp_.get()) || !giveMode(temp_.get(), old_))
                standsIn = false;
            return success();
        }
        return giveMode(temp_.get(), old_) ? success() : failureFromErrno(EPERM);
    }

    IoResult closeTemporary() { return ::close(temp_.release()) == 0 ? success() : failureFromErrno(errno); }
    void removeTemporary()
    {
        temp_.reset();
        ::unlink(tempName_.c_str());
    }
    IoResult putInPlace()
    {
        return ::rename(tempName_.c_str(), target_.c_str()) == 0 ? success() : failureFromErrno(errno);
    }

    // Makes the rename itself durable. Some file systems cannot sync a directory; only
    // an I/O error says the new file may not survive a crash.
    IoResult confirm()
    {
        Fd dir(::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid() && disk::syncFolder(dir.get()) != 0 && errno == EIO)
            return failureFromErrno(EIO);
        lock_.reset();
        return success();
    }
    IoResult openSaved(Fd& back) const
    {
        back.reset(::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        return back.valid() ? success() : failureFromErrno(errno);
    }

    // The old file itself, open for writing, as long as it is still the one held.
    IoResult openInPlace(int& file)
    {
        inPlace_.reset(::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (!inPlace_.valid())
            return failureFromErrno(errno);
        struct stat st {};
        if (::fstat(inPlace_.get(), &st) != 0)
            return failureFromErrno(errno);
        if (st.st_dev != old_.st_dev || st.st_ino != old_.st_ino)
            return shared::changedSince();
        file = inPlace_.get();
        return success();
    }
    IoResult finishInPlace(IoResult written)
    {
        if (written) {
            if (auto r = stampOf(inPlace_.get(), written.stamp); !r)
                return r;
        }
        return written;
    }

    // Beside the file, else in the user's own folder.
    std::vector<std::string> keptFolders() const
    {
        std::vector<std::string> folders{directoryOf(target_)};
        std::string own;
        if (const Text state = userStateDirectory(); !state.empty() && nativeName(state, own))
            folders.push_back(own);
        return folders;
    }
    std::string keptName(const std::string& folder, int attempt) const
    {
        return platform::joinPath(folder, shared::keptLeaf(target_.substr(target_.rfind('/') + 1), attempt));
    }
    // Private to the user, since it may hold a text.
    bool createKept(const std::string& name, Fd& copy, bool& taken) const
    {
        copy.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        taken = !copy.valid() && errno == EEXIST;
        return copy.valid();
    }
    Text storedName(const std::string& name) const
    {
        auto stored = text::fromUtf8(name);
        return stored ? *stored : Text(name);
    }
    void remove(const std::string& name) const { ::unlink(name.c_str()); }

    // --- On open files
    IoResult writeAll(int fd, std::string_view data, Into into) const
    {
        return platform::writeAll(fd, data, into);
    }
    IoResult copyHead(int from, int to, std::uint64_t length, Into into) const
    {
        return platform::copyHead(from, to, length, into);
    }
    IoResult position(int fd, std::uint64_t& at) const
    {
        const off_t now = ::lseek(fd, 0, SEEK_CUR);
        if (now < 0)
            return failureFromErrno(errno);
        at = std::uint64_t(now);
        return success();
    }
    IoResult seek(int fd, std::uint64_t at) const
    {
        return ::lseek(fd, off_t(at), SEEK_SET) < 0 ? failureFromErrno(errno) : success();
    }
    IoResult truncate(int fd, std::uint64_t size) const
    {
        return ::ftruncate(fd, off_t(size)) == 0 ? success() : failureFromErrno(errno);
    }
    IoResult flush(int fd) const { return disk::fsync(fd) == 0 ? success() : failureFromErrno(errno); }
    IoResult flushDirect(int fd) const { return ::fsync(fd) == 0 ? success() : failureFromErrno(errno); }
    IoResult fileSize(int fd, std::uint64_t& size) const
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return failureFromErrno(errno);
        size = std::uint64_t(st.st_size);
        return success();
    }
    IoResult readTail(int fd, std::size_t count, Bytes& out) const { return readTailFrom(fd, count, out); }
    IoResult readExactly(int fd, char* data, std::size_t size, std::uint64_t offset) const
    {
        return preadAll(fd, data, size, off_t(offset));
    }
    IoResult stampOf(int fd, FileStamp& stamp) const
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return failureFromErrno(errno);
        stamp = platform::stampOf(st);
        return success();
    }

  private:
    IoResult openHead()
    {
        std::string name;
        if (auto r = nativeName(fileHead_->path, name); !r)
            return r;
        if (auto r = openRegularForReading(name, source_); !r)
            return r;
        if (auto r = stampOf(source_.get(), head_.stamp); !r)
            return r;
        if (head_.stamp.size != fileHead_->wholeSize || fileHead_->length > fileHead_->wholeSize ||
            (fileHead_->expected && *fileHead_->expected != head_.stamp))
            return shared::changedSince();
        head_.file = source_.get();
        head_.length = fileHead_->length;
        return success();
    }

    // The old file must be writable and not held by anyone before anything is
    // written: the open for writing changes nothing (no truncation), and the
    // exclusive lock stays until the new file is in place.
    IoResult holdTarget()
    {
        if (::lstat(target_.c_str(), &old_) != 0)
            return errno == ENOENT ? success() : failureFromErrno(errno);
        if (S_ISDIR(old_.st_mode))
            return failureFromErrno(EISDIR);
        if (!S_ISREG(old_.st_mode)) {
            // A symbolic link here (followLinks off) is replaced itself; a FIFO,
            // device or socket is never replaced by a picture.
            return S_ISLNK(old_.st_mode) ? success() : failure("Not a regular file");
        }
        replacing_ = true;
        lock_.reset(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (!lock_.valid())
            return failureFromErrno(errno);
        if (::fstat(lock_.get(), &old_) != 0)
            return failureFromErrno(errno);
        if (!S_ISREG(old_.st_mode))
            return failure("Not a regular file");
        if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? failure("In use by another program") : failureFromErrno(errno);
        return success();
    }

    const Text& path_;
    const FileHead* fileHead_;
    const bool followLinks_;
    std::string target_;
    struct stat old_ {};
    bool replacing_ = false;
    Fd lock_;
    Fd source_;
    Head head_;
    Fd temp_;
    std::string tempName_;
    Fd inPlace_;
};

} // namespace

IoResult writeWholeFile(const Text& path, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    PosixWrite write(path, nullptr, options);
    return shared::writeWhole(write, parts, options);
}

IoResult writeWholeFile(const Text& path, const FileHead& head, std::initializer_list<std::string_view> parts,
                        const WriteOptions& options)
{
    PosixWrite write(path, &head, options);
    return shared::writeWhole(write, parts, options);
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

bool directoryPrivate(const Text& directory)
{
    std::string name;
    if (!nativeName(directory, name))
        return false;
    // The group's write bit also stands for a POSIX access list that lets another
    // user write (it shows the list's mask).
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

IoResult readOwnSmallFile(const Text& path, std::size_t maxBytes, Bytes& out)
{
    out.clear();
    std::string name;
    if (auto r = nativeName(path, name); !r)
        return r;
    // O_NOFOLLOW: a link in its place is refused, not followed; O_NONBLOCK: a FIFO
    // never blocks the open.
    Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ELOOP ? failure("Is a symbolic link") : failureFromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failureFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return failureFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return failure("Not a regular file");
    if (st.st_uid != ::geteuid())
        return failure("Not this user's file");
    if (std::uint64_t(st.st_size) > maxBytes)
        return failure("Too long");
    // One byte more than allowed tells a file that grew since fstat.
    out.resize(maxBytes + 1);
    std::size_t have = 0;
    while (have < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return failureFromErrno(errno);
        }
        if (n == 0)
            break;
        have += std::size_t(n);
    }
    if (have > maxBytes) {
        out.clear();
        return failure("Too long");
    }
    out.resize(have);
    return success();
}

bool namesLocalFile(const Text&)
{
    return true;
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

namespace {

void closeAll(std::initializer_list<int> fds)
{
    for (int fd : fds)
        ::close(fd);
}

// The pipe that carries an exec's failure back (closed on a successful exec), and the
// one the program writes to once it is ready. The program is told the number of its
// end, and 0-2 are its standard streams, which announceReady rightly refuses.
bool makePipes(int report[2], int ready[2])
{
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        closeAll({report[0], report[1]});
        return false;
    }
    if (ready[1] <= 2) {
        const int moved = ::fcntl(ready[1], F_DUPFD_CLOEXEC, 3);
        ::close(ready[1]);
        ready[1] = moved;
        if (moved < 0) {
            closeAll({report[0], report[1], ready[0]});
            return false;
        }
    }
    return true;
}

// This process's environment, with the readiness number for the program alone in
// place of any stale one this process was given.
std::vector<char*> environmentWith(std::string& readyEntry)
{
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, readyVariable, sizeof readyVariable - 1) != 0 ||
            (*e)[sizeof readyVariable - 1] != '=')
            envp.push_back(*e);
    }
    envp.push_back(readyEntry.data());
    envp.push_back(nullptr);
    return envp;
}

// In the middle child: starts the program in a grandchild and exits at once, so that
// the program is adopted by init and never becomes the starter's zombie. Only
// async-signal-safe calls from here on; an exec's failure goes down `report`.
[[noreturn]] void startInGrandchild(const char* name, char* const argv[], char* const envp[], int report,
                                    int ready)
{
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
        ::fcntl(ready, F_SETFD, 0);
        ::execve(name, argv, envp);
        const int error = errno;
        (void)!::write(report, &error, sizeof error);
        ::_exit(127);
    }
    if (child < 0) {
        const int error = errno;
        (void)!::write(report, &error, sizeof error);
    }
    ::_exit(0);
}

// Whether the program was started: the report pipe closes on a successful exec
// (close-on-exec) and carries errno otherwise.
bool reportedStarted(int report)
{
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

} // namespace

bool startProgram(const Text& path)
{
    const auto deadline = std::chrono::steady_clock::now() + readyWait;
    std::string name;
    if (!nativeName(path, name))
        return false;
    int report[2];
    int ready[2];
    if (!makePipes(report, ready))
        return false;
    // Everything the children need is made before fork: after it only
    // async-signal-safe calls are allowed.
    char* const argv[] = {name.data(), nullptr};
    std::string readyEntry = std::string(readyVariable) + "=" + std::to_string(ready[1]);
    const std::vector<char*> envp = environmentWith(readyEntry);
    const pid_t middle = ::fork();
    if (middle < 0) {
        closeAll({report[0], report[1], ready[0], ready[1]});
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::close(ready[0]);
        startInGrandchild(name.c_str(), argv, envp.data(), report[1], ready[1]);
    }
    // Closed at once, so that the read end sees end of file when the program exits.
    closeAll({ready[1], report[1]});
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    const bool started = reportedStarted(report[0]);
    ::close(report[0]);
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
