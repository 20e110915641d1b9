/*
 * Tests of the POSIX file layer: reading whole files and file tails, saving with writeWholeFile,
 * file stamps, shared holds, path helpers, starting programs and announcing that a program is
 * ready. A save either writes a new file and renames it over the old one, or rewrites the old file
 * in place when a new file cannot take its place. The tests tell the two apart by inode and check
 * for leftover temporary files by listing folders. Faults are armed through the faulty_disk seams
 * and disarmed again in TearDown. Cases that need a refused system call, another user or an
 * immutable folder run in forked children or skip themselves where the machine cannot provide
 * that.
 */
#include "platform/files/files.h"
#include "platform/tests/faulty_disk.h"
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace vp = veil::platform;
using veil::testing::readFile;
using veil::testing::ScratchDir;
using veil::testing::writeFile;

namespace {

// Test paths are plain ASCII, whose stored bytes are the same.
vp::Text stored(const fs::path& p)
{
    // Only ASCII names go through here. The Unicode-name test builds its Text with text::fromUtf8
    // instead, because for such names the stored bytes differ from the UTF-8 ones.
    return p.string();
}

// Sorted, so the result can be compared with a fixed vector. Every entry is listed, so a temporary
// file left beside the target makes the comparison fail.
std::vector<std::string> entriesOf(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type. A failed
    // stat records a test failure and gives 0.
    return st.st_mode & 07777;
}

// Sets an environment variable for one scope and restores the one before.
class EnvValue {
  public:
    EnvValue(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Not copyable, so the restore in the destructor runs exactly once per scope.
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;
    ~EnvValue()
    {
        // A variable that was unset before is removed again rather than left set to an empty
        // string.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Each test gets a fresh scratch folder. TearDown disarms any fault a test armed but no write
// took, so that fault cannot hit the next test.
class Files : public ::testing::Test {
  protected:
    void TearDown() override { vp::testing::resetFaults(); }
    ScratchDir dir;
};

// --- reading ---------------------------------------------------------------

TEST_F(Files, ReadsAWholeFileWithEveryByteValue)
{
    // 768 bytes: char(i) runs through all 256 values three times, NUL included, so a reader that
    // stops at a zero byte would fail the comparison.
    std::string bytes;
    for (int i = 0; i < 3 * 256; ++i)
        bytes += char(i);
    writeFile(dir / "all.bin", bytes);
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(stored(dir / "all.bin"), got));
    EXPECT_EQ(got, bytes);
}

TEST_F(Files, ReadsTheTailOfAFile)
{
    writeFile(dir / "a.bin", "0123456789");
    struct Case {
        std::size_t max;
        std::string expected;
    };
    // With a 10-byte file, max 4 gives the last four bytes "6789", max 10 and max 50 both give the
    // whole file, and max 0 gives nothing.
    for (const Case& c : {Case{4, "6789"}, Case{10, "0123456789"}, Case{50, "0123456789"}, Case{0, ""}}) {
        // Starts with something in it, so the read must replace the contents rather than append to
        // them.
        vp::Bytes got = "stale";
        ASSERT_TRUE(vp::readFileTail(stored(dir / "a.bin"), c.max, got)) << c.max;
        EXPECT_EQ(got, c.expected) << c.max;
    }
}

TEST_F(Files, AMissingFileFailsWithTheSystemsReason)
{
    vp::Bytes got;
    const auto r = vp::readWholeFile(stored(dir / "missing.jpg"), got);
    EXPECT_FALSE(r);
    // The reason is the system's text for ENOENT, passed through unchanged.
    EXPECT_EQ(r.reason, "No such file or directory");
    EXPECT_FALSE(vp::readFileTail(stored(dir / "missing.jpg"), 4, got));
}

// Runs `op` on a thread and fails the test instead of hanging when it blocks;
// `unblock` then frees the thread (for a FIFO: opening its other end).
template <class Op> vp::IoResult withoutBlocking(Op op, const std::function<void()>& unblock)
{
    // Runs on its own thread. If the call hangs, get() and the future's destructor would wait
    // forever, so the test calls unblock before get.
    auto result = std::async(std::launch::async, op);
    // Twenty seconds is far longer than any of these calls should need. It only decides when to
    // call a hang a failure.
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked";
        unblock();
    }
    return result.get();
}

// Opening a FIFO for reading without O_NONBLOCK waits until a writer shows up, and /dev/zero never
// ends. Either would block a reader that does not first check for a regular file.
TEST_F(Files, ReadingADirectoryAFifoOrADeviceFailsAtOnce)
{
    fs::create_directory(dir / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    const fs::path fifo = dir / "pipe.jpg";
    auto openWriter = [&] {
        // A non-blocking open for writing succeeds only while a reader is waiting on the FIFO. So
        // this frees a reader that is stuck, and otherwise just fails.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    };
    struct Case {
        fs::path path;
        std::string reason;
    };
    // A directory fails with the system's EISDIR text. The FIFO and the character device both fail
    // with the file layer's own "Not a regular file".
    for (const Case& c : {Case{dir / "folder.jpg", "Is a directory"}, Case{fifo, "Not a regular file"},
                          Case{"/dev/zero", "Not a regular file"}}) {
        const auto whole = withoutBlocking(
            [&] {
                vp::Bytes b;
                return vp::readWholeFile(stored(c.path), b);
            },
            openWriter);
        EXPECT_FALSE(whole) << c.path;
        EXPECT_EQ(whole.reason, c.reason) << c.path;
        const auto tail = withoutBlocking(
            [&] {
                vp::Bytes b;
                return vp::readFileTail(stored(c.path), 4, b);
            },
            openWriter);
        EXPECT_FALSE(tail) << c.path;
        EXPECT_EQ(tail.reason, c.reason) << c.path;
    }
}

// --- writing ---------------------------------------------------------------

TEST_F(Files, WritesTheConcatenationOfItsPartsIntoANewFile)
{
    const fs::path p = dir / "new.jpg";
    // The parts are written one after another, and an empty part adds nothing. In the options, the
    // first field follows links (false replaces the link itself) and the second is how many final
    // bytes are read back and compared; 0 turns that check off.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"head", "", "-tail"}, {true, 5}));
    EXPECT_EQ(readFile(p), "head-tail");
    // Only the new file is there, so no temporary name was left behind.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"new.jpg"});
}

TEST_F(Files, AWriteKeepsPermissionsAndOwner)
{
    // Includes 0444: a read-only file still gets saved, since the save replaces it instead of
    // writing into it, and it keeps that mode.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        const fs::path p = dir / "kept.jpg";
        writeFile(p, "old picture");
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        // Giving a file to another owner needs privilege. Without it the ASSERT ends the test
        // here.
        ASSERT_EQ(::chown(p.c_str(), 1234, 2345), 0);
        ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}));
        EXPECT_EQ(readFile(p), "new picture");
        EXPECT_EQ(modeOf(p), mode) << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
    }
}

TEST_F(Files, AWriteThatFailsHalfWayLeavesTheOldFileAndNoTemporaryFile)
{
    const fs::path p = dir / "photo.jpg";
    // A real image head plus a trailer, so the file the write must leave alone looks like the
    // files the program saves.
    const std::string old = veil::testing::tinyJpeg(8, 8) + "old trailer";
    // 20 MiB go to the disk in three pieces: fail the first, the middle and the last.
    const std::string big(20u << 20, 'x');
    // Per the comment above, 20 MiB goes to disk in three writes. 1 to 3 fail each of those, and 4
    // fails the write after them, where the trailer goes.
    for (int failing : {1, 2, 3, 4}) {
        writeFile(p, old);
        // Only that one write fails. Everything before and after it goes through.
        vp::testing::failNthWrite(failing, ENOSPC);
        const auto r = vp::writeWholeFile(stored(p), {big, "trailer"}, {true, 7});
        EXPECT_FALSE(r) << "write " << failing;
        EXPECT_EQ(r.reason, "No space left on device") << "write " << failing;
        // The failure comes before the rename, so the old bytes stay under the name and the
        // temporary file is gone.
        EXPECT_EQ(readFile(p), old) << "write " << failing;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << "write " << failing;
    }
}

TEST_F(Files, TheReadBackCheckCatchesADeviceThatStoresSomethingElse)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "old");
    // The default lastByte fault flips the last byte at fsync. The 7-byte read-back of "trailer"
    // sees the change and the save fails before the rename.
    vp::testing::corruptNextWrite();
    const auto r = vp::writeWholeFile(stored(p), {"picture", "trailer"}, {true, 7});
    EXPECT_FALSE(r);
    EXPECT_EQ(readFile(p), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});

    // Without the check the same fault goes through: the check is what caught it.
    vp::testing::corruptNextWrite();
    // With a read-back length of 0 the same fault is not noticed. The file keeps the right size
    // but holds other bytes.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"picture", "trailer"}, {true, 0}));
    EXPECT_NE(readFile(p), "picturetrailer");
    EXPECT_EQ(readFile(p).size(), std::string("picturetrailer").size());
}

TEST_F(Files, AFailureAfterTheNewFileTookItsPlaceSaysTheFileWasReplaced)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "old");
    // On this success replaced is false. The flag marks a failed save whose new file had already
    // taken the old one's place.
    const auto failedBefore = vp::writeWholeFile(stored(p), {"new"}, {true, 3});
    ASSERT_TRUE(failedBefore);
    EXPECT_FALSE(failedBefore.replaced);

    // This makes the folder sync after the rename fail with EIO. The new bytes are already under
    // the name, so the result must say replaced.
    vp::testing::failNextConfirmation();
    const auto r = vp::writeWholeFile(stored(p), {"newer"}, {true, 5});
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(readFile(p), "newer"); // what the result says: replaced

    // A failure before the rename leaves the file and says nothing was replaced.
    vp::testing::corruptNextWrite();
    // The read-back mismatch comes before the rename, so replaced stays false and the earlier
    // content stays.
    const auto early = vp::writeWholeFile(stored(p), {"newest"}, {true, 6});
    EXPECT_FALSE(early);
    EXPECT_FALSE(early.replaced);
    EXPECT_EQ(readFile(p), "newer");
}

TEST_F(Files, APictureReachedThroughALinkIsSavedIntoItsTarget)
{
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "links");
    const fs::path target = dir / "real" / "photo.jpg";
    struct Case {
        const char* name;
        fs::path link;
        fs::path pointsTo;
    };
    // The relative link resolves against the links folder, not the working directory. The chain
    // link points at abs.jpg, which the first case creates, so the order of the cases matters.
    for (const Case& c : {Case{"absolute", dir / "links" / "abs.jpg", target},
                          Case{"relative", dir / "links" / "rel.jpg", "../real/photo.jpg"},
                          Case{"chain", dir / "links" / "chain.jpg", "abs.jpg"}}) {
        writeFile(target, "old picture");
        // Links are made only once and then reused by later passes, since create_symlink fails on
        // a name that already exists.
        if (!fs::is_symlink(c.link))
            fs::create_symlink(c.pointsTo, c.link);
        ASSERT_TRUE(vp::writeWholeFile(stored(c.link), {"new ", c.name}, {true, 4})) << c.name;
        EXPECT_EQ(readFile(target), std::string("new ") + c.name);
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
        // The link text is unchanged, so the save went into the target instead of replacing the
        // link.
        EXPECT_EQ(fs::read_symlink(c.link), c.pointsTo) << c.name;
    }
    // Neither folder keeps a temporary file.
    EXPECT_EQ(entriesOf(dir / "real"), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(entriesOf(dir / "links"), (std::vector<std::string>{"abs.jpg", "chain.jpg", "rel.jpg"}));
}

TEST_F(Files, ALinkToAFileNotYetThereCreatesTheTarget)
{
    // A dangling relative link. The save follows it and creates made.jpg beside it.
    fs::create_symlink("made.jpg", dir / "link.jpg");
    ASSERT_TRUE(vp::writeWholeFile(stored(dir / "link.jpg"), {"fresh"}));
    EXPECT_EQ(readFile(dir / "made.jpg"), "fresh");
    EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
}

TEST_F(Files, WithoutFollowingLinksTheLinkItselfIsReplaced)
{
    const fs::path target = dir / "elsewhere.txt";
    writeFile(target, "must stay");
    fs::create_symlink(target, dir / "st.tmp");
    // With following off, the name is replaced by a regular file, and the file the link pointed to
    // keeps its bytes.
    ASSERT_TRUE(vp::writeWholeFile(stored(dir / "st.tmp"), {"/pics/a.jpg"}, {false, 0}));
    EXPECT_FALSE(fs::is_symlink(dir / "st.tmp"));
    EXPECT_EQ(readFile(dir / "st.tmp"), "/pics/a.jpg");
    EXPECT_EQ(readFile(target), "must stay");
}

TEST_F(Files, WithoutFollowingLinksAFileWithAnotherNameIsReplacedNotWrittenThrough)
{
    // Someone else's file under a second name: the hand-off file must not write into it.
    const fs::path target = dir / "elsewhere.txt";
    writeFile(target, "must stay");
    // A hard link shares the target's inode, so writing into it in place would change
    // "elsewhere.txt" too.
    fs::create_hard_link(target, dir / "st.tmp");
    ASSERT_TRUE(vp::writeWholeFile(stored(dir / "st.tmp"), {"/pics/a.jpg"}, {false, 0}));
    EXPECT_EQ(readFile(dir / "st.tmp"), "/pics/a.jpg");
    EXPECT_EQ(readFile(target), "must stay");
    // The link count back at 1 shows the name now belongs to a separate new file.
    EXPECT_EQ(fs::hard_link_count(target), 1u);
}

TEST_F(Files, AnImmutableTargetFailsAndStaysUnchanged)
{
    const fs::path p = dir / "locked.jpg";
    writeFile(p, "old picture");
    // chattr +i needs both file-system support and privilege. Without either the test skips.
    if (!veil::testing::setImmutable(p, true))
        GTEST_SKIP() << "chattr +i is not supported on " << dir.path();
    const auto r = vp::writeWholeFile(stored(p), {"new picture"});
    // Cleared before any check, so the scratch folder can still remove the file whatever the
    // checks find.
    veil::testing::setImmutable(p, false);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, "Operation not permitted");
    EXPECT_EQ(readFile(p), "old picture");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"locked.jpg"});
}

// A folder that refuses new files while its files stay writable: immutable, which
// holds even for root. Undone when the test ends, however it ends.
class RefusingFolder {
  public:
    explicit RefusingFolder(fs::path path) : path_(std::move(path))
    {
        // Records whether the flag was set, so the destructor only undoes what was really done.
        on_ = veil::testing::setImmutable(path_, true);
    }
    ~RefusingFolder()
    {
        if (on_)
            veil::testing::setImmutable(path_, false);
    }
    bool on() const { return on_; }

  private:
    fs::path path_;
    bool on_ = false;
};

// An immutable folder refuses new entries and renames, but the contents of the files already in it
// stay writable. So each save here has to rewrite photo.jpg in place.
TEST_F(Files, AFolderThatRefusesNewFilesGetsAnExistingFileRewrittenInPlace)
{
    const fs::path folder = dir / "shelf";
    fs::create_directory(folder);
    const fs::path p = folder / "photo.jpg";
    const fs::path other = dir / "other.jpg";
    const std::string picture = veil::testing::tinyJpeg(16, 16);
    writeFile(p, picture + "old trailer that is long");
    writeFile(other, "another picture");
    fs::permissions(p, fs::perms(0640));
    // Declared after the files are written, because once the flag is on, no new file can be made
    // in the folder.
    const RefusingFolder refusing(folder);
    if (!refusing.on())
        GTEST_SKIP() << "chattr +i is not supported on " << dir.path();

    // Shorter, then longer than before.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {picture, "short"}, {true, 5}));
    // The old trailer was longer than "short", so the file must have been shortened to the new
    // end.
    EXPECT_EQ(readFile(p), picture + "short");
    const std::string longer(3u << 20, 'L');
    // The 3 MiB trailer makes the file grow well past its old size.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {picture, longer}, {true, 64}));
    EXPECT_EQ(readFile(p), picture + longer);
    // A save in place: the head is the file's own.
    const std::uint64_t size = picture.size() + longer.size();
    // The head is {source, bytes kept, expected size of the source}: the first picture.size()
    // bytes of this same file stay, the rest is dropped, and "new trailer" follows.
    ASSERT_TRUE(
        vp::writeWholeFile(stored(p), {stored(p), picture.size(), size}, {"new trailer"}, {true, 11}));
    EXPECT_EQ(readFile(p), picture + "new trailer");
    // A copy of another picture saved over this one.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {stored(other), 15, 15}, {"+copy"}, {true, 5}));
    // The source is another file. "another picture" is 15 bytes, so the whole file becomes the
    // head.
    EXPECT_EQ(readFile(p), "another picture+copy");
    // Rewriting in place keeps the inode, and with it the 0640 mode.
    EXPECT_EQ(modeOf(p), mode_t(0640));

    // A new file still cannot be made there.
    const auto fresh = vp::writeWholeFile(stored(folder / "new.jpg"), {"x"});
    // Making a new name fails with the immutable folder's EPERM, and no entry appears.
    EXPECT_FALSE(fresh);
    EXPECT_EQ(fresh.reason, "Operation not permitted");
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"photo.jpg"});
}

TEST_F(Files, AFailedWriteInPlacePutsTheOldBytesBack)
{
    const fs::path folder = dir / "shelf";
    fs::create_directory(folder);
    const fs::path p = folder / "photo.jpg";
    // 3 MiB of 'p' plus a trailer, so the old content spans more than one write.
    const std::string old = std::string(3u << 20, 'p') + "old trailer";
    const std::string big(20u << 20, 'x');
    writeFile(p, old);
    const RefusingFolder refusing(folder);
    if (!refusing.on())
        GTEST_SKIP() << "chattr +i is not supported on " << dir.path();
    // Each case arms a fault, saves in place (the folder refuses new files), and expects the old
    // bytes back with neither replaced nor damaged set.
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::function<vp::IoResult()> write;
        std::string reason;
    };
    // Saves whole parts: 20 MiB, then a 7-byte trailer.
    const auto whole = [&] { return vp::writeWholeFile(stored(p), {big, "trailer"}, {true, 7}); };
    // Keeps the 3 MiB of 'p' as the head from the file itself. Its expected size is old.size(), so
    // the size check passes.
    const auto headInPlace = [&] {
        return vp::writeWholeFile(stored(p), {stored(p), 3u << 20, old.size()}, {big, "trailer"}, {true, 7});
    };
    // "after the kept head" fails the second write, which comes after the head. The last case
    // fails every write from the first on, so writing the old bytes back fails too, but since
    // nothing was written, nothing is damaged.
    for (const Case& c : {
             Case{"first piece", [] { vp::testing::failNthWrite(1, ENOSPC); }, whole,
                  "No space left on device"},
             Case{"last piece", [] { vp::testing::failNthWrite(3, ENOSPC); }, whole,
                  "No space left on device"},
             Case{"after the kept head", [] { vp::testing::failNthWrite(2, ENOSPC); }, headInPlace,
                  "No space left on device"},
             Case{"read back differs", [] { vp::testing::corruptNextWrite(); }, whole,
                  "The data read back differs from what was written"},
             // The old bytes cannot be written back, but nothing was changed either.
             Case{"disk gone before the first byte", [] { vp::testing::failWritesFrom(1, EIO); }, whole,
                  "Input/output error"},
         }) {
        c.arm();
        const auto r = c.write();
        // Disarmed right after the call. failWritesFrom would otherwise keep failing the reads,
        // checks and saves that follow.
        vp::testing::resetFaults();
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_FALSE(r.replaced) << c.name;
        // damaged would mean the old bytes could not be restored. Here every fault either left the
        // file untouched or was undone.
        EXPECT_FALSE(r.damaged) << c.name;
        EXPECT_EQ(readFile(p), old) << c.name;
    }
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"photo.jpg"});
}

// --- what a save keeps besides the bytes --------------------------------------------

ino_t inodeOf(const fs::path& p)
{
    // The inode tells the two ways apart: a rename gives a new one, a rewrite in place keeps it.
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

// The value of an extended attribute, or nothing when the file has none by that name.
std::optional<std::string> attributeOf(const fs::path& p, const char* name)
{
    // Any getxattr failure gives nullopt, not only a missing name. The values used here are short.
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(p.c_str(), name, value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

// An access list as the system stores it in system.posix_acl_*: owner, one named
// user, group, mask, others.
std::string accessList(uid_t namedUser, int userPerm, int groupPerm, int maskPerm, int otherPerm)
{
    // Little-endian: a 4-byte version, then one 8-byte entry per tag (2-byte tag, 2-byte
    // permission, 4-byte id). Five entries make 44 bytes.
    std::string bytes;
    // Writes the lowest byte first.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
    };
    // The entries whose id is 0xFFFFFFFF carry no user or group, only the named-user entry uses
    // its id.
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        bytes += char(tag & 0xFF);
        bytes += char(tag >> 8);
        bytes += char(perm & 0xFF);
        bytes += char(perm >> 8);
        put32(id);
    };
    // These entries are in a fixed order, and a list written here is compared byte for byte with
    // what is read back later.
    put32(2);                   // the format's version
    entry(0x01, 6, 0xFFFFFFFF); // the owner
    entry(0x02, std::uint16_t(userPerm), namedUser);
    entry(0x04, std::uint16_t(groupPerm), 0xFFFFFFFF);
    entry(0x10, std::uint16_t(maskPerm), 0xFFFFFFFF);
    entry(0x20, std::uint16_t(otherPerm), 0xFFFFFFFF);
    return bytes;
}

// Skips where this file system keeps no extended attributes of the kind.
#define VEIL_REQUIRE_ATTRIBUTE(file, name, value)                                                            \
    if (::setxattr((file).c_str(), name, (value).data(), (value).size(), 0) != 0)                            \
    GTEST_SKIP() << "the file system under " << (file).parent_path() << " keeps no " << name                 \
                 << " attribute: " << std::strerror(errno)

// A file with a second name cannot be replaced by a rename without splitting the names. So every
// way of saving must write in place, keeping the inode and the link count of 2.
TEST_F(Files, AFileWithOtherNamesIsWrittenInPlaceSoEveryNameSeesTheNewBytes)
{
    const fs::path p = dir / "photo.jpg";
    const fs::path other = dir / "also.jpg";
    const std::string picture = veil::testing::tinyJpeg(8, 8);
    writeFile(p, picture + "old trailer");
    fs::create_hard_link(p, other);
    writeFile(dir / "source.jpg", "another picture");
    // Taken once. Every case must leave this same inode in place.
    const ino_t inode = inodeOf(p);
    struct Case {
        const char* name;
        std::function<vp::IoResult()> write;
        std::string expected;
    };
    for (const Case& c : {
             Case{"whole parts",
                  [&] {
                      return vp::writeWholeFile(stored(p), {picture, "+one"}, {true, 4});
                  },
                  picture + "+one"},
             Case{"in place, head kept",
                  [&] {
                      // The size is read when the case runs, because the case before changed the
                      // file.
                      const std::uint64_t size = fs::file_size(p);
                      return vp::writeWholeFile(stored(p), {stored(p), picture.size(), size}, {"+two"},
                                                {true, 4});
                  },
                  picture + "+two"},
             Case{"a copy of another file over it",
                  [&] {
                      return vp::writeWholeFile(stored(p), {stored(dir / "source.jpg"), 15, 15}, {"+three"},
                                                {true, 6});
                  },
                  "another picture+three"},
             Case{"through the other name",
                  [&] {
                      return vp::writeWholeFile(stored(other), {picture, "+four"}, {true, 5});
                  },
                  picture + "+four"},
         }) {
        // A failure shows the layer's reason next to the case name.
        const auto r = c.write();
        ASSERT_TRUE(r) << c.name << ": " << r.reason;
        EXPECT_EQ(readFile(p), c.expected) << c.name;
        EXPECT_EQ(readFile(other), c.expected) << c.name;
        // Saving through "also.jpg" must also keep the inode, so both names still lead to one
        // file.
        EXPECT_EQ(inodeOf(p), inode) << c.name;
        EXPECT_EQ(fs::hard_link_count(p), 2u) << c.name;
    }
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"also.jpg", "photo.jpg", "source.jpg"}));
}

TEST_F(Files, AFailedWriteToAFileWithOtherNamesLeavesEveryNameWithTheOldBytes)
{
    const fs::path p = dir / "photo.jpg";
    const std::string old = std::string(3u << 20, 'p') + "old trailer";
    writeFile(p, old);
    fs::create_hard_link(p, dir / "also.jpg");
    // Fails the second of the big part's writes, after part of the new bytes already went into the
    // shared inode.
    vp::testing::failNthWrite(2, ENOSPC);
    const auto r = vp::writeWholeFile(stored(p), {std::string(20u << 20, 'x'), "trailer"}, {true, 7});
    EXPECT_FALSE(r);
    // The old bytes were put back, so both names read the old content.
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(readFile(p), old);
    EXPECT_EQ(readFile(dir / "also.jpg"), old);
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"also.jpg", "photo.jpg"}));
}

TEST_F(Files, ExtendedAttributesAndAccessListsAreKept)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "old picture");
    const std::string label = "from the camera";
    // Skips the whole test where user attributes cannot be set, since there is then nothing to
    // check.
    VEIL_REQUIRE_ATTRIBUTE(p, "user.veil.test", label);
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    // The named user may read and write; the mask lets them.
    const std::string list = accessList(1234, 6, 4, 6, 0);
    // Access lists may be unsupported even where user attributes work, so the list is checked only
    // if it was set.
    const bool lists = ::setxattr(p.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
    // Read after the list is set, because setting a list with a mask makes the mask show as the
    // mode's group bits.
    const mode_t mode = modeOf(p);
    const ino_t inode = inodeOf(p);
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}, {true, 11}));
    EXPECT_EQ(readFile(p), "new picture");
    EXPECT_EQ(attributeOf(p, "user.veil.test"), label);
    if (lists) {
        EXPECT_EQ(attributeOf(p, "system.posix_acl_access"), list);
    }
    EXPECT_EQ(modeOf(p), mode) << std::oct << mode;
    // They went with a new file: the rename still stands in for the old one.
    EXPECT_NE(inodeOf(p), inode);
    // The rename left no temporary name behind.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});
}

TEST_F(Files, AnAccessListTheFolderGivesNewFilesIsNotAddedToAFileWithoutOne)
{
    const fs::path folder = dir / "shared";
    fs::create_directory(folder);
    const std::string inherited = accessList(1234, 7, 5, 7, 5);
    // A default list on the folder is copied to new files made in it. Skips where the file system
    // keeps no lists.
    if (::setxattr(folder.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "the file system under " << dir.path() << " keeps no access lists";
    const fs::path p = folder / "photo.jpg";
    writeFile(p, "old picture");
    // writeFile made the file in that folder, so it inherited the list. Removing it gives a file
    // without one, the case under test.
    ASSERT_EQ(::removexattr(p.c_str(), "system.posix_acl_access"), 0);
    // Set after the removal, so the mode reflects no list at all.
    ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}));
    // The save's new file is made in the same folder, but it must not come out with the inherited
    // list.
    EXPECT_EQ(attributeOf(p, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(modeOf(p), mode_t(0600));
}

// Runs `body` in a child process in which the system refuses the calls `calls` with
// `error` (a seccomp filter, the way a file system that does not support them answers);
// the body's answer comes back through the exit status. Empty when this machine
// cannot filter calls, with the reason.
std::optional<std::string> whereRefused(const std::vector<long>& calls, int error,
                                        const std::function<bool()>& body, bool& answer)
{
#if defined(__x86_64__)
    // The architecture is checked first, because system-call numbers mean different things on
    // different architectures.
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return "no system-call filter for this processor here";
#endif
    // Loads the architecture and kills the process if it does not match (the jump skips the kill
    // when it does), then loads the call number for the checks that follow.
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // One pair per refused call: if the number matches, fall through to the return of the errno,
    // otherwise skip it. With two calls the program has 4 + 4 + 1 = 9 instructions.
    for (const long call : calls) {
        // In the jump, 0 means go to the next instruction (the refusal) and 1 means skip it.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
        filter.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA)));
    }
    // Any call not listed is allowed.
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // A sock_fprog counts its instructions in an unsigned short.
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // The filter applies only to the child and cannot be removed, so the body runs in a forked
    // process and the test process stays unfiltered.
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        // PR_SET_NO_NEW_PRIVS must be set before a filter can be installed without CAP_SYS_ADMIN.
        // Exit 3 marks a filter that could not be put in place, apart from the body's 0 or 1.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    // The body's result comes back only as the exit status, so the parent needs the status of this
    // child.
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal, a kill by the filter, or exit 3 all count as filtering unavailable, so the caller
    // skips rather than fails.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return "the system would not filter calls here (status " + std::to_string(status) + ")";
    // Exit 0 means the body returned true.
    answer = WEXITSTATUS(status) == 0;
    return std::nullopt;
}

TEST_F(Files, WhatCannotBeGivenToANewFileGetsTheOldFileWrittenInPlace)
{
    // fchmodat2 and plain chmod are listed only where this architecture has them.
    const std::vector<long> chmodCalls{SYS_fchmod, SYS_fchmodat,
#ifdef SYS_fchmodat2
                                       SYS_fchmodat2,
#endif
#ifdef SYS_chmod
                                       SYS_chmod
#endif
    };
    // Every way of setting an attribute, so the save cannot get past the refusal by another path.
    const std::vector<long> attributeCalls{SYS_fsetxattr, SYS_setxattr, SYS_lsetxattr};
    // chown and lchown exist only on some architectures, so they go under the same test.
    const std::vector<long> ownerCalls{SYS_fchown, SYS_fchownat,
#ifdef SYS_chown
                                       SYS_chown, SYS_lchown
#endif
    };
    struct Case {
        const char* name;
        std::vector<long> refused;
        int error;
        mode_t mode;
        bool attribute; // the file carries user.veil.test
        uid_t owner;    // the file's owner (the tests run as root: 0 is ours)
        bool replaced;  // a new file took its place, rather than the file written in place
    };
    // In "mode refused, already right" the mode is 0600, which a new file has anyway, so no chmod
    // is needed and the rename goes ahead. In each other refused case, something the new file
    // could not get forces a rewrite in place, which keeps the inode.
    for (const Case& c : {
             // The mode already matches the new file's (0600): a refusal costs nothing.
             Case{"mode refused, already right", chmodCalls, EPERM, 0600, false, 0, true},
             Case{"mode refused, another one wanted", chmodCalls, EPERM, 0644, false, 0, false},
             Case{"attributes not supported", attributeCalls, EOPNOTSUPP, 0600, true, 0, false},
             Case{"owner refused", ownerCalls, EPERM, 0600, false, 1234, false},
             Case{"nothing refused", {}, 0, 0644, true, 1234, true},
         }) {
        const fs::path p = dir / "photo.jpg";
        writeFile(p, "old picture");
        // The mode is set before the owner. Giving the file to owner 0 in the default cases
        // changes nothing.
        ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
        if (c.attribute) {
            const std::string value = "kept";
            VEIL_REQUIRE_ATTRIBUTE(p, "user.veil.test", value);
        }
        // Owner and group are set to the same number, so the checks below compare both with
        // c.owner.
        ASSERT_EQ(::chown(p.c_str(), c.owner, c.owner), 0);
        const ino_t inode = inodeOf(p);
        bool written = false;
        // The save runs in the filtered child, and the parent reads its answer and checks the file
        // afterwards.
        if (const auto reason = whereRefused(
                c.refused, c.error,
                [&] {
                    return bool(vp::writeWholeFile(stored(p), {"new picture"}, {true, 11}));
                },
                written))
            GTEST_SKIP() << *reason;
        // Every case must succeed. A refusal changes only how the file is saved, never whether.
        EXPECT_TRUE(written) << c.name;
        EXPECT_EQ(readFile(p), "new picture") << c.name;
        EXPECT_EQ(modeOf(p), c.mode) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner) << c.name;
        EXPECT_EQ(st.st_gid, c.owner) << c.name;
        if (c.attribute) {
            EXPECT_EQ(attributeOf(p, "user.veil.test"), "kept") << c.name;
        }
        // The inode changes exactly when a new file took the old one's place.
        EXPECT_EQ(inodeOf(p) != inode, c.replaced) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << c.name;
        // Removed so that the next case's attribute and owner start clean.
        fs::remove(p);
    }
}

// Another user's picture that the saving user may write as a member of its group.
TEST_F(Files, AMemberOfTheGroupSavingAnotherUsersPictureKeepsItsOwnerGroupAndMode)
{
    // The file owners and the group switching need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    // Two uids and three gids. The saver is a member of shared and saversOwn but not of foreign.
    constexpr uid_t owner = 1234;
    constexpr uid_t saver = 1235;
    constexpr gid_t shared = 2345;    // both users'
    constexpr gid_t saversOwn = 2346; // the saver's own group
    constexpr gid_t foreign = 2347;   // not the saver's
    // The saver may make files in the folder, and so could take the picture over.
    const fs::path folder = dir / "shared";
    fs::create_directory(folder);
    // 01777: everyone can write to the folder, with the sticky bit set.
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    struct Case {
        const char* name;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t mode;
        bool replaced; // a new file took its place
    };
    // Another user's file can only be rewritten in place. The saver's own file with a group they
    // belong to can be replaced, since the new file can be given that group. A group the saver is
    // not in cannot be given, so that file is rewritten in place.
    for (const Case& c : {
             // 0664 gives the shared group write access, which the saver has as a member.
             Case{"another user's", owner, shared, 0664, false},
             Case{"another user's, readable by all", owner, shared, 0666, false},
             // Only the group differs from a new file's: it is given to the new one.
             Case{"the saver's, in another of their groups", saver, shared, 0640, true},
             // The saver is not in the group and cannot give it: written in place.
             Case{"the saver's, in a group not theirs", saver, foreign, 0644, false},
         }) {
        const fs::path p = folder / "photo.jpg";
        const std::string picture = veil::testing::tinyJpeg(8, 8);
        writeFile(p, picture + "old trailer");
        ASSERT_EQ(::chown(p.c_str(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
        const ino_t inode = inodeOf(p);
        const std::uint64_t size = fs::file_size(p);
        // Only the child changes identity, so the test process stays root for the checks that
        // follow.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Groups first, then gid, then uid: once the uid is dropped, the other two calls would
            // be refused.
            const gid_t groups[] = {saversOwn, shared};
            // The saver's primary group is saversOwn, so a new file gets that group until it is
            // changed.
            if (::setgroups(2, groups) != 0 || ::setresgid(saversOwn, saversOwn, saversOwn) != 0 ||
                ::setresuid(saver, saver, saver) != 0)
                ::_exit(3);
            // The head keeps the picture and replaces its trailer. The child's exit status carries
            // the result back.
            const auto r =
                vp::writeWholeFile(stored(p), {stored(p), picture.size(), size}, {"new trailer"}, {true, 11});
            ::_exit(r ? 0 : 1);
        }
        // A failed save and a failed identity switch both show up as a nonzero exit status.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.fileOwner) << c.name;
        EXPECT_EQ(st.st_gid, c.fileGroup) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(readFile(p), picture + "new trailer") << c.name;
        // The inode changes only where replaced is expected, so each case shows which way it was
        // saved.
        EXPECT_EQ(st.st_ino != inode, c.replaced) << c.name;
        EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"photo.jpg"}) << c.name;
        fs::remove(p);
    }
}

// --- a file changed since it was read ------------------------------------------------

TEST_F(Files, TheStampComesFromEveryReadAndChangesWithTheFile)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "picture");
    // Three stamps, one from each way of reading: readFileStamp, readWholeFile and readFileTail.
    vp::FileStamp stat, whole, tail;
    // Taken on the same unchanged file. Every way of reading must give the same stamp.
    ASSERT_TRUE(vp::readFileStamp(stored(p), stat));
    vp::Bytes bytes;
    ASSERT_TRUE(vp::readWholeFile(stored(p), bytes, nullptr, &whole));
    ASSERT_TRUE(vp::readFileTail(stored(p), 2, bytes, nullptr, nullptr, &tail));
    // A stamp is compared as a whole, so any field that differs makes it unequal.
    EXPECT_EQ(whole, stat);
    EXPECT_EQ(tail, stat);
    EXPECT_EQ(stat.size, 7u);
    EXPECT_EQ(stat.file, inodeOf(p));

    // Each case changes one thing about the file and checks that the stamp notices it.
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // In the first case the bytes have the same length and the time moves on. In the second
    // everything matches except the inode. In the third only the size moves.
    for (const Case& c : {
             Case{"same size, written later",
                  [&] {
                      writeFile(p, "PICTURE");
                      // The access time is left alone (UTIME_OMIT), and the modification time is
                      // set 5 seconds past the stamp's. Here modified is in nanoseconds.
                      const timespec later[2] = {{0, UTIME_OMIT}, {stat.modified / 1000000000 + 5, 0}};
                      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), later, 0), 0);
                  }},
             Case{"another file, same bytes and time",
                  [&] {
                      writeFile(dir / "twin.jpg", "picture");
                      // Copies the stamp's time to the nanosecond, seconds and remainder, so only
                      // the file's identity can tell the two apart.
                      const timespec same[2] = {
                          {0, UTIME_OMIT}, {stat.modified / 1000000000, long(stat.modified % 1000000000)}};
                      ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "twin.jpg").c_str(), same, 0), 0);
                      // The rename puts a new inode under the old name.
                      fs::rename(dir / "twin.jpg", p);
                  }},
             Case{"grown", [&] { writeFile(p, "picture+"); }},
         }) {
        // Each case starts from the original bytes and takes a fresh stamp.
        writeFile(p, "picture");
        ASSERT_TRUE(vp::readFileStamp(stored(p), stat));
        c.change();
        vp::FileStamp now;
        ASSERT_TRUE(vp::readFileStamp(stored(p), now));
        // If any case gave an equal stamp, a change would go unnoticed.
        EXPECT_NE(now, stat) << c.name;
    }
    // A missing file and a directory give no stamp.
    EXPECT_FALSE(vp::readFileStamp(stored(dir / "missing.jpg"), stat));
    EXPECT_FALSE(vp::readFileStamp(stored(dir.path()), stat));
}

// A head given with the stamp seen when its file was read: if the file is no longer that one, the
// save must fail with changed set before writing anything, even into a different target.
TEST_F(Files, AHeadWhoseFileIsNoLongerTheOneReadWritesNothing)
{
    const fs::path p = dir / "photo.jpg";
    const std::string picture = veil::testing::tinyJpeg(8, 8);
    struct Case {
        const char* name;
        std::function<void()> change; // after the stamp was taken
        fs::path target;              // the file written
    };
    // "OLD" has the same length as "old", so the size alone cannot reveal the change. The copy has
    // the same bytes in a new inode. The last case writes to out.jpg, which must not appear.
    for (const Case& c : {
             Case{"rewritten, same size", [&] { writeFile(p, picture + "OLD"); }, p},
             Case{"replaced by a copy",
                  [&] {
                      writeFile(dir / "copy.jpg", readFile(p));
                      fs::rename(dir / "copy.jpg", p);
                  },
                  p},
             Case{"rewritten, saved into a copy", [&] { writeFile(p, picture + "OLD"); }, dir / "out.jpg"},
         }) {
        // Each case restarts from the same content.
        writeFile(p, picture + "old");
        // The stamp's time must be able to tell the change apart.
        const timespec earlier[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        // The time is set well in the past, so a rewrite made now gets a different modification
        // time.
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), earlier, 0), 0);
        vp::FileStamp seen;
        ASSERT_TRUE(vp::readFileStamp(stored(p), seen));
        c.change();
        const std::string before = readFile(p);
        // The size is taken after the change, so the size check passes and only the stamp can
        // reveal the change.
        const std::uint64_t size = fs::file_size(p);
        // The head keeps picture.size() bytes of photo.jpg and checks them against seen.
        const auto r =
            vp::writeWholeFile(stored(c.target), {stored(p), picture.size(), size, seen}, {"new"}, {true, 3});
        EXPECT_FALSE(r) << c.name;
        // changed tells the caller the file moved on under them, apart from a disk failure.
        EXPECT_TRUE(r.changed) << c.name;
        EXPECT_FALSE(r.replaced || r.damaged) << c.name;
        EXPECT_EQ(readFile(p), before) << c.name;
        // Covers the out.jpg case: not even an empty target was made.
        EXPECT_FALSE(fs::exists(dir / "out.jpg")) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << c.name;
    }
}

// The stamp a save returns must equal a fresh read of the file, so the next save can pass it on as
// the head's stamp.
TEST_F(Files, AWriteGivesTheStampOfTheFileItWrote)
{
    const fs::path p = dir / "photo.jpg";
    const std::string picture = veil::testing::tinyJpeg(8, 8);
    writeFile(p, picture + "old");
    fs::create_directory(dir / "linked");
    writeFile(dir / "linked" / "photo.jpg", picture + "old");
    // The second name makes the saves to linked/photo.jpg rewrite in place, while the saves to
    // photo.jpg use the rename.
    fs::create_hard_link(dir / "linked" / "photo.jpg", dir / "linked" / "also.jpg");
    // One save after another, each with the stamp the one before gave: the rename, and
    // the write in place of a file with two names.
    for (const fs::path& file : {p, dir / "linked" / "photo.jpg"}) {
        vp::FileStamp stamp;
        ASSERT_TRUE(vp::readFileStamp(stored(file), stamp));
        for (const char* text : {"one", "two", "three"}) {
            // The head is the picture, and the expected size comes from the previous stamp. That
            // size is right only if the returned stamp matches the file as written.
            const auto r = vp::writeWholeFile(stored(file), {stored(file), picture.size(), stamp.size, stamp},
                                              {text}, {true, 3});
            ASSERT_TRUE(r) << file << " " << text << ": " << r.reason;
            vp::FileStamp now;
            ASSERT_TRUE(vp::readFileStamp(stored(file), now));
            // Compared against a fresh read, so a stamp taken before the write finished would not
            // match.
            EXPECT_EQ(r.stamp, now) << file << " " << text;
            EXPECT_EQ(readFile(file), picture + text);
            // The next pass uses this stamp. A wrong one would make it fail as "changed".
            stamp = r.stamp;
        }
    }
}

// --- the read-back of the size ----------------------------------------------------------

TEST_F(Files, TheReadBackCatchesAFileOfTheWrongSizeWithTheRightEnd)
{
    // A plain folder first, so the first save uses the rename.
    const fs::path folder = dir / "shelf";
    fs::create_directory(folder);
    const fs::path p = folder / "photo.jpg";
    const std::string old = veil::testing::tinyJpeg(8, 8) + "old trailer";
    writeFile(p, old);
    // repeatedPiece stores the first write twice. Whatever it held, the file still ends in
    // "trailer" but is longer than the 14 bytes written, so only the size check can catch it.
    const auto save = [&] {
        // Armed again on every call, because each fault is used up by the write it hits.
        vp::testing::corruptNextWrite(vp::testing::Corruption::repeatedPiece);
        return vp::writeWholeFile(stored(p), {"picture", "trailer"}, {true, 7});
    };
    // The first save uses the rename and fails before it, leaving the old file.
    const auto r = save();
    EXPECT_FALSE(r);
    // The size has its own reason text, separate from the one for differing bytes.
    EXPECT_EQ(r.reason, "The data read back differs in size from what was written");
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(readFile(p), old);
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"photo.jpg"});

    // Written in place, the old bytes go back.
    const RefusingFolder refusing(folder);
    // With the folder refusing new files, the second save rewrites in place and has to put the old
    // bytes back.
    if (!refusing.on())
        GTEST_SKIP() << "chattr +i is not supported on " << dir.path();
    // The same fault, now on the save that rewrites in place.
    const auto inPlace = save();
    EXPECT_FALSE(inPlace);
    EXPECT_EQ(inPlace.reason, "The data read back differs in size from what was written");
    // The old bytes went back, so nothing was lost.
    EXPECT_FALSE(inPlace.damaged);
    EXPECT_EQ(readFile(p), old);
}

// --- a write in place that cannot be undone ---------------------------------------------

TEST_F(Files, AWriteInPlaceThatCannotBeUndoneKeepsTheOldContentWhereTheUserFindsIt)
{
    // A folder for the user's own files, so the test does not touch the real one.
    const ScratchDir own;
    // The variable that names the user's folder comes from the fixtures. EnvValue points it at the
    // scratch folder for this test.
    const std::string variable = veil::testing::userFolderVariable();
    // Restores the variable when the test ends, see EnvValue.
    EnvValue userFolder(variable.c_str(), own.path().string());
    const std::string picture(3u << 20, 'p');
    const std::string old = picture + "old trailer";
    const std::string big(20u << 20, 'x');
    fs::create_directory(dir / "linked");
    fs::create_directory(dir / "refusing");
    struct Case {
        const char* name;
        fs::path file;
        bool headInPlace;
        fs::path kept;
    };
    // The first case keeps the old content beside the file as photo.old.jpg. The second finds that
    // name taken and gets photo.old-2.jpg. The third cannot make a file beside it and keeps it
    // under veil in the user's folder.
    for (const Case& c : {
             // Beside the file, where the folder takes files.
             Case{"other names", dir / "linked" / "photo.jpg", false, dir / "linked" / "photo.old.jpg"},
             Case{"other names, head in place", dir / "linked" / "photo.jpg", true,
                  dir / "linked" / "photo.old-2.jpg"},
             // Else in the user's own folder.
             Case{"folder refuses files", dir / "refusing" / "photo.jpg", true,
                  own / "veil" / "photo.old.jpg"},
         }) {
        // The old content is written again before each case, including through the hard link made
        // the first time.
        writeFile(c.file, old);
        // The second name is made once. It is what forces a rewrite in place in the linked folder.
        if (c.file.parent_path() == dir / "linked" && !fs::exists(dir / "linked" / "also.jpg"))
            fs::create_hard_link(c.file, dir / "linked" / "also.jpg");
        // Only the third case needs the folder to refuse new files.
        std::optional<RefusingFolder> refusing;
        if (c.file.parent_path() == dir / "refusing") {
            refusing.emplace(dir / "refusing");
            if (!refusing->on())
                GTEST_SKIP() << "chattr +i is not supported on " << dir.path();
        }
        // The disk fails at the new trailer's second piece and stays failed.
        vp::testing::failWritesFrom(2, EIO);
        // The second write fails and every write after it too, so the old bytes cannot be written
        // back. The save has to keep them elsewhere and report damaged.
        const auto r = c.headInPlace
                           ? vp::writeWholeFile(stored(c.file), {stored(c.file), picture.size(), old.size()},
                                                {big, "trailer"}, {true, 7})
                           : vp::writeWholeFile(stored(c.file), {big, "trailer"}, {true, 7});
        // Disarmed before the folder flag is cleared and before any check reads the files.
        vp::testing::resetFaults();
        // The flag is cleared before the checks, so the kept copy can be read and the folder
        // removed whatever happens.
        refusing.reset();
        EXPECT_FALSE(r) << c.name;
        // damaged marks the case where the file under its name no longer holds the old content.
        EXPECT_TRUE(r.damaged) << c.name;
        EXPECT_EQ(r.reason, "Input/output error; the old content could not be put back") << c.name;
        // keptAs names where the old bytes went, so the caller can tell the user.
        EXPECT_EQ(r.keptAs, stored(c.kept)) << c.name;
        EXPECT_TRUE(readFile(c.kept) == old) << c.name;
        // 0600 whatever the original's mode was.
        EXPECT_EQ(modeOf(c.kept), mode_t(0600)) << c.name; // it may hold a text: the user's alone
    }
}

TEST_F(Files, ADirectoryOrFifoTargetOrAMissingFolderFailsWithoutATrace)
{
    fs::create_directory(dir / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    struct Case {
        fs::path path;
        std::string reason;
    };
    for (const Case& c :
         {Case{dir / "folder.jpg", "Is a directory"}, Case{dir / "pipe.jpg", "Not a regular file"},
          Case{dir / "no" / "such.jpg", "No such file or directory"}}) {
        // Nothing can free a blocked call here, so unblock does nothing. withoutBlocking still
        // reports the hang.
        const auto r = withoutBlocking([&] { return vp::writeWholeFile(stored(c.path), {"x"}); }, [] {});
        EXPECT_FALSE(r) << c.path;
        EXPECT_EQ(r.reason, c.reason) << c.path;
    }
    // The list holds only what the test made, so no temporary file was left and no folder was
    // created.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"folder.jpg", "pipe.jpg"}));
}

TEST_F(Files, ASharedHoldMakesAWriteFailUntilItIsReleased)
{
    const fs::path p = dir / "held.jpg";
    writeFile(p, "old picture");
    // Passed to a read, it keeps a hold on the file for as long as it is held.
    vp::SharedHold hold;
    vp::Bytes bytes;
    // Reading with a hold also gives the bytes as usual.
    ASSERT_TRUE(vp::readWholeFile(stored(p), bytes, &hold));
    EXPECT_EQ(bytes, "old picture");

    // Another reader may share it.
    vp::SharedHold second;
    EXPECT_TRUE(vp::readWholeFile(stored(p), bytes, &second));
    second.release();

    // While another program holds the file, the save refuses before changing anything.
    const auto r = vp::writeWholeFile(stored(p), {"new picture"});
    EXPECT_FALSE(r);
    // The layer's own reason, not a system text.
    EXPECT_EQ(r.reason, "In use by another program");
    EXPECT_EQ(readFile(p), "old picture");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"held.jpg"});

    // The hold survives a move: the new owner still keeps the write out until release.
    vp::SharedHold moved = std::move(hold);
    // Still held by `moved`, so the save still fails.
    EXPECT_FALSE(vp::writeWholeFile(stored(p), {"new picture"}));
    moved.release();
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}));
    EXPECT_EQ(readFile(p), "new picture");
}

// A hold taken in another process also stops the save, and it ends with that process.
TEST_F(Files, AHoldInAnotherProcessMakesAWriteFail)
{
    const fs::path p = dir / "held.jpg";
    writeFile(p, "old picture");
    // ready tells the parent the hold was taken ('y') or not ('n'). done tells the child to exit.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The child keeps its hold until the parent writes to done.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only reads, holds and exits with _exit, without running the test framework.
    if (child == 0) {
        vp::SharedHold hold;
        vp::Bytes bytes;
        // The read and the hold happen before the byte is sent, so the parent's save always meets
        // the hold.
        const char ok = vp::readWholeFile(stored(p), bytes, &hold) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    // The parent waits here until the child holds the file.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    // Tried while the child still holds the file. The child is released only after this.
    const auto r = vp::writeWholeFile(stored(p), {"new picture"});
    (void)!::write(done[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // All four pipe ends are closed, in both processes' copies.
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    EXPECT_FALSE(r);
    EXPECT_EQ(readFile(p), "old picture");
    // Once the child has exited, its hold is gone and the save goes through.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}));
    EXPECT_EQ(readFile(p), "new picture");
}

// The head taken from a file comes first in the written file, and the given parts follow it.
TEST_F(Files, AHeadTakenFromAFileIsCopiedInFrontOfTheParts)
{
    const fs::path source = dir / "photo.jpg";
    // 20 MiB, spanning several writes, so the copy also works in pieces.
    std::string picture(20u << 20, '\0');
    // Each byte is derived from its index, so a piece out of place or missing changes the content.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 2654435761u >> 11);
    writeFile(source, picture + "old trailer");
    // "old trailer" is 11 bytes, so size is 20 MiB + 11.
    const std::uint64_t size = picture.size() + 11;

    // Into another file, and in place (the head read from the file being replaced).
    ASSERT_TRUE(
        vp::writeWholeFile(stored(dir / "copy.jpg"), {stored(source), size, size}, {"+new"}, {true, 4}));
    // The whole source was copied, and "+new" was added after it.
    EXPECT_EQ(readFile(dir / "copy.jpg"), picture + "old trailer+new");
    // In place: the 20 MiB picture stays, the 11-byte trailer is replaced, and the read-back
    // compares "new trailer", 11 bytes.
    ASSERT_TRUE(vp::writeWholeFile(stored(source), {stored(source), picture.size(), size},
                                   {"new", " trailer"}, {true, 11}));
    EXPECT_EQ(readFile(source), picture + "new trailer");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"copy.jpg", "photo.jpg"}));
}

// A head copy that fails half-way, or a head whose file no longer matches what was read, must
// leave the file and its folder as they were.
TEST_F(Files, AHeadCopyThatFailsOrAHeadThatChangedLeavesTheOldFile)
{
    const fs::path p = dir / "photo.jpg";
    const std::string old = std::string(20u << 20, 'p') + "old trailer";
    writeFile(p, old);
    struct Case {
        const char* name;
        int failingWrite; // 0: none
        std::uint64_t length;
        std::uint64_t wholeSize;
        std::string reason;
    };
    // Writes 1 and 2 fail inside the 20 MiB head copy, and write 4 fails among the parts after it.
    // "file grew" states a size one byte smaller than the real one. A head one byte longer than
    // the file cannot be taken. Both of the last two fail as "changed".
    for (const Case& c :
         {Case{"first piece", 1, 20u << 20, old.size(), "No space left on device"},
          Case{"middle piece", 2, 20u << 20, old.size(), "No space left on device"},
          Case{"the parts after it", 4, 20u << 20, old.size(), "No space left on device"},
          Case{"file grew", 0, 20u << 20, old.size() - 1, "The file changed since it was read"},
          Case{"head longer than file", 0, old.size() + 1, old.size(),
               "The file changed since it was read"}}) {
        // 0 arms nothing, for the cases that fail on size.
        if (c.failingWrite)
            vp::testing::failNthWrite(c.failingWrite, ENOSPC);
        // Head and target are the same file, so any failure must leave its old bytes.
        const auto r =
            vp::writeWholeFile(stored(p), {stored(p), c.length, c.wholeSize}, {"new trailer"}, {true, 11});
        vp::testing::resetFaults();
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(readFile(p), old) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << c.name;
    }
    // A head whose file does not exist fails with the system's reason, and no target is created.
    const auto missing =
        vp::writeWholeFile(stored(dir / "copy.jpg"), {stored(dir / "gone.jpg"), 1, 1}, {"x"});
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.reason, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "copy.jpg"));
}

// One tail read also reports the file's full size.
TEST_F(Files, ATailReadAlsoGivesTheFileSize)
{
    writeFile(dir / "a.bin", "0123456789");
    vp::Bytes tail;
    std::uint64_t size = 0;
    // 3 bytes of a 10-byte file.
    ASSERT_TRUE(vp::readFileTail(stored(dir / "a.bin"), 3, tail, &size));
    EXPECT_EQ(tail, "789");
    EXPECT_EQ(size, 10u);
}

TEST_F(Files, ABigFileIsWrittenWhole)
{
    // 24 MiB, with bytes derived from the index, spanning several writes.
    std::string big(24u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 2654435761u >> 13);
    const fs::path p = dir / "big.jpg";
    writeFile(p, "old");
    // The trailer is 10 bytes, so the whole trailer is read back and compared. It includes bytes
    // above 0x7F.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {big, "\xA1\xF1text*\xA3\xA3*"}, {true, 10}));
    EXPECT_EQ(readFile(p), big + "\xA1\xF1text*\xA3\xA3*");
}

// --- names -------------------------------------------------------------------

TEST_F(Files, StoredPathsNameFilesByTheirUnicodeNames)
{
    // fromUtf8 turns the UTF-8 name into the stored Text. The next assertion shows the two byte
    // strings differ.
    const auto name = veil::platform::text::fromUtf8((dir / "图片 ● 😀.jpg").string());
    ASSERT_TRUE(name.has_value());
    // If the conversion changed nothing, this test would only repeat the ASCII ones.
    ASSERT_NE(*name, (dir / "图片 ● 😀.jpg").string()); // really converted
    ASSERT_TRUE(vp::writeWholeFile(*name, {"picture"}));
    EXPECT_EQ(readFile(dir / "图片 ● 😀.jpg"), "picture");
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(*name, got));
    EXPECT_EQ(got, "picture");
    EXPECT_TRUE(vp::pathExists(*name));
    EXPECT_TRUE(vp::removeFile(*name));
    EXPECT_FALSE(fs::exists(dir / "图片 ● 😀.jpg"));
}

// A name that cannot be decoded is refused by writing, reading and the exists check. None of them
// may fall back to some other name.
TEST_F(Files, ANameThatDoesNotDecodeIsRefusedNotGuessed)
{
    // A file already in the folder, which none of the bad names may reach.
    writeFile(dir / "a\xEF\xBF\xBD.jpg", "someone else's file");
    // A stray 0xFF byte, an embedded NUL (the 7-character literal keeps it), and an empty Text.
    for (const vp::Text& bad :
         {stored(dir.path()) + "/a\xFF.jpg", stored(dir.path()) + std::string("/a\0.jpg", 7), vp::Text()}) {
        // Nothing is written for any of them.
        EXPECT_FALSE(vp::writeWholeFile(bad, {"x"}));
        vp::Bytes got;
        EXPECT_FALSE(vp::readWholeFile(bad, got));
        EXPECT_FALSE(vp::pathExists(bad));
    }
    // The file already there keeps its bytes and stays the only entry.
    EXPECT_EQ(readFile(dir / "a\xEF\xBF\xBD.jpg"), "someone else's file");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"a\xEF\xBF\xBD.jpg"});
}

TEST_F(Files, ExistsAndRemove)
{
    writeFile(dir / "st.tmp", "x");
    fs::create_directory(dir / "folder");
    // A link to nothing: pathExists looks at the name itself, not at where the link leads.
    fs::create_symlink("gone", dir / "dangling");
    EXPECT_TRUE(vp::pathExists(stored(dir / "st.tmp")));
    EXPECT_TRUE(vp::pathExists(stored(dir / "folder")));
    // True although the link's target does not exist.
    EXPECT_TRUE(vp::pathExists(stored(dir / "dangling")));
    EXPECT_FALSE(vp::pathExists(stored(dir / "missing")));

    EXPECT_TRUE(vp::removeFile(stored(dir / "st.tmp")));
    EXPECT_FALSE(fs::exists(dir / "st.tmp"));
    EXPECT_TRUE(vp::removeFile(stored(dir / "dangling")));
    EXPECT_FALSE(fs::is_symlink(dir / "dangling"));
    // removeFile removes files and links, but not directories.
    EXPECT_FALSE(vp::removeFile(stored(dir / "folder")));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_FALSE(vp::removeFile(stored(dir / "missing")));
}

// --- the program's place and starting programs --------------------------------

// --- Path rules --------------------------------------------------------------------

struct PathRow {
    // The input path, or the folder for joinPath.
    std::string given;
    std::string name; // joinPath only
    std::string expected;
};

// An empty folder, which programDirectory gives for the root, joins to "/st.tmp", not "st.tmp".
TEST(Paths, JoinPutsOneSlashBetweenFolderAndName)
{
    // The stored bytes after /opt/ pass through unchanged. On POSIX a backslash is an ordinary
    // character in a name.
    const PathRow rows[] = {
        {"/opt/veil", "st.tmp", "/opt/veil/st.tmp"},
        {"", "st.tmp", "/st.tmp"}, // programDirectory gives "" for the root
        {"/", "st.tmp", "/st.tmp"},
        {"/opt/\xCD\xBC", "a.jpg", "/opt/\xCD\xBC/a.jpg"}, // 图
        {"C:\\pics", "a.jpg", "C:\\pics/a.jpg"},           // a backslash is part of a name here
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(vp::joinPath(row.given, row.name), row.expected) << row.given;
}

// The last slash decides: "/a.jpg" gives "/", a name with no slash gives "", and a trailing slash
// is dropped with nothing after it.
TEST(Paths, TheFolderIsEverythingBeforeTheLastSlash)
{
    // A backslash does not split, so "/tmp/C:\\pics\\a.jpg" has only one slash and gives "/tmp".
    const PathRow rows[] = {
        {"/tmp/pics/a.jpg", "", "/tmp/pics"},
        {"/a.jpg", "", "/"},
        {"/", "", "/"},
        {"a.jpg", "", ""},
        {"", "", ""},
        {"/tmp/pics/", "", "/tmp/pics"},
        {"/tmp/\xCD\xBC/\xC6\xAC.jpg", "", "/tmp/\xCD\xBC"}, // 图/片.jpg
        {"/tmp/C:\\pics\\a.jpg", "", "/tmp"},
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(vp::folderOf(row.given), row.expected) << row.given;
}

// A file: address takes the path converted to UTF-8, and each byte that is not allowed there
// becomes %XX.
TEST(Paths, FileAddressIsPercentEncodedUtf8)
{
    // Space, #, ?, % (which would start an escape), backslash and colon are all escaped. Slashes
    // stay.
    const PathRow rows[] = {
        {"/opt/veil/guide.html", "", "file:///opt/veil/guide.html"},
        {"/opt/my veil/g.html", "", "file:///opt/my%20veil/g.html"},
        // 图 in the stored code page is U+56FE, E5 9B BE in UTF-8.
        {"/opt/\xCD\xBC/g.html", "", "file:///opt/%E5%9B%BE/g.html"},
        {"/a#b?c%/g.html", "", "file:///a%23b%3Fc%25/g.html"},
        {"/a\\b:c/g.html", "", "file:///a%5Cb%3Ac/g.html"},
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(vp::fileAddress(row.given), row.expected) << row.given;
}

// On POSIX the program's file is its plain name, with no extension added.
TEST(Paths, AProgramsFileIsNamedAsTheProgram)
{
    EXPECT_EQ(vp::executableName("veilpic"), "veilpic");
}

// The folder of the real executable, links resolved, with no trailing slash.
TEST(Program, DirectoryIsTheFolderOfTheRunningExecutable)
{
    const auto dir = vp::programDirectory();
    // /proc/self/exe names the running test program.
    EXPECT_EQ(dir, fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_FALSE(dir.ends_with('/'));
}

// Up to 500 × 20 ms, which is 10 seconds.
bool waitForFile(const fs::path& p)
{
    // The loop ends early as soon as the file shows up.
    for (int i = 0; i < 500 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(p);
}

TEST_F(Files, StartsAProgramByPathWithoutArgumentsAndLeavesNoChild)
{
    // Spaces and shell characters: the path is the program's, never a command line.
    const std::string folder = "with space;$(id)&`x` 'q'";
    // If the path went through a shell, these characters would run commands or split words.
    fs::create_directory(dir / folder);
    const fs::path script = dir / folder / "editor";
    const fs::path marker = dir / "started";
    // $# is the number of arguments. The script writes to ".part" and renames it, so the test
    // never reads half a file.
    writeFile(script, "#!/bin/sh\necho \"$#\" > '" + marker.string() + ".part'\nmv '" + marker.string() +
                          ".part' '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // startProgram succeeds before the script has run, so the marker is waited for.
    ASSERT_TRUE(vp::startProgram(stored(script)));
    ASSERT_TRUE(waitForFile(marker));
    EXPECT_EQ(readFile(marker), "0\n"); // no arguments
    // The program was handed to init: nothing is left for us to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means this process has no children at all, not only none that have exited.
    EXPECT_EQ(errno, ECHILD);
}

// A missing file, a file without execute permission and a folder all fail, and none leaves a child
// behind.
TEST_F(Files, StartingAMissingOrNonExecutableProgramFails)
{
    writeFile(dir / "plain.txt", "not a program");
    fs::create_directory(dir / "folder");
    for (const fs::path& p : {dir / "missing", dir / "plain.txt", dir / "folder"})
        EXPECT_FALSE(vp::startProgram(stored(p))) << p;
    // Even a start that fails leaves no child to collect.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// --- waiting for a started program to be ready ----------------------------------

// What a started program finds in its environment, and the starter's longest wait.
constexpr char readyVariable[] = "VEIL_READY_FD";
constexpr auto readyWait = std::chrono::milliseconds(1000);

// Programs a test leaves running write their pid to a file first; they end with the test.
class Leftovers {
  public:
    // Not copyable, so each pid file is handled by exactly one destructor.
    Leftovers() = default;
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
    void add(fs::path pidFile) { files_.push_back(std::move(pidFile)); }
    // Runs when the test ends, so every program a case left running is killed even when a check
    // failed.
    ~Leftovers()
    {
        // A missing pid file after the full wait means the program never got that far. It is
        // skipped.
        for (const auto& f : files_) {
            if (!waitForFile(f))
                continue;
            // atoi gives 0 for text it cannot read.
            const int pid = std::atoi(readFile(f).c_str());
            // kill(0) would signal this process group and kill(1) init, so only real pids above 1
            // are killed.
            if (pid > 1)
                ::kill(pid, SIGKILL);
        }
    }

  private:
    std::vector<fs::path> files_;
};

// A script in `dir` whose body finds the folder in $D; pid files are written whole
// (renamed into place) so that the cleanup never reads half a number. bash, since
// the descriptor's number may have two digits, which sh cannot redirect.
fs::path makeScript(const ScratchDir& dir, const std::string& name, const std::string& body)
{
    // The script is created in the scratch folder, which removes it afterwards.
    const fs::path script = dir / name;
    // env looks bash up in PATH. $D is set in the script, so each body can name its files.
    writeFile(script, "#!/usr/bin/env bash\nD='" + dir.path().string() + "'\n" + body);
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::string pidTo(const std::string& name)
{
    // $$ is the shell's pid. The scripts that write one then `exec sleep`, which keeps that pid,
    // so the kill reaches the sleeping process.
    return "echo $$ > \"$D/" + name + ".part\" && mv \"$D/" + name + ".part\" \"$D/" + name + "\"\n";
}

std::ptrdiff_t openDescriptors()
{
    // The count includes the descriptor the iterator opens for itself, but that happens the same
    // way every time, so two counts still compare.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

TEST_F(Files, StartingWaitsUntilTheProgramIsReadyOrGoneOrTheWaitIsOver)
{
    using namespace std::chrono;
    // Ready: the byte arrives. EndOfFile: the pipe closes first. TimeIsUp: neither happens within
    // readyWait.
    enum class Ends { Ready, EndOfFile, TimeIsUp };
    struct Case {
        const char* name;
        std::string body;
        Ends ends;
    };
    // Declared before the loop, so the programs live until after every check.
    Leftovers leftovers;
    // "closes it without a word" closes the descriptor with eval, since its number is known only
    // at run time. The program keeps running, but the starter sees end of file.
    for (const Case& c : {
             Case{"ready after a while",
                  pidTo("ready.pid") +
                      "sleep 0.3\n: > \"$D/ready.shown\"\nprintf r >&\"$VEIL_READY_FD\"\nexec sleep 10\n",
                  Ends::Ready},
             Case{"never ready, keeps running", pidTo("silent.pid") + "exec sleep 10\n", Ends::TimeIsUp},
             Case{"exits at once", "exit 0\n", Ends::EndOfFile},
             Case{"closes it without a word, keeps running",
                  pidTo("closes.pid") + "eval \"exec $VEIL_READY_FD>&-\"\nexec sleep 10\n", Ends::EndOfFile},
         }) {
        // The script is named after the case, so each case has its own file.
        const fs::path script = makeScript(dir, std::string(c.name), c.body);
        // Only bodies that write a pid file leave a program running. "exits at once" has none.
        for (const char* pidFile : {"ready.pid", "silent.pid", "closes.pid"})
            if (c.body.find(pidFile) != std::string::npos)
                leftovers.add(dir / pidFile);
        // Only startProgram itself is timed, since that is where the wait happens.
        const auto start = steady_clock::now();
        const bool started = vp::startProgram(stored(script));
        const auto took = steady_clock::now() - start;
        EXPECT_TRUE(started) << c.name;
        // Ready falls through to the EndOfFile check: both must end the wait before readyWait.
        switch (c.ends) {
        case Ends::Ready:
            // Written just before the byte: it is there, so the start waited for it.
            EXPECT_TRUE(fs::exists(dir / "ready.shown")) << c.name;
            [[fallthrough]];
        case Ends::EndOfFile:
            // Not held to the full wait: a starter that missed the byte or the end
            // of file would have taken all of it.
            EXPECT_LT(took, readyWait) << c.name;
            break;
        case Ends::TimeIsUp:
            EXPECT_GE(took, readyWait) << c.name;
            EXPECT_LT(took, seconds(3)) << c.name; // only guards against a hang
            break;
        }
    }
    // Started programs are not left as this process's children.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// A program gets its own ready descriptor in the environment. The starter's own environment is
// left as it was.
TEST_F(Files, TheReadyNumberReachesTheStartedProgramOnly)
{
    // A stale number this process was given itself is replaced, not passed on as well.
    EnvValue stale(readyVariable, "77");
    // The environment exactly as the program received it, before a shell tidies it.
    const fs::path script =
        makeScript(dir, "editor",
                   "{ tr '\\0' '\\n' < /proc/$$/environ | grep '^VEIL_READY_FD='\n"
                   "  test -p \"/dev/fd/$VEIL_READY_FD\" && echo pipe; } > \"$D/seen.part\"\n"
                   "mv \"$D/seen.part\" \"$D/seen\"\nprintf r >&\"$VEIL_READY_FD\"\n");
    // The script checks its environment from /proc/$$/environ and checks with test -p that the
    // number names a pipe.
    ASSERT_TRUE(vp::startProgram(stored(script)));
    ASSERT_TRUE(waitForFile(dir / "seen"));
    const std::string seen = readFile(dir / "seen");
    const std::string prefix = std::string(readyVariable) + "=";
    // The grep line comes first. Without it, no VEIL_READY_FD reached the program.
    ASSERT_TRUE(seen.starts_with(prefix)) << seen;
    const auto end = seen.find('\n');
    // The number is whatever sits between "VEIL_READY_FD=" and the first newline.
    const std::string number = seen.substr(prefix.size(), end - prefix.size());
    EXPECT_NE(number, "77");
    // Above 2, so not a standard stream.
    EXPECT_GT(std::atoi(number.c_str()), 2) << seen;
    EXPECT_EQ(seen.substr(end + 1), "pipe\n"); // one entry only, and it names a pipe
    // The variable is still set here, so the next check compares the value, not a null pointer.
    ASSERT_NE(std::getenv(readyVariable), nullptr);
    EXPECT_STREQ(std::getenv(readyVariable), "77"); // ours is untouched
}

// Three rounds of every outcome: ready, exits, missing, not executable, name that cannot be
// decoded. A descriptor leaked on any path would raise the count.
TEST_F(Files, StartingProgramsLeavesNoDescriptorOpen)
{
    const fs::path ready = makeScript(dir, "ready", "printf r >&\"$VEIL_READY_FD\"\n");
    const fs::path quits = makeScript(dir, "quits", "exit 3\n");
    writeFile(dir / "plain.txt", "not a program");
    // Counted before any start, as the baseline.
    const auto before = openDescriptors();
    // Several rounds, so a leak shows up as a growing count.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(vp::startProgram(stored(ready)));
        EXPECT_TRUE(vp::startProgram(stored(quits)));
        EXPECT_FALSE(vp::startProgram(stored(dir / "missing")));
        EXPECT_FALSE(vp::startProgram(stored(dir / "plain.txt")));
        // The 0xFF byte makes the name impossible to decode, so the start fails before anything
        // runs.
        EXPECT_FALSE(vp::startProgram(stored(dir.path()) + "/a\xFF"));
    }
    // Every pipe end made for a start was closed again, whatever the outcome.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(Ready, AnnouncingWritesOneByteClosesTheEndAndForgetsTheNumber)
{
    // Non-blocking, so reading an empty pipe returns EAGAIN instead of hanging the test.
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    ::setenv(readyVariable, std::to_string(p[1]).c_str(), 1);
    // Writes one byte, closes that end of the pipe and unsets the variable.
    vp::announceReady();
    EXPECT_EQ(std::getenv(readyVariable), nullptr);
    char got[4] = {};
    // Exactly one byte, though there is room for four.
    EXPECT_EQ(::read(p[0], got, sizeof got), 1);
    // The write end is closed: the next read is the end of the pipe, not "nothing yet".
    EXPECT_EQ(::read(p[0], got + 1, sizeof got - 1), 0);
    // F_GETFD failing means the descriptor is closed.
    EXPECT_EQ(::fcntl(p[1], F_GETFD), -1);
    // A second call has nothing left to act on.
    vp::announceReady();
    // The second call found no variable, so it did nothing.
    EXPECT_EQ(std::getenv(readyVariable), nullptr);
    ::close(p[0]);
}

// A value that does not name a pipe's write end must be ignored. The variable is still removed,
// and nothing is written or closed.
TEST(Ready, AnnouncingWithANumberThatIsNotAReadyPipeTouchesNothing)
{
    ScratchDir dir;
    // A regular file with a valid descriptor: writing to it would change its size.
    const int file = ::open((dir / "regular").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    // The values cover empty, text, negative numbers, the standard streams 0 to 2, a number with a
    // sign, a leading space or a trailing letter, an unused descriptor, a number too large for any
    // type, the regular file, and the pipe's read end.
    std::vector<std::string> values{"",
                                    "abc",
                                    "-1",
                                    "1",
                                    "2",
                                    "0",
                                    "+" + std::to_string(p[1]),
                                    " " + std::to_string(p[1]),
                                    std::to_string(p[1]) + "x",
                                    "99999",
                                    "99999999999999999999",
                                    std::to_string(file),
                                    std::to_string(p[0])};
    // Each value is tried on its own. The variable is reset before each call.
    for (const std::string& value : values) {
        ::setenv(readyVariable, value.c_str(), 1);
        vp::announceReady();
        // Removed even when the value is refused, so no child inherits it.
        EXPECT_EQ(std::getenv(readyVariable), nullptr) << '"' << value << '"';
        struct stat st {};
        // Still open, and its size still 0, so nothing was written to it.
        ASSERT_EQ(::fstat(file, &st), 0) << '"' << value << '"'; // still open
        EXPECT_EQ(st.st_size, 0) << '"' << value << '"';
        for (int fd : {p[0], p[1]})
            EXPECT_NE(::fcntl(fd, F_GETFD), -1) << '"' << value << '"';
        char byte;
        // EAGAIN on the non-blocking read end means the pipe is still empty.
        EXPECT_EQ(::read(p[0], &byte, 1), -1) << '"' << value << '"';
        EXPECT_EQ(errno, EAGAIN) << '"' << value << '"';
    }
    for (int fd : {file, p[0], p[1]})
        ::close(fd);
}

// The starter may have stopped reading while the pipe is full, and announceReady must still return
// rather than wait for room.
TEST(Ready, AnnouncingIntoAFullPipeDoesNotHoldTheProgramUp)
{
    int p[2];
    // Blocking, so an announce that waited for room would hang.
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    // Filled through a second, non-blocking opening, so that the end handed over blocks.
    const int filler =
        ::open(("/proc/self/fd/" + std::to_string(p[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening the pipe again through /proc gives a separate non-blocking write end, while p[1]
    // stays blocking.
    ASSERT_GE(filler, 0);
    const std::string page(4096, 'x');
    // Whole pages first, then single bytes, until even one more byte does not fit.
    while (::write(filler, page.data(), page.size()) > 0) {
    }
    // After this loop the pipe has no room at all.
    while (::write(filler, "x", 1) > 0) {
    }
    ::close(filler);
    ::setenv(readyVariable, std::to_string(p[1]).c_str(), 1);
    // On a thread, so a hang can be detected.
    auto done = std::async(std::launch::async, [] { vp::announceReady(); });
    // If it hung, draining the pipe frees it so that get() returns.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "announceReady waited for room in the pipe";
        std::string drain(1 << 20, '\0');
        (void)!::read(p[0], drain.data(), drain.size());
    }
    // Waits for the announcing thread, after it was freed if it hung.
    done.get();
    EXPECT_EQ(std::getenv(readyVariable), nullptr);
    // The descriptor is closed even though the byte did not fit.
    EXPECT_EQ(::fcntl(p[1], F_GETFD), -1); // closed all the same
    ::close(p[0]);
}

// In a child process: the pipe's reader is gone, so the write raises SIGPIPE, whose
// default is to end the process. Exits 0 when the caller's signal state came out as
// it went in.
[[noreturn]] void announceToAGoneReader(bool blockFirst, bool pendingFirst)
{
    // The read end is closed at once, so writing to p[1] raises SIGPIPE.
    int p[2];
    if (::pipe(p) != 0)
        ::_exit(2);
    ::close(p[0]);
    // A set holding SIGPIPE alone.
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // Blocks SIGPIPE the way a caller might before announcing.
    if (blockFirst)
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
    // Only done with SIGPIPE blocked. Unblocked, its default would end the child here.
    if (pendingFirst)
        ::pthread_kill(::pthread_self(), SIGPIPE);
    ::setenv(readyVariable, std::to_string(p[1]).c_str(), 1);
    // The write raises SIGPIPE. announceReady must keep it from ending the process and leave the
    // signal state as it found it.
    vp::announceReady();
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    // Both the pending set and the mask must match what was set before the call, in each
    // direction.
    const bool stateKept = (sigismember(&pending, SIGPIPE) == 1) == pendingFirst &&
                           (sigismember(&mask, SIGPIPE) == 1) == blockFirst;
    // The write end is closed even though the write failed.
    const bool closed = ::fcntl(p[1], F_GETFD) == -1;
    ::_exit(stateKept && closed ? 0 : 1);
}

// In a child process: standard stream `fd` is made a pipe's write end, which the
// number names. Exits 0 when nothing was written to it and it is still open.
[[noreturn]] void announceOnAStandardStream(int fd)
{
    // Non-blocking, so the check below can read without hanging.
    int p[2];
    // After dup2, fd is the pipe's write end, so the number names a standard stream that really is
    // a pipe.
    if (::pipe2(p, O_NONBLOCK) != 0 || ::dup2(p[1], fd) != fd)
        ::_exit(2);
    ::setenv(readyVariable, std::to_string(fd).c_str(), 1);
    vp::announceReady();
    char byte;
    // The read fails with EAGAIN only when nothing was written.
    const bool nothingWritten = ::read(p[0], &byte, 1) == -1 && errno == EAGAIN;
    const bool open = ::fcntl(fd, F_GETFD) != -1;
    ::_exit(nothingWritten && open ? 0 : 1);
}

// EXPECT_EXIT runs the function in a child, so redirecting 0 to 2 there leaves the test runner's
// own streams alone.
TEST(ReadyDeathTest, AnnouncingNeverWritesToAStandardStream)
{
    // All three standard streams.
    for (int fd : {0, 1, 2})
        EXPECT_EXIT(announceOnAStandardStream(fd), ::testing::ExitedWithCode(0), "") << fd;
}

// Each case runs in its own child, where a SIGPIPE that ended the process would show as a failed
// exit.
TEST(ReadyDeathTest, AnnouncingToAStarterThatGaveUpNeitherKillsNorLeavesASignal)
{
    struct Case {
        const char* name;
        bool blockFirst;
        bool pendingFirst;
    };
    // One pending SIGPIPE is tried only with it blocked, since unblocked it would end the child
    // before the announce.
    for (const Case& c : {Case{"default", false, false}, Case{"caller blocks SIGPIPE", true, false},
                          Case{"caller has one pending", true, true}}) {
        // Exit code 0 means the signal state was kept and the write end was closed.
        EXPECT_EXIT(announceToAGoneReader(c.blockFirst, c.pendingFirst), ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

} // namespace
