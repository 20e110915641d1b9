/*
 * Tests, on Windows, the file layer's reading of whole files and of tails, its writing of a file
 * from parts with a read-back check, its replacing and writing in place, its file stamps, its
 * shared holds, its stored-byte names, its handling of links, and its starting of programs. Paths
 * move from UTF-16 through UTF-8 into the stored byte text by way of stored() and named().
 * Expected reasons come from systemMessage(). The faulty-disk hooks arm one write fault,
 * corruption or interruption before a call, and the fixture resets them after every test so that
 * an armed fault that never fired cannot reach the next test. Other helpers build the conditions
 * the layer must survive: busy named pipes, folders that refuse new files, hard links, junctions
 * and file symbolic links.
 */
#include "platform/files/files.h"
#include "platform/tests/faulty_disk.h"
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace vp = veil::platform;
using veil::testing::readFile;
using veil::testing::ScratchDir;
using veil::testing::writeFile;

namespace {

// Uses the usual two calls: the first, with a null buffer, returns the byte count, and the second
// fills a string of that size. Passing the length keeps any terminator out of the output. Empty
// input returns early because a zero-length call returns 0, which is also the failure value.
std::string utf8Of(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Has the same two-call shape as utf8Of, going from UTF-8 to UTF-16. The result is appended to
// fs::path as a wide string so that the narrow code page never touches non-ASCII leaves.
std::wstring wideOf(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// A path in stored bytes, as the programs hold it.
vp::Text stored(const fs::path& p)
{
    // A path that the text layer cannot turn into stored bytes is recorded as a non-fatal failure
    // and yields an empty Text, so the test goes on and fails at its own checks.
    const auto bytes = vp::text::fromUtf8(utf8Of(p.wstring()));
    EXPECT_TRUE(bytes.has_value()) << utf8Of(p.wstring());
    return bytes.value_or(std::string());
}

// A path written in UTF-8 in the test's source.
fs::path named(const fs::path& dir, const std::string& utf8Leaf)
{
    // Widens the leaf first because an fs::path built from a narrow std::string on Windows reads
    // it in the ANSI code page, not in UTF-8.
    return dir / wideOf(utf8Leaf);
}

// Sorted so that tests can compare against a fixed list whatever the enumeration order is. The
// tests use this list to prove that no temporary or backup file was left behind.
std::vector<std::string> entriesOf(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(utf8Of(e.path().filename().wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

// The system's text for an error, as the file layer gives it.
std::string systemMessage(DWORD error)
{
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so the address of the
    // pointer is passed cast as the buffer, and LocalFree must release it.
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // US English is tried first; language 0 then lets the system pick any language it has, for
    // machines without English message resources.
    if (n == 0)
        n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = n != 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    // Strips trailing CR, LF, spaces and periods, so a message ending in ".\r\n" loses all three
    // characters and can be compared with the layer's reason.
    while (!message.empty() && std::wstring_view(L"\r\n .").find(message.back()) != std::wstring_view::npos)
        message.pop_back();
    return utf8Of(message);
}

// Wine differs from Windows in a few places; those tests say so when they skip.
bool underWine()
{
    // Looks for an export that only Wine's ntdll provides. This is used only to add a note to skip
    // reasons.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Closes its handle once, when it is destroyed or closed, and cannot be copied, so no handle is
// closed twice.
class OwnHandle {
  public:
    explicit OwnHandle(HANDLE h) : h_(h) {}
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    ~OwnHandle() { close(); }
    // Both INVALID_HANDLE_VALUE and null count as invalid, since CreateFileW and CreateNamedPipeW
    // fail with the former and other calls return the latter.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    void close()
    {
        if (valid())
            CloseHandle(h_);
        // After this, close() is idempotent: a later call or the destructor finds an invalid
        // handle and does nothing.
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// OPEN_EXISTING never creates a file. The tests use this to stand in for another program holding
// the file with a chosen access and sharing.
HANDLE openAs(const fs::path& p, DWORD access, DWORD share)
{
    return CreateFileW(p.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD attributesOf(const fs::path& p)
{
    return GetFileAttributesW(p.c_str());
}

// Each test gets its own scratch folder. TearDown clears faults that are still armed, so that a
// fault a test never triggered cannot fire in a later one.
class Files : public ::testing::Test {
  protected:
    void TearDown() override { vp::testing::resetFaults(); }
    ScratchDir dir;
};

// --- reading ---------------------------------------------------------------

TEST_F(Files, ReadsAWholeFileWithEveryByteValue)
{
    std::string bytes;
    // 768 bytes: every byte value, zero and the high ones included, appears three times. A reader
    // that stopped at a zero byte or translated line ends would give different output.
    for (int i = 0; i < 3 * 256; ++i)
        bytes += char(i);
    writeFile(dir / "all.bin", bytes);
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(stored(dir / "all.bin"), got));
    EXPECT_EQ(got, bytes);
}

TEST_F(Files, ReadsTheTailOfAFileAndItsSize)
{
    writeFile(dir / "a.bin", "0123456789");
    struct Case {
        std::size_t max;
        std::string expected;
    };
    // The file is 10 bytes. A max of 4 returns the last four ("6789"). A max of 10 or 50 returns
    // the whole file. A max of 0 returns nothing. In every case size reports all 10 bytes.
    for (const Case& c : {Case{4, "6789"}, Case{10, "0123456789"}, Case{50, "0123456789"}, Case{0, ""}}) {
        // Starts filled so that the check proves the output is replaced, not appended to.
        vp::Bytes got = "stale";
        std::uint64_t size = 0;
        ASSERT_TRUE(vp::readFileTail(stored(dir / "a.bin"), c.max, got, &size)) << c.max;
        EXPECT_EQ(got, c.expected) << c.max;
        EXPECT_EQ(size, 10u) << c.max;
    }
}

TEST_F(Files, AMissingFileOrFolderFailsWithTheSystemsReason)
{
    struct Case {
        fs::path path;
        DWORD error;
    };
    // A missing leaf and a missing parent folder give different system errors, and the reason must
    // carry the right one.
    for (const Case& c : {Case{dir / "missing.jpg", ERROR_FILE_NOT_FOUND},
                          Case{dir / "no" / "such.jpg", ERROR_PATH_NOT_FOUND}}) {
        vp::Bytes got = "stale";
        const auto whole = vp::readWholeFile(stored(c.path), got);
        EXPECT_FALSE(whole) << c.path;
        EXPECT_EQ(whole.reason, systemMessage(c.error)) << c.path;
        // On failure the output buffer is expected to be emptied, not left holding the "stale"
        // text.
        EXPECT_EQ(got, "") << c.path;
        const auto tail = vp::readFileTail(stored(c.path), 4, got);
        EXPECT_FALSE(tail) << c.path;
        EXPECT_EQ(tail.reason, systemMessage(c.error)) << c.path;
    }
}

// Runs `op` on a thread and fails the test instead of hanging when it blocks;
// `unblock` then frees the thread.
template <class Op> vp::IoResult withoutBlocking(Op op, const std::function<void()>& unblock)
{
    // Runs on its own thread so that a blocking open can be timed out instead of stopping the
    // whole test run.
    auto result = std::async(std::launch::async, op);
    // After 20 seconds the test records a failure and calls unblock. Without that, result.get(),
    // and also the future's destructor, would wait for the blocked call forever.
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked";
        unblock();
    }
    return result.get();
}

// A named pipe of this test's own, waiting for a client that would write nothing.
class PipeServer {
  public:
    // The process id plus a random number keep the pipe's name from clashing with other runs.
    // first_ and second_ are declared after name_, so name_ is already built when open() reads it.
    PipeServer()
        : name_(L"\\\\.\\pipe\\veil-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(std::random_device()())),
          first_(open()), second_(open())
    {
    }
    // The tests assert this before they use the pipe's name.
    bool valid() const { return first_.valid() && second_.valid(); }
    const std::wstring& name() const { return name_; }
    void close()
    {
        first_.close();
        second_.close();
    }

  private:
    // Two instances: a client that connected to one leaves it busy.
    HANDLE open() const
    {
        // The limit is two instances, and both are created here, so no client can make a third.
        return CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 2, 4096, 4096,
                                0, nullptr);
    }
    std::wstring name_;
    OwnHandle first_;
    OwnHandle second_;
};

TEST_F(Files, ReadingAFolderADeviceOrAPipeFailsAtOnce)
{
    // A folder with a picture's extension, which the layer must refuse by kind, not by name.
    fs::create_directory(dir / "folder.jpg");
    PipeServer pipe;
    ASSERT_TRUE(pipe.valid());
    struct Case {
        fs::path path;
        // A console path may succeed or fail in different ways depending on whether the process
        // has a console, so only the failure itself is checked.
        std::optional<std::string> reason; // none: any failure (the console may be absent)
    };
    for (const Case& c :
         {Case{dir / "folder.jpg", "Is a directory"}, Case{"NUL", "Not a regular file"},
          Case{dir / "NUL", "Not a regular file"}, Case{"\\\\.\\NUL", "Not a regular file"},
          Case{"CON", std::nullopt}, Case{"CONIN$", std::nullopt}, Case{pipe.name(), "Not a regular file"}}) {
        // Each read runs through withoutBlocking because an open of the pipe or of the console
        // could wait for a peer. Closing the pipe frees a thread stuck on it.
        const auto whole = withoutBlocking(
            [&] {
                vp::Bytes b;
                return vp::readWholeFile(stored(c.path), b);
            },
            [&] { pipe.close(); });
        EXPECT_FALSE(whole) << c.path;
        if (c.reason) {
            EXPECT_EQ(whole.reason, *c.reason) << c.path;
        }
        // The tail read also takes a hold, so the refusal must happen before any hold is placed.
        vp::SharedHold hold;
        const auto tail = withoutBlocking(
            [&] {
                vp::Bytes b;
                return vp::readFileTail(stored(c.path), 4, b, nullptr, &hold);
            },
            [&] { pipe.close(); });
        EXPECT_FALSE(tail) << c.path;
        if (c.reason) {
            EXPECT_EQ(tail.reason, *c.reason) << c.path;
        }
    }
}

// --- writing ---------------------------------------------------------------

TEST_F(Files, WritesTheConcatenationOfItsPartsIntoANewFile)
{
    const fs::path p = dir / "new.jpg";
    // The parts are joined as given: the empty middle part adds nothing, so the file holds
    // "head-tail". The first option value is whether links are followed, as the junction test
    // shows.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"head", "", "-tail"}, {true, 5}));
    EXPECT_EQ(readFile(p), "head-tail");
    // An empty list of parts still creates the file, with zero bytes.
    ASSERT_TRUE(vp::writeWholeFile(stored(dir / "empty.jpg"), {}, {true, 5}));
    EXPECT_EQ(readFile(dir / "empty.jpg"), "");
    // Only the two targets remain, so no temporary file from either write is left behind.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"empty.jpg", "new.jpg"}));
}

TEST_F(Files, AWriteKeepsTheOldFilesAttributes)
{
    const fs::path p = dir / "kept.jpg";
    writeFile(p, "old picture");
    // The hidden bit must survive the replace; the test checks that the new file carries the old
    // file's attributes.
    ASSERT_TRUE(SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}, {true, 11}));
    EXPECT_EQ(readFile(p), "new picture");
    EXPECT_TRUE(attributesOf(p) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Files, AWriteThatFailsHalfWayLeavesTheOldFileAndNoTemporaryFile)
{
    const fs::path p = dir / "photo.jpg";
    const std::string old = veil::testing::tinyJpeg(8, 8) + "old trailer";
    // 20 MiB go to the disk in three pieces: fail the first, the middle and the last.
    const std::string big(20u << 20, 'x');
    // Each round rewrites the old file and arms one failure with ENOSPC, which the layer reports
    // with the system's disk-full text.
    for (int failing : {1, 2, 3, 4}) {
        writeFile(p, old);
        vp::testing::failNthWrite(failing, ENOSPC);
        const auto r = vp::writeWholeFile(stored(p), {big, "trailer"}, {true, 7});
        EXPECT_FALSE(r) << "write " << failing;
        EXPECT_EQ(r.reason, systemMessage(ERROR_DISK_FULL)) << "write " << failing;
        // replaced is false: the failure came before the new file took the old one's place.
        EXPECT_FALSE(r.replaced) << "write " << failing;
        EXPECT_EQ(readFile(p), old) << "write " << failing;
        // Only photo.jpg remains, so the temporary file was removed after the failed write.
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << "write " << failing;
    }
    // A new file that fails half-way leaves nothing at all.
    vp::testing::failNthWrite(2, ENOSPC);
    // Without a file to replace, a failure must leave no file under the target name and no
    // temporary file.
    EXPECT_FALSE(vp::writeWholeFile(stored(dir / "fresh.jpg"), {big, "trailer"}));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});
}

TEST_F(Files, TheReadBackCheckCatchesADeviceThatStoresSomethingElse)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "old");
    // Makes the next write store different bytes from the ones given, so only the read-back can
    // notice.
    vp::testing::corruptNextWrite();
    const auto r = vp::writeWholeFile(stored(p), {"picture", "trailer"}, {true, 7});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, "The data read back differs from what was written");
    EXPECT_EQ(readFile(p), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});

    // Without the check the same fault goes through: the check is what caught it.
    vp::testing::corruptNextWrite();
    // With 0 as the second option value the check does not run, and the corrupted bytes become the
    // file.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"picture", "trailer"}, {true, 0}));
    EXPECT_NE(readFile(p), "picturetrailer");
    // The corruption keeps the length, so only a comparison of the contents could catch it.
    EXPECT_EQ(readFile(p).size(), std::string("picturetrailer").size());
}

TEST_F(Files, AFailureAfterTheNewFileTookItsPlaceSaysTheFileWasReplaced)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "old");
    const auto plain = vp::writeWholeFile(stored(p), {"new"}, {true, 3});
    ASSERT_TRUE(plain);
    // A successful write reports replaced as false, so the flag matters only on failure.
    EXPECT_FALSE(plain.replaced);

    // Fails the step that follows the replace, after the new file is already under the name.
    vp::testing::failNextConfirmation();
    const auto r = vp::writeWholeFile(stored(p), {"newer"}, {true, 5});
    EXPECT_FALSE(r);
    // A caller must treat this result as "the new content is in place" even though the call
    // failed.
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(readFile(p), "newer"); // what the result says: replaced

    // A failure before the replace leaves the file and says nothing was replaced.
    vp::testing::corruptNextWrite();
    const auto early = vp::writeWholeFile(stored(p), {"newest"}, {true, 6});
    EXPECT_FALSE(early);
    EXPECT_FALSE(early.replaced);
    EXPECT_EQ(readFile(p), "newer");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});
}

TEST_F(Files, AFolderADeviceOrAMissingFolderAsTargetFailsWithoutATrace)
{
    fs::create_directory(dir / "folder.jpg");
    PipeServer pipe;
    ASSERT_TRUE(pipe.valid());
    struct Case {
        fs::path path;
        std::string reason;
    };
    // A folder, a missing parent, a device and a pipe. Each must fail with the given reason.
    for (const Case& c : {Case{dir / "folder.jpg", "Is a directory"},
                          Case{dir / "no" / "such.jpg", systemMessage(ERROR_PATH_NOT_FOUND)},
                          Case{"NUL", "Not a regular file"}, Case{pipe.name(), "Not a regular file"}}) {
        // Runs through withoutBlocking in case opening the pipe as a target waits for a peer.
        const auto r =
            withoutBlocking([&] { return vp::writeWholeFile(stored(c.path), {"x"}); }, [&] { pipe.close(); });
        EXPECT_FALSE(r) << c.path;
        EXPECT_EQ(r.reason, c.reason) << c.path;
    }
    // Only the folder remains: none of the four failures left a temporary file.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"folder.jpg"});
}

// A folder whose permissions refuse new files (and folders) to everyone while its
// files stay writable; put back as it was when the test ends, however it ends.
class RefusingFolder {
  public:
    // Saves the folder's security descriptor in old_. The system allocates it, so the destructor
    // frees it with LocalFree. oldAcl points into that descriptor.
    explicit RefusingFolder(fs::path path) : path_(std::move(path))
    {
        PACL oldAcl = nullptr;
        if (GetNamedSecurityInfoW(path_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &oldAcl, nullptr, &old_) != ERROR_SUCCESS) {
            reason_ = "cannot read the folder's permissions";
            return;
        }
        EXPLICIT_ACCESSW deny{};
        // Denies only the right to add files and subfolders, so files already in the folder can
        // still be opened and written.
        deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
        deny.grfAccessMode = DENY_ACCESS;
        deny.grfInheritance = NO_INHERITANCE;
        deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
        deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        wchar_t everyone[] = L"EVERYONE";
        deny.Trustee.ptstrName = everyone;
        PACL newAcl = nullptr;
        // Merges the deny entry into a copy of the old list, and the merge places deny entries
        // ahead of allow entries. The copy is allocated by the system and freed once it has been
        // applied.
        if (SetEntriesInAclW(1, &deny, oldAcl, &newAcl) != ERROR_SUCCESS) {
            reason_ = "cannot make the refusing permissions";
            return;
        }
        const DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(path_.c_str()), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl, nullptr);
        LocalFree(newAcl);
        if (set != ERROR_SUCCESS) {
            reason_ = "cannot set the folder's permissions: " + systemMessage(set);
            return;
        }
        // Set only once the new list is applied, so the destructor restores the old one only when
        // something was changed.
        on_ = true;
        // A probe creation that succeeds shows the denial is not enforced. DELETE_ON_CLOSE removes
        // the probe when its handle closes at the end of this block.
        OwnHandle probe(CreateFileW((path_ / L"probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (probe.valid())
            reason_ = std::string("the folder's permissions are not enforced") +
                      (underWine() ? " (Wine keeps no permissions on files)" : "");
    }
    ~RefusingFolder()
    {
        PACL oldAcl = nullptr;
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        // Takes the DACL out of the saved descriptor and puts it back. UNPROTECTED lets the folder
        // inherit from its parent again.
        if (on_ && GetSecurityDescriptorDacl(old_, &present, &oldAcl, &defaulted))
            SetNamedSecurityInfoW(const_cast<wchar_t*>(path_.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, oldAcl, nullptr);
        // old_ is freed whether or not the permissions were changed, because GetNamedSecurityInfoW
        // may have filled it even when later steps failed.
        if (old_)
            LocalFree(old_);
    }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;
    // Why the folder does not refuse new files; none when it does.
    const std::optional<std::string>& notRefusing() const { return reason_; }

  private:
    fs::path path_;
    PSECURITY_DESCRIPTOR old_ = nullptr;
    bool on_ = false;
    std::optional<std::string> reason_;
};

// With no way to create a temporary file beside it, the layer must rewrite the existing file in
// place.
TEST_F(Files, AFolderThatRefusesNewFilesGetsAnExistingFileRewrittenInPlace)
{
    const fs::path folder = dir / "shelf";
    fs::create_directory(folder);
    const fs::path p = folder / "photo.jpg";
    const fs::path other = dir / "other.jpg";
    const std::string picture = veil::testing::tinyJpeg(16, 16);
    writeFile(p, picture + "old trailer that is long");
    writeFile(other, "another picture");
    // Built after the files are written, since the folder refuses new files from here until the
    // end of the test.
    const RefusingFolder refusing(folder);
    if (refusing.notRefusing())
        GTEST_SKIP() << *refusing.notRefusing();

    // Shorter, then longer than before.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {picture, "short"}, {true, 5}));
    EXPECT_EQ(readFile(p), picture + "short");
    const std::string longer(3u << 20, 'L');
    // The content grows from a short trailer to 3 MiB, so the in-place rewrite must extend the
    // file as well as shorten it.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {picture, longer}, {true, 64}));
    EXPECT_EQ(readFile(p), picture + longer);
    // A save in place: the head is the file's own.
    const std::uint64_t size = picture.size() + longer.size();
    // The second form takes a head first: a source file, how many of its leading bytes to copy,
    // and the size that source must still have. Here the source is the file being written.
    ASSERT_TRUE(
        vp::writeWholeFile(stored(p), {stored(p), picture.size(), size}, {"new trailer"}, {true, 11}));
    EXPECT_EQ(readFile(p), picture + "new trailer");
    // A copy of another picture saved over this one.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {stored(other), 15, 15}, {"+copy"}, {true, 5}));
    EXPECT_EQ(readFile(p), "another picture+copy");

    // A new file still cannot be made there.
    const auto fresh = vp::writeWholeFile(stored(folder / "new.jpg"), {"x"});
    EXPECT_FALSE(fresh);
    // A new name in the refusing folder fails with access denied and creates no file.
    EXPECT_EQ(fresh.reason, systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"photo.jpg"});
}

TEST_F(Files, AFailedWriteInPlacePutsTheOldBytesBack)
{
    const fs::path folder = dir / "shelf";
    fs::create_directory(folder);
    const fs::path p = folder / "photo.jpg";
    const std::string old = std::string(3u << 20, 'p') + "old trailer";
    const std::string big(20u << 20, 'x');
    writeFile(p, old);
    const RefusingFolder refusing(folder);
    if (refusing.notRefusing())
        GTEST_SKIP() << *refusing.notRefusing();
    const std::string diskFull = systemMessage(ERROR_DISK_FULL);
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::function<vp::IoResult()> write;
        std::string reason;
    };
    // A whole-parts write of 20 MiB plus a trailer over a 3 MiB file.
    const auto whole = [&] { return vp::writeWholeFile(stored(p), {big, "trailer"}, {true, 7}); };
    // Keeps the file's own 3 MiB head and writes only what follows it.
    const auto headInPlace = [&] {
        return vp::writeWholeFile(stored(p), {stored(p), 3u << 20, old.size()}, {big, "trailer"}, {true, 7});
    };
    for (const Case& c : {
             Case{"first piece", [] { vp::testing::failNthWrite(1, ENOSPC); }, whole, diskFull},
             Case{"last piece", [] { vp::testing::failNthWrite(3, ENOSPC); }, whole, diskFull},
             Case{"after the kept head", [] { vp::testing::failNthWrite(2, ENOSPC); }, headInPlace, diskFull},
             Case{"read back differs", [] { vp::testing::corruptNextWrite(); }, whole,
                  "The data read back differs from what was written"},
         }) {
        c.arm();
        const auto r = c.write();
        // Reset straight after the call so that a fault that did not fire cannot hit the next
        // case.
        vp::testing::resetFaults();
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_FALSE(r.replaced) << c.name;
        // damaged is false: the old bytes were put back, so the file is whole.
        EXPECT_FALSE(r.damaged) << c.name;
        // Every case ends with the old content, byte for byte.
        EXPECT_EQ(readFile(p), old) << c.name;
    }
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"photo.jpg"});
}

// --- other names, and a write in place that cannot be undone -----------------------

// The file's index on its volume: the same file under every name.
std::uint64_t indexOf(const fs::path& p)
{
    // FILE_READ_ATTRIBUTES with full sharing does not conflict with other opens, and
    // BACKUP_SEMANTICS lets a folder be opened too.
    OwnHandle file(CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(file.valid() && GetFileInformationByHandle(file.get(), &info)) << utf8Of(p.wstring());
    // On failure info stays zeroed, so the result is 0 after a recorded failure.
    return (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// A second name for `p`, or why this file system has none.
std::optional<std::string> hardLink(const fs::path& p, const fs::path& second)
{
    // Returns nothing on success, so callers read the result as "the reason there is no link".
    if (!CreateHardLinkW(second.c_str(), p.c_str(), nullptr))
        return "this file system makes no hard links: " + systemMessage(GetLastError());
    return std::nullopt;
}

TEST_F(Files, AFileWithOtherNamesIsWrittenInPlaceSoEveryNameSeesTheNewBytes)
{
    const fs::path p = dir / "photo.jpg";
    const fs::path other = dir / "also.jpg";
    const std::string picture = veil::testing::tinyJpeg(8, 8);
    writeFile(p, picture + "old trailer");
    if (const auto reason = hardLink(p, other))
        GTEST_SKIP() << *reason;
    writeFile(dir / "source.jpg", "another picture");
    // The index taken before any write. A replace would give the name a new file with a new index
    // and cut it off from the other name.
    const std::uint64_t index = indexOf(p);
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
                      // The size is read just before this write, because the previous case changed
                      // it.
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
                      // A write through the second name must be seen under the first.
                      return vp::writeWholeFile(stored(other), {picture, "+four"}, {true, 5});
                  },
                  picture + "+four"},
         }) {
        const auto r = c.write();
        ASSERT_TRUE(r) << c.name << ": " << r.reason;
        EXPECT_EQ(readFile(p), c.expected) << c.name;
        EXPECT_EQ(readFile(other), c.expected) << c.name;
        // The index never changes, so every form was written in place.
        EXPECT_EQ(indexOf(p), index) << c.name;
    }
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"also.jpg", "photo.jpg", "source.jpg"}));
}

TEST_F(Files, AWriteInPlaceThatCannotBeUndoneKeepsTheOldContentBesideTheFile)
{
    // A file with a second name is written in place, so a failure leaves the old bytes to be put
    // back.
    const fs::path p = dir / "photo.jpg";
    const std::string picture(3u << 20, 'p');
    const std::string old = picture + "old trailer";
    const std::string big(20u << 20, 'x');
    writeFile(p, old);
    if (const auto reason = hardLink(p, dir / "also.jpg"))
        GTEST_SKIP() << *reason;
    const std::string deviceError = systemMessage(ERROR_IO_DEVICE);
    struct Case {
        const char* name;
        int failFrom; // the disk fails from this write into the file on
        bool headInPlace;
        bool damaged;
        const char* kept; // the copy's name, when damaged
    };
    for (const Case& c : {
             // Nothing of the file was changed when the disk went: it is as it was.
             Case{"disk gone before the first byte", 1, false, false, ""},
             Case{"disk gone after a piece", 2, false, true, "photo.old.jpg"},
             Case{"disk gone after a piece, head in place", 2, true, true, "photo.old-2.jpg"},
         }) {
        writeFile(p, old);
        // From the given write on, every write fails, including those that would restore the old
        // bytes.
        vp::testing::failWritesFrom(c.failFrom, EIO);
        const auto r = c.headInPlace ? vp::writeWholeFile(stored(p), {stored(p), picture.size(), old.size()},
                                                          {big, "trailer"}, {true, 7})
                                     : vp::writeWholeFile(stored(p), {big, "trailer"}, {true, 7});
        // Reset before the checks, so that the test's own reads and writes are not failed.
        vp::testing::resetFaults();
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.damaged, c.damaged) << c.name;
        // When the first write fails, nothing was changed: the reason carries no note, no copy is
        // kept, and the file is as it was.
        if (!c.damaged) {
            EXPECT_EQ(r.reason, deviceError) << c.name;
            EXPECT_TRUE(r.keptAs.empty()) << c.name;
            EXPECT_TRUE(readFile(p) == old) << c.name;
            continue;
        }
        EXPECT_EQ(r.reason, deviceError + "; the old content could not be put back") << c.name;
        // The second case makes photo.old.jpg. That name is taken in the third case, which
        // therefore gets photo.old-2.jpg.
        EXPECT_EQ(r.keptAs, stored(dir / c.kept)) << c.name;
        EXPECT_TRUE(readFile(dir / c.kept) == old) << c.name;
    }
    // The copies stay after the loop, so both sit beside the file and the second name.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"also.jpg", "photo.jpg", "photo.old-2.jpg", "photo.old.jpg"}));
}

// --- a replace that stops half-way --------------------------------------------------

TEST_F(Files, AReplaceThatStopsHalfWayPutsTheOldFileBackOrNamesWhereItIs)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "old picture");
    // Interrupts the next replace in a way the layer can undo; false selects that kind.
    vp::testing::interruptNextReplace(false);
    const auto putBack = vp::writeWholeFile(stored(p), {"new picture"}, {true, 11});
    EXPECT_FALSE(putBack);
    // The old file is back under its name, so nothing is damaged or replaced and no extra entry
    // exists.
    EXPECT_FALSE(putBack.damaged || putBack.replaced);
    EXPECT_EQ(readFile(p), "old picture");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});

    // This time the replace cannot be undone: the target name is left empty.
    vp::testing::interruptNextReplace(true);
    const auto stuck = vp::writeWholeFile(stored(p), {"new picture"}, {true, 11});
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(stuck.damaged);
    EXPECT_FALSE(fs::exists(p));
    // The old picture under the backup name, which the result names; the new one
    // under the temporary name, which its reason names too.
    ASSERT_FALSE(stuck.keptAs.empty());
    // keptAs is stored text, which goes back through UTF-8 to a wide path.
    const fs::path backup = wideOf(vp::text::toUtf8(stuck.keptAs));
    EXPECT_EQ(backup.parent_path(), dir.path());
    EXPECT_EQ(readFile(backup), "old picture");
    EXPECT_NE(stuck.reason.find(utf8Of(backup.wstring())), std::string::npos) << stuck.reason;
    const auto entries = entriesOf(dir.path());
    // Exactly two names: the backup and the temporary file with the new content. The reason names
    // both.
    ASSERT_EQ(entries.size(), 2u);
    for (const std::string& name : entries) {
        if (name == utf8Of(backup.filename().wstring()))
            continue;
        EXPECT_EQ(readFile(dir.path() / wideOf(name)), "new picture");
        EXPECT_NE(stuck.reason.find(name), std::string::npos) << stuck.reason;
    }
}

// --- a file changed since it was read -----------------------------------------------

TEST_F(Files, TheStampComesFromEveryReadAndChangesWithTheFile)
{
    const fs::path p = dir / "photo.jpg";
    writeFile(p, "picture");
    // stat comes from readFileStamp alone, whole from a whole read and tail from a tail read. All
    // three must agree.
    vp::FileStamp stat, whole, tail;
    ASSERT_TRUE(vp::readFileStamp(stored(p), stat));
    vp::Bytes bytes;
    ASSERT_TRUE(vp::readWholeFile(stored(p), bytes, nullptr, &whole));
    ASSERT_TRUE(vp::readFileTail(stored(p), 2, bytes, nullptr, nullptr, &tail));
    EXPECT_EQ(whole, stat);
    EXPECT_EQ(tail, stat);
    EXPECT_EQ(stat.size, 7u);
    // The stamp's file field equals the volume's file index, so a different file under the same
    // name is told apart.
    EXPECT_EQ(stat.file, indexOf(p));

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    for (const Case& c : {
             Case{"same size, written later",
                  [&] {
                      const auto time = fs::last_write_time(p);
                      writeFile(p, "PICTURE");
                      // Same size, but a write time moved an hour later, so the time must differ.
                      fs::last_write_time(p, time + std::chrono::hours(1));
                  }},
             Case{"another file, same bytes and time",
                  [&] {
                      writeFile(dir / "twin.jpg", "picture");
                      fs::last_write_time(dir / "twin.jpg", fs::last_write_time(p));
                      // Same bytes and same time but a new file, so only the file index can tell.
                      fs::rename(dir / "twin.jpg", p);
                  }},
             Case{"grown", [&] { writeFile(p, "picture+"); }},
         }) {
        writeFile(p, "picture");
        // Moving the time back two hours makes sure that a later rewrite gets a different write
        // time from the stamp's.
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(2));
        ASSERT_TRUE(vp::readFileStamp(stored(p), stat));
        c.change();
        vp::FileStamp now;
        ASSERT_TRUE(vp::readFileStamp(stored(p), now));
        EXPECT_NE(now, stat) << c.name;
    }
    // A missing file and a folder give no stamp.
    EXPECT_FALSE(vp::readFileStamp(stored(dir / "missing.jpg"), stat));
    EXPECT_FALSE(vp::readFileStamp(stored(dir.path()), stat));
}

TEST_F(Files, AHeadWhoseFileIsNoLongerTheOneReadWritesNothing)
{
    const fs::path p = dir / "photo.jpg";
    const std::string picture = veil::testing::tinyJpeg(8, 8);
    struct Case {
        const char* name;
        std::function<void()> change; // after the stamp was taken
        fs::path target;              // the file written
    };
    // In each case the stamp is taken, the file changes, and then a write with that stamp is
    // attempted.
    for (const Case& c : {
             Case{"rewritten, same size", [&] { writeFile(p, picture + "OLD"); }, p},
             Case{"replaced by a copy",
                  [&] {
                      writeFile(dir / "copy.jpg", readFile(p));
                      fs::last_write_time(dir / "copy.jpg", fs::last_write_time(p));
                      fs::rename(dir / "copy.jpg", p);
                  },
                  p},
             Case{"rewritten, saved into a copy", [&] { writeFile(p, picture + "OLD"); }, dir / "out.jpg"},
         }) {
        writeFile(p, picture + "old");
        // The stamp's time must be able to tell the change apart.
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(2));
        vp::FileStamp seen;
        ASSERT_TRUE(vp::readFileStamp(stored(p), seen));
        c.change();
        const std::string before = readFile(p);
        const std::uint64_t size = fs::file_size(p);
        const auto r =
            vp::writeWholeFile(stored(c.target), {stored(p), picture.size(), size, seen}, {"new"}, {true, 3});
        EXPECT_FALSE(r) << c.name;
        // changed is set, and replaced and damaged are clear, so a caller can tell "reload" apart
        // from "file lost".
        EXPECT_TRUE(r.changed) << c.name;
        EXPECT_FALSE(r.replaced || r.damaged) << c.name;
        EXPECT_EQ(readFile(p), before) << c.name;
        EXPECT_FALSE(fs::exists(dir / "out.jpg")) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << c.name;
    }
}

TEST_F(Files, AWriteGivesTheStampOfTheFileItWrote)
{
    const fs::path p = dir / "photo.jpg";
    const std::string picture = veil::testing::tinyJpeg(8, 8);
    writeFile(p, picture + "old");
    fs::create_directory(dir / "linked");
    const fs::path linked = dir / "linked" / "photo.jpg";
    writeFile(linked, picture + "old");
    std::vector<fs::path> files{p};
    // hardLink returns nothing on success, so a linked file, which is written in place, is added
    // only when the link could be made.
    if (!hardLink(linked, dir / "linked" / "also.jpg"))
        files.push_back(linked);
    // One save after another, each with the stamp the one before gave: the replace,
    // and the write in place of a file with two names.
    for (const fs::path& file : files) {
        vp::FileStamp stamp;
        ASSERT_TRUE(vp::readFileStamp(stored(file), stamp));
        for (const char* text : {"one", "two", "three"}) {
            // Each save uses the stamp the previous save returned as the head's stamp and size. A
            // stale stamp would refuse the next save.
            const auto r = vp::writeWholeFile(stored(file), {stored(file), picture.size(), stamp.size, stamp},
                                              {text}, {true, 3});
            ASSERT_TRUE(r) << utf8Of(file.wstring()) << " " << text << ": " << r.reason;
            vp::FileStamp now;
            ASSERT_TRUE(vp::readFileStamp(stored(file), now));
            // The returned stamp must equal a fresh read of the written file, the new file after a
            // replace or the same file after an in-place write.
            EXPECT_EQ(r.stamp, now) << utf8Of(file.wstring()) << " " << text;
            EXPECT_EQ(readFile(file), picture + text);
            stamp = r.stamp;
        }
    }
}

TEST_F(Files, TheReadBackCatchesAFileOfTheWrongSizeWithTheRightEnd)
{
    const fs::path p = dir / "photo.jpg";
    const std::string old = veil::testing::tinyJpeg(8, 8) + "old trailer";
    writeFile(p, old);
    // This corruption repeats a piece of the data, so the file ends with the right bytes but has
    // the wrong length.
    vp::testing::corruptNextWrite(vp::testing::Corruption::repeatedPiece);
    const auto r = vp::writeWholeFile(stored(p), {"picture", "trailer"}, {true, 7});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, "The data read back differs in size from what was written");
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(readFile(p), old);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"});
}

// --- holding a file ----------------------------------------------------------

TEST_F(Files, AFileOpenElsewhereIsNotReplacedAndKeepsItsBytes)
{
    // Any open of the file's content by someone else refuses the write.
    const fs::path p = dir / "held.jpg";
    struct Case {
        const char* name;
        DWORD access;
        DWORD share;
    };
    // Exclusive access: any other open of the file's content refuses the write, even
    // one that shares everything.
    for (const Case& c :
         {Case{"reader sharing reading", GENERIC_READ, FILE_SHARE_READ},
          Case{"reader sharing everything", GENERIC_READ, shareAll},
          Case{"writer sharing reading and writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
          Case{"writer sharing nothing", GENERIC_READ | GENERIC_WRITE, 0}}) {
        writeFile(p, "old picture");
        OwnHandle other(openAs(p, c.access, c.share));
        ASSERT_TRUE(other.valid()) << c.name;
        const auto r = vp::writeWholeFile(stored(p), {"new picture"}, {true, 11});
        EXPECT_FALSE(r) << c.name;
        // After the handle closes, the same write succeeds, which shows the refusal came only from
        // the open handle.
        EXPECT_EQ(r.reason, "In use by another program") << c.name;
        EXPECT_FALSE(r.replaced) << c.name;
        other.close();
        EXPECT_EQ(readFile(p), "old picture") << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"held.jpg"}) << c.name;
        ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}, {true, 11})) << c.name;
        EXPECT_EQ(readFile(p), "new picture") << c.name;
    }
}

TEST_F(Files, AReadSharesWithAWriterThatSharesButNotWithOneThatDoesNot)
{
    const fs::path p = dir / "open.jpg";
    writeFile(p, "picture");
    struct Case {
        const char* name;
        DWORD access;
        DWORD share;
        bool readable;
        // A plain read succeeds with readers and with writers that share. A hold allows only
        // reading, so any handle with write access blocks it.
        bool holdable; // a hold shares reading only
    };
    for (const Case& c :
         {Case{"writer sharing everything", GENERIC_READ | GENERIC_WRITE, shareAll, true, false},
          Case{"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, true, true},
          Case{"writer sharing nothing", GENERIC_WRITE, 0, false, false}}) {
        OwnHandle other(openAs(p, c.access, c.share));
        ASSERT_TRUE(other.valid()) << c.name;
        vp::Bytes got;
        const auto plain = vp::readWholeFile(stored(p), got);
        EXPECT_EQ(bool(plain), c.readable) << c.name << ": " << plain.reason;
        if (c.readable) {
            EXPECT_EQ(got, "picture") << c.name;
        } else {
            EXPECT_EQ(plain.reason, "In use by another program") << c.name;
        }
        vp::SharedHold hold;
        // The same read, now with a hold, against the same other handle.
        const auto held = vp::readWholeFile(stored(p), got, &hold);
        EXPECT_EQ(bool(held), c.holdable) << c.name << ": " << held.reason;
        if (!c.holdable) {
            EXPECT_EQ(held.reason, "In use by another program") << c.name;
        }
    }
}

TEST_F(Files, ASharedHoldMakesAWriteFailUntilItIsReleased)
{
    const fs::path p = dir / "held.jpg";
    writeFile(p, "old picture");
    vp::SharedHold hold;
    vp::Bytes bytes;
    // The hold is taken through the whole read and stays until released or destroyed.
    ASSERT_TRUE(vp::readWholeFile(stored(p), bytes, &hold));
    EXPECT_EQ(bytes, "old picture");

    // Another reader may share it, with a hold of its own or without.
    vp::SharedHold second;
    // A second reader with its own hold reads the last 7 bytes, "picture".
    EXPECT_TRUE(vp::readFileTail(stored(p), 7, bytes, nullptr, &second));
    EXPECT_EQ(bytes, "picture");
    second.release();
    EXPECT_TRUE(vp::readWholeFile(stored(p), bytes));

    // The held file is left as it was, and no temporary file remains.
    const auto r = vp::writeWholeFile(stored(p), {"new picture"});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, "In use by another program");
    EXPECT_EQ(readFile(p), "old picture");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"held.jpg"});
    // Nor may anyone else write it meanwhile.
    EXPECT_FALSE(OwnHandle(openAs(p, GENERIC_WRITE, shareAll)).valid());

    // Moving the hold keeps the file held. Only releasing the moved-to hold frees the file.
    vp::SharedHold moved = std::move(hold);
    EXPECT_FALSE(vp::writeWholeFile(stored(p), {"new picture"}));
    moved.release();
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}));
    EXPECT_EQ(readFile(p), "new picture");
}

TEST_F(Files, AReadOnlyFileIsNeitherReplacedNorRemoved)
{
    const fs::path p = dir / "kept.jpg";
    writeFile(p, "old picture");
    ASSERT_TRUE(SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto r = vp::writeWholeFile(stored(p), {"new picture"}, {true, 11});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(r.replaced);
    // A head write in place is refused too, since it would also change the file.
    const auto headed = vp::writeWholeFile(stored(p), {stored(p), 3, 11}, {"x"});
    EXPECT_FALSE(headed);
    EXPECT_EQ(headed.reason, systemMessage(ERROR_ACCESS_DENIED));
    // removeFile refuses a read-only file, and the attribute stays.
    EXPECT_FALSE(vp::removeFile(stored(p)));
    EXPECT_EQ(readFile(p), "old picture");
    EXPECT_TRUE(attributesOf(p) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"kept.jpg"});

    // Once the attribute is cleared, the same write succeeds.
    ASSERT_TRUE(SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {"new picture"}, {true, 11}));
    EXPECT_EQ(readFile(p), "new picture");
}

// --- a head taken from a file --------------------------------------------------

TEST_F(Files, AHeadTakenFromAFileIsCopiedInFrontOfTheParts)
{
    const fs::path source = dir / "photo.jpg";
    std::string picture(20u << 20, '\0');
    // Fills 20 MiB with bytes derived from each position, so a piece copied to the wrong offset
    // would change the result.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 2654435761u >> 11);
    writeFile(source, picture + "old trailer");
    const std::uint64_t size = picture.size() + 11;

    // Into another file, and in place (the head read from the file being replaced).
    ASSERT_TRUE(
        vp::writeWholeFile(stored(dir / "copy.jpg"), {stored(source), size, size}, {"+new"}, {true, 4}));
    EXPECT_EQ(readFile(dir / "copy.jpg"), picture + "old trailer+new");
    ASSERT_TRUE(vp::writeWholeFile(stored(source), {stored(source), picture.size(), size},
                                   {"new", " trailer"}, {true, 11}));
    EXPECT_EQ(readFile(source), picture + "new trailer");
    // The same file by another spelling is still the file being replaced.
    const fs::path otherSpelling = dir / "sub" / ".." / "PHOTO.JPG";
    fs::create_directory(dir / "sub");
    ASSERT_TRUE(vp::writeWholeFile(stored(source), {stored(otherSpelling), picture.size(), size},
                                   {"newer trailer"}, {true, 13}));
    EXPECT_EQ(readFile(source), picture + "newer trailer");
    // Removed so that the entry list shows the copy and the photo only.
    fs::remove(dir / "sub");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"copy.jpg", "photo.jpg"}));
}

TEST_F(Files, AHeadCopyThatFailsOrAHeadThatChangedLeavesTheOldFile)
{
    const fs::path p = dir / "photo.jpg";
    const std::string old = std::string(20u << 20, 'p') + "old trailer";
    writeFile(p, old);
    const std::string diskFull = systemMessage(ERROR_DISK_FULL);
    struct Case {
        const char* name;
        int failingWrite; // 0: none
        std::uint64_t length;
        std::uint64_t wholeSize;
        std::string reason;
    };
    // The head is the 20 MiB picture, and its copy fails at the first, middle or later piece.
    // "file grew" passes one byte less than the file's size as the expected size. "head longer
    // than file" asks for one byte more than the file has.
    for (const Case& c :
         {Case{"first piece", 1, 20u << 20, old.size(), diskFull},
          Case{"middle piece", 2, 20u << 20, old.size(), diskFull},
          Case{"the parts after it", 4, 20u << 20, old.size(), diskFull},
          Case{"file grew", 0, 20u << 20, old.size() - 1, "The file changed since it was read"},
          Case{"head longer than file", 0, old.size() + 1, old.size(),
               "The file changed since it was read"}}) {
        if (c.failingWrite)
            vp::testing::failNthWrite(c.failingWrite, ENOSPC);
        const auto r =
            vp::writeWholeFile(stored(p), {stored(p), c.length, c.wholeSize}, {"new trailer"}, {true, 11});
        // Reset at once, since a write that failed early may leave an armed fault that never
        // fired.
        vp::testing::resetFaults();
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(readFile(p), old) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"photo.jpg"}) << c.name;
    }
    // A head whose source is missing fails with file-not-found, and no target is created.
    const auto missing =
        vp::writeWholeFile(stored(dir / "copy.jpg"), {stored(dir / "gone.jpg"), 1, 1}, {"x"});
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.reason, systemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(dir / "copy.jpg"));
}

TEST_F(Files, ABigFileIsWrittenWhole)
{
    std::string big(24u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 2654435761u >> 13);
    const fs::path p = dir / "big.jpg";
    writeFile(p, "old");
    // A 24 MiB body plus a 10-byte trailer with high bytes; 10 also matches the option value.
    ASSERT_TRUE(vp::writeWholeFile(stored(p), {big, "\xA1\xF1text*\xA3\xA3*"}, {true, 10}));
    EXPECT_EQ(readFile(p), big + "\xA1\xF1text*\xA3\xA3*");
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(stored(p), got));
    // Also read back whole through the layer, so reading is checked at this size too.
    EXPECT_EQ(got.size(), big.size() + 10);
}

// --- names -------------------------------------------------------------------

TEST_F(Files, ChineseNamesWithSpacesNameTheirFiles)
{
    // Characters GBK has too, so that this holds where only code page 936 is there.
    const fs::path folder = named(dir.path(), "图片 相册");
    fs::create_directory(folder);
    const fs::path p = named(folder, "照片 ● 一.jpg");
    const vp::Text name = stored(p);
    // Proves that the stored bytes differ from UTF-8, so the layer's own decoding is what finds
    // the file.
    ASSERT_NE(name, utf8Of(p.wstring())); // really converted
    ASSERT_TRUE(vp::writeWholeFile(name, {"picture"}, {true, 7}));
    EXPECT_EQ(readFile(p), "picture");
    // The second write replaces the file that the first one created.
    ASSERT_TRUE(vp::writeWholeFile(name, {"picture 2"}, {true, 9}));
    EXPECT_EQ(readFile(p), "picture 2");
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(name, got));
    EXPECT_EQ(got, "picture 2");
    EXPECT_TRUE(vp::pathExists(name));
    EXPECT_TRUE(vp::sameFile(name, stored(p)));
    EXPECT_TRUE(vp::directoryWritable(stored(folder)));
    EXPECT_TRUE(vp::removeFile(name));
    EXPECT_FALSE(fs::exists(p));
    // The folder is empty, so removeFile took the file and no temporary remains.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Files, ANameThatDoesNotDecodeIsRefusedNotGuessed)
{
    // An existing file with a name that a lossy decode of the bad names could reach. It must stay
    // untouched.
    writeFile(named(dir.path(), "a\xEF\xBF\xBD"), "someone else's file");
    // Stored bytes that end in the middle of a character decode to U+FFFD, as does
    // an undefined byte; a zero byte would cut the name short.
    for (const vp::Text& bad : {stored(dir.path()) + "\\a\x81", stored(dir.path()) + "\\a\x81\x30\x81",
                                stored(dir.path()) + std::string("\\a\0.jpg", 7), vp::Text()}) {
        const auto written = vp::writeWholeFile(bad, {"x"});
        EXPECT_FALSE(written);
        // The empty name has its own reason; every other name is refused as invalid.
        EXPECT_EQ(written.reason, bad.empty() ? "No file name" : "Invalid file name");
        vp::Bytes got;
        EXPECT_FALSE(vp::readWholeFile(bad, got));
        EXPECT_FALSE(vp::pathExists(bad));
        EXPECT_FALSE(vp::removeFile(bad));
        // startProgram must refuse these names too.
        EXPECT_FALSE(vp::startProgram(bad));
    }
    EXPECT_EQ(readFile(named(dir.path(), "a\xEF\xBF\xBD")), "someone else's file");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"a\xEF\xBF\xBD"});
}

TEST_F(Files, APathLongerThanTheOldLimitIsReadAndWritten)
{
    // Several folders of 60 characters: the file's path passes 260 characters. They
    // are made and removed in the long form, which the scratch folder's removal lacks.
    struct DeepFolders {
        std::vector<std::wstring> made;
        ~DeepFolders()
        {
            for (auto it = made.rbegin(); it != made.rend(); ++it) {
                DeleteFileW((*it + L"\\photo.jpg").c_str());
                RemoveDirectoryW(it->c_str());
            }
        }
    } deep;
    fs::path folder = dir.path();
    for (int i = 0; i < 5; ++i) {
        // Each level adds 59 characters (58 letters and one Chinese character) plus a separator.
        // Five levels push the file's path past 300 characters.
        folder /= std::wstring(58, wchar_t(L'a' + i)) + L"图";
        deep.made.push_back(L"\\\\?\\" + folder.wstring());
        ASSERT_TRUE(CreateDirectoryW(deep.made.back().c_str(), nullptr));
    }
    const fs::path p = folder / L"photo.jpg";
    ASSERT_GT(p.wstring().size(), 300u);
    const vp::Text name = stored(p);
    // The first write creates the file and the second replaces it, so both paths are exercised at
    // this length.
    const auto created = vp::writeWholeFile(name, {"old"}, {true, 3});
    ASSERT_TRUE(created) << created.reason;
    const auto replaced = vp::writeWholeFile(name, {"picture"}, {true, 7});
    ASSERT_TRUE(replaced) << replaced.reason;
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(name, got));
    EXPECT_EQ(got, "picture");
    EXPECT_TRUE(vp::pathExists(name));
    EXPECT_TRUE(vp::sameFile(name, name));
    EXPECT_TRUE(vp::removeFile(name));
    EXPECT_FALSE(vp::pathExists(name));
}

TEST_F(Files, ExistsAndRemove)
{
    writeFile(dir / "st.tmp", "x");
    fs::create_directory(dir / "folder");
    EXPECT_TRUE(vp::pathExists(stored(dir / "st.tmp")));
    EXPECT_TRUE(vp::pathExists(stored(dir / "folder")));
    EXPECT_FALSE(vp::pathExists(stored(dir / "missing")));

    EXPECT_TRUE(vp::removeFile(stored(dir / "st.tmp")));
    EXPECT_FALSE(fs::exists(dir / "st.tmp"));
    // removeFile refuses a folder and leaves it in place.
    EXPECT_FALSE(vp::removeFile(stored(dir / "folder")));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    const auto missing = vp::removeFile(stored(dir / "missing"));
    EXPECT_FALSE(missing);
    // A missing file gives the system's file-not-found reason.
    EXPECT_EQ(missing.reason, systemMessage(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, SameFileSeesThroughOtherSpellings)
{
    writeFile(dir / "a.jpg", "a");
    writeFile(dir / "b.jpg", "a");
    fs::create_directory(dir / "sub");
    const vp::Text a = stored(dir / "a.jpg");
    const vp::Text root = stored(dir.path());
    struct Case {
        vp::Text other;
        bool same;
    };
    // Case, "..", "." and a forward slash all reach a.jpg. b.jpg has the same content but is a
    // different file. A missing file and the folder are not a.jpg.
    for (const Case& c : {Case{a, true}, Case{root + "\\A.JPG", true}, Case{root + "\\sub\\..\\a.jpg", true},
                          Case{root + "/./a.jpg", true}, Case{root + "\\b.jpg", false},
                          Case{root + "\\missing.jpg", false}, Case{root, false}}) {
        EXPECT_EQ(vp::sameFile(a, c.other), c.same) << c.other;
        // Checked in both orders, so the answer does not depend on which argument is which.
        EXPECT_EQ(vp::sameFile(c.other, a), c.same) << c.other;
    }
    // A missing path is not the same file even as itself, since there is no file to compare.
    EXPECT_FALSE(vp::sameFile(root + "\\missing.jpg", root + "\\missing.jpg"));
}

// --- links -----------------------------------------------------------------------

// Makes `link` a junction (a mount point) to the folder `target`, as mklink /J does;
// the system's error when the file system refuses.
DWORD makeJunction(const fs::path& link, const fs::path& target)
{
    // The header of a mount-point reparse buffer. dataLength excludes the first 8 bytes (tag,
    // length and reserved field), so it is buffer.size() - 8.
    struct MountPoint {
        ULONG tag;
        USHORT dataLength;
        USHORT reserved;
        USHORT substituteOffset;
        USHORT substituteLength;
        USHORT printOffset;
        USHORT printLength;
    };
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return GetLastError();
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(MountPoint) + names);
    MountPoint head{IO_REPARSE_TAG_MOUNT_POINT,
                    USHORT(buffer.size() - 8),
                    0,
                    0,
                    USHORT(substitute.size() * sizeof(wchar_t)),
                    USHORT((substitute.size() + 1) * sizeof(wchar_t)),
                    USHORT(print.size() * sizeof(wchar_t))};
    std::memcpy(buffer.data(), &head, sizeof head);
    std::memcpy(buffer.data() + sizeof head, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + sizeof head + head.printOffset, print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    // OPEN_REPARSE_POINT and BACKUP_SEMANTICS open the empty folder itself, so the reparse data
    // can be set on it.
    OwnHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.valid())
        return GetLastError();
    DWORD returned = 0;
    if (!DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr,
                         0, &returned, nullptr)) {
        const DWORD error = GetLastError();
        folder.close();
        // If the folder cannot be made a junction it is removed, so no stray empty folder is left.
        RemoveDirectoryW(link.c_str());
        return error;
    }
    return ERROR_SUCCESS;
}

bool isReparsePoint(const fs::path& p)
{
    const DWORD attributes = attributesOf(p);
    // Fails on a path that has no attributes, as well as on an ordinary file or folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file symbolic link, or the reason it cannot be made here. Unprivileged links
// need developer mode on Windows; Wine 8's CreateSymbolicLinkW says it made one and
// makes nothing.
std::optional<std::string> makeFileLink(const fs::path& link, const fs::path& target)
{
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return "CreateSymbolicLinkW failed: " + systemMessage(GetLastError()) +
               " (symbolic links need developer mode or the privilege to make them)";
    // Checks the result on disk, since success alone does not prove a link was made.
    if (!isReparsePoint(link))
        return std::string("CreateSymbolicLinkW reported success but made no link") +
               (underWine() ? " (Wine 8 implements it as a stub)" : "");
    return std::nullopt;
}

TEST_F(Files, APictureInAFolderReachedThroughAJunctionIsSavedIntoTheRealFolder)
{
    const fs::path real = named(dir.path(), "真的 相册");
    fs::create_directory(real);
    const fs::path picture = real / "photo.jpg";
    const std::string old = veil::testing::tinyJpeg(16, 16);
    writeFile(picture, old);
    const fs::path junction = dir / "shortcut";
    if (const DWORD error = makeJunction(junction, real); error != ERROR_SUCCESS)
        GTEST_SKIP() << "cannot make a junction: FSCTL_SET_REPARSE_POINT failed with \""
                     << systemMessage(error) << "\""
                     << (underWine() ? " (Wine 8 has no reparse points)" : "");
    // Confirms that the path really is a reparse point before testing through it.
    ASSERT_TRUE(isReparsePoint(junction));

    const vp::Text through = stored(junction / "photo.jpg");
    vp::Bytes got;
    ASSERT_TRUE(vp::readWholeFile(through, got));
    EXPECT_EQ(got, old);
    // A path through the junction and the real path are the same file.
    EXPECT_TRUE(vp::sameFile(through, stored(picture)));
    // With links followed or not, a write through the junction lands in the real folder, the
    // junction stays, and no temporary file appears there.
    for (bool followLinks : {true, false}) {
        ASSERT_TRUE(
            vp::writeWholeFile(through, {old, followLinks ? "followed" : "direct__"}, {followLinks, 8}));
        EXPECT_EQ(readFile(picture), old + (followLinks ? "followed" : "direct__"));
        EXPECT_TRUE(isReparsePoint(junction));
        EXPECT_EQ(entriesOf(real), std::vector<std::string>{"photo.jpg"});
    }
    // RemoveDirectoryW on a junction removes the link, not the folder it points to.
    EXPECT_TRUE(RemoveDirectoryW(junction.c_str())); // the junction only, not the folder
    EXPECT_EQ(readFile(picture), old + "direct__");
}

TEST_F(Files, AFileLinkIsSavedIntoItsTargetOrReplacedItselfWithoutFollowing)
{
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "photo.jpg";
    writeFile(target, "old picture");
    const fs::path link = dir / "link.jpg";
    if (auto reason = makeFileLink(link, target))
        GTEST_SKIP() << *reason;

    // With links followed, the new content goes into the target and the link remains a link.
    ASSERT_TRUE(vp::writeWholeFile(stored(link), {"new picture"}, {true, 7}));
    EXPECT_EQ(readFile(target), "new picture");
    EXPECT_TRUE(isReparsePoint(link));
    EXPECT_TRUE(vp::sameFile(stored(link), stored(target)));
    EXPECT_EQ(entriesOf(dir / "real"), std::vector<std::string>{"photo.jpg"});

    // The hand-off file: the link itself is replaced, its target stays.
    ASSERT_TRUE(vp::writeWholeFile(stored(link), {"C:\\pics\\a.jpg"}, {false, 0}));
    EXPECT_FALSE(isReparsePoint(link));
    EXPECT_EQ(readFile(link), "C:\\pics\\a.jpg");
    EXPECT_EQ(readFile(target), "new picture");
}

TEST_F(Files, ALinkWhoseTargetIsMissingIsNotWrittenOver)
{
    const fs::path link = dir / "dangling.jpg";
    if (auto reason = makeFileLink(link, dir / "gone.jpg"))
        GTEST_SKIP() << *reason;
    // pathExists counts the link itself, even though its target is missing.
    EXPECT_TRUE(vp::pathExists(stored(link)));
    // The write fails and the link survives, so no file is created where the target was.
    EXPECT_FALSE(vp::writeWholeFile(stored(link), {"x"}));
    EXPECT_TRUE(isReparsePoint(link));
    // removeFile removes the link itself.
    EXPECT_TRUE(vp::removeFile(stored(link)));
    EXPECT_FALSE(vp::pathExists(stored(link)));
}

// --- the program's place and starting programs --------------------------------

std::wstring ownExecutable()
{
    // 32768 wide characters is the longest path Windows allows. The buffer is cut to the length
    // the call returns, which is 0, and so an empty string, on failure.
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size())));
    return buffer;
}

// --- Path rules --------------------------------------------------------------------

// 乗, whose second byte in the stored code page is 5C, a backslash's byte.
const std::string backslashTrail = "\x81\x5C";

// The path rules' own tables are in windows_paths_tests.cpp, which every system runs;
// here, that the file layer uses them.

TEST(Paths, AProgramsFileHasTheExeExtension)
{
    // The name gets the extension on this system.
    EXPECT_EQ(vp::executableName("veilpic"), "veilpic.exe");
}

// Its stored name ends with a byte equal to a backslash's. A join or split that treated that byte
// as a separator would go to the wrong place.
TEST_F(Files, AFileJoinedIntoAFolderNamedWithABackslashByteIsFoundThere)
{
    const fs::path folder = named(dir.path(), "\xE4\xB9\x97"); // 乗
    fs::create_directory(folder);
    writeFile(folder / L"a.txt", "inside");
    const vp::Text storedFolder = stored(folder);
    ASSERT_TRUE(storedFolder.ends_with(backslashTrail)) << storedFolder;
    const vp::Text file = vp::joinPath(storedFolder, "a.txt");
    vp::Bytes bytes;
    ASSERT_TRUE(vp::readWholeFile(file, bytes));
    EXPECT_EQ(bytes, "inside");
    // folderOf undoes joinPath exactly, and one more step gives the scratch folder.
    EXPECT_EQ(vp::folderOf(file), storedFolder);
    EXPECT_EQ(vp::folderOf(storedFolder), stored(dir.path()));
}

TEST(Program, DirectoryIsTheFolderOfTheRunningExecutable)
{
    const vp::Text dir = vp::programDirectory();
    ASSERT_FALSE(dir.empty());
    // The folder has no trailing separator, so appending "\\" and a name gives one separator.
    EXPECT_FALSE(dir.ends_with('\\'));
    EXPECT_EQ(dir, stored(fs::path(ownExecutable()).parent_path()));
    // The test program's own name appended to the folder must be an existing path and the same
    // file as the running executable.
    EXPECT_TRUE(vp::pathExists(dir + "\\platform_files_tests.exe"));
    EXPECT_TRUE(vp::sameFile(dir + "\\platform_files_tests.exe", stored(ownExecutable())));
}

TEST(Program, TheUserStateFolderIsMadeInTheLocalApplicationData)
{
    const vp::Text state = vp::userStateDirectory();
    ASSERT_FALSE(state.empty());
    EXPECT_TRUE(state.ends_with("\\veil")) << state;
    EXPECT_TRUE(fs::is_directory(wideOf(vp::text::toUtf8(state))));
    EXPECT_TRUE(vp::directoryWritable(state));
    // A second call gives the same folder.
    EXPECT_EQ(vp::userStateDirectory(), state); // the same folder the next time

    // The session's variable names the folder, so a test can point it elsewhere.
    const veil::testing::ScratchDir elsewhere;
    wchar_t old[4096] = {};
    // The old value is saved, and 0 means the variable was unset. Restoring passes null in that
    // case, which deletes the variable.
    const DWORD oldLength = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 4096);
    SetEnvironmentVariableW(L"LOCALAPPDATA", elsewhere.path().c_str());
    const vp::Text redirected = vp::userStateDirectory();
    // Restored before the checks, so that a failing check cannot leave the process pointed at the
    // scratch folder.
    SetEnvironmentVariableW(L"LOCALAPPDATA", oldLength ? old : nullptr);
    EXPECT_EQ(redirected, stored(elsewhere.path()) + "\\veil");
    // The call also creates the folder under the redirected path.
    EXPECT_TRUE(fs::is_directory(elsewhere / "veil"));
}

TEST_F(Files, AFolderIsWritableWhenAFileCanBeMadeInIt)
{
    writeFile(dir / "plain.txt", "x");
    EXPECT_TRUE(vp::directoryWritable(stored(dir.path())));
    // A file and a missing path are not writable folders.
    EXPECT_FALSE(vp::directoryWritable(stored(dir / "plain.txt")));
    EXPECT_FALSE(vp::directoryWritable(stored(dir / "missing")));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"plain.txt"}); // the probe is gone
}

bool waitForFile(const fs::path& p)
{
    // Polls every 20 ms for up to 500 rounds, about ten seconds. The final exists() tells the
    // caller whether it appeared.
    for (int i = 0; i < 500 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(p);
}

// Waits until a started copy has ended, so the scratch folder can go.
void waitUntilDeletable(const fs::path& exe)
{
    for (int i = 0; i < 500; ++i) {
        // An open for deletion that shares nothing succeeds only once no process still holds the
        // executable. After about ten seconds it gives up without failing.
        OwnHandle probe(openAs(exe, DELETE, 0));
        if (probe.valid())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(Files, StartsAProgramByItsPathWithoutArguments)
{
    // A helper program that lives next to the test program; each case copies it under a new name.
    const fs::path child = fs::path(ownExecutable()).parent_path() / "idle_child_windows.exe";
    ASSERT_TRUE(fs::exists(child)) << child;
    // A folder with spaces and Chinese characters: the path is the program's whole command.
    const fs::path folder = named(dir.path(), "编辑 程序 (x86) & more");
    fs::create_directory(folder);
    struct Case {
        const char* leaf; // a leaf starting "quits" ends at once, before any window
    };
    for (const Case& c : {Case{"Veilpic.exe"}, Case{"quits at once.exe"}}) {
        const fs::path exe = folder / c.leaf;
        fs::copy_file(child, exe, fs::copy_options::overwrite_existing);
        // Removed first so that the file found afterwards can only come from this start.
        fs::remove(folder / "started.txt");
        ASSERT_TRUE(vp::startProgram(stored(exe))) << c.leaf;
        ASSERT_TRUE(waitForFile(folder / "started.txt")) << c.leaf;
        // The helper writes its command line. That line must be just the quoted path: no
        // arguments, with spaces, "&" and parentheses kept inside the quotes.
        EXPECT_EQ(readFile(folder / "started.txt"), "\"" + utf8Of(exe.wstring()) + "\"") << c.leaf;
        // Waits for the copy to end before the next case overwrites it, and before the scratch
        // folder is removed.
        waitUntilDeletable(exe);
    }
}

TEST_F(Files, StartingAMissingOrNonExecutableProgramFails)
{
    writeFile(dir / "plain.txt", "not a program");
    // Starts with the executable header's two letters but is not a program, so it must still fail.
    writeFile(dir / "fake.exe", "MZ not really a program");
    fs::create_directory(dir / "folder");
    for (const fs::path& p : {dir / "missing.exe", dir / "plain.txt", dir / "fake.exe", dir / "folder"})
        EXPECT_FALSE(vp::startProgram(stored(p))) << p;
}

TEST_F(Files, StartingProgramsLeavesNoHandleOpen)
{
    const fs::path child = fs::path(ownExecutable()).parent_path() / "idle_child_windows.exe";
    const fs::path quits = dir / "quits.exe";
    fs::copy_file(child, quits);
    writeFile(dir / "plain.txt", "not a program");
    // The process's handle count is taken before and after three rounds of one success and two
    // failures. An equal count means that no round left a process, thread or file handle open.
    DWORD before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    for (int round = 0; round < 3; ++round) {
        fs::remove(dir / "started.txt");
        EXPECT_TRUE(vp::startProgram(stored(quits)));
        EXPECT_FALSE(vp::startProgram(stored(dir / "missing.exe")));
        EXPECT_FALSE(vp::startProgram(stored(dir / "plain.txt")));
        ASSERT_TRUE(waitForFile(dir / "started.txt"));
        // The child is waited for, so that handles to it are not counted while it is still
        // running.
        waitUntilDeletable(quits);
    }
    DWORD after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

} // namespace
