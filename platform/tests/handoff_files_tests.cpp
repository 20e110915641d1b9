// What the hand-off file relies on from the file layer: a folder no one else may
// write, a small file of this user's read without following a link, and on Windows
// the paths that would leave this computer or open a device.
#include "platform/files/files.h"
#include "platform/files/local_path.h"
#include "testing/fixtures.h"
#include "testing/stored_paths.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace veil::platform {
namespace {

namespace fs = std::filesystem;
using veil::testing::storedPathOf;

// --- Windows' rules for paths, by their text -----------------------------------------

struct PathCase {
    // Held as UTF-8 bytes and passed to windows::pathStaysLocal unchanged.
    const char* path; // UTF-8
    // The verdict the case expects from pathStaysLocal: true for a path on this computer, false
    // for one that reaches another computer or a device.
    bool local;
    // Makes gtest print the path itself when a case fails.
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }
};

class WindowsPathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPathRules, AnotherComputerOrADeviceIsNotLocal)
{
    // There is no platform guard, so the Windows text rules are checked on every system, judged on
    // the string alone.
    EXPECT_EQ(windows::pathStaysLocal(GetParam().path), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsPathRules,
    ::testing::Values(
        // Files on this computer.
        PathCase{R"(C:\pics\a.jpg)", true}, PathCase{"C:/pics/a.jpg", true}, PathCase{"a.jpg", true},
        PathCase{R"(\pics\a.jpg)", true}, PathCase{"C:a.jpg", true}, PathCase{R"(\\?\C:\pics\a.jpg)", true},
        PathCase{R"(\\.\C:\pics\a.jpg)", true}, PathCase{R"(\\?\C:\pics\nul.jpg)", true},
        PathCase{R"(C:\pics\console.jpg)", true}, PathCase{R"(C:\pics\nul2.jpg)", true},
        PathCase{R"(C:\pics\com10.jpg)", true}, PathCase{R"(C:\pics\lpt.jpg)", true},
        PathCase{R"(C:\pics\aux\a.jpg)", true}, PathCase{"C:\\\xE5\x9B\xBE\\\xE7\x89\x87.jpg", true},
        PathCase{"", true},
        // Another computer, however it is spelt.
        PathCase{R"(\\host\share\a.jpg)", false}, PathCase{"//host/share/a.jpg", false},
        PathCase{R"(\/host/share/a.jpg)", false}, PathCase{R"(/\host\share\a.jpg)", false},
        PathCase{R"(\\host)", false}, PathCase{R"(\\?\UNC\host\share\a.jpg)", false},
        PathCase{R"(\\.\UNC\host\share\a.jpg)", false}, PathCase{R"(\??\UNC\host\share\a.jpg)", false},
        PathCase{R"(\\?\GLOBALROOT\Device\Mup\host\share\a.jpg)", false},
        // Devices.
        PathCase{R"(\\.\pipe\a.jpg)", false}, PathCase{R"(\\.\COM1)", false}, PathCase{R"(\\?\C:)", false},
        PathCase{R"(\\.\C:)", false}, PathCase{R"(\\?\Volume{0}\a.jpg)", false},
        PathCase{R"(C:\pics\NUL.jpg)", false}, PathCase{R"(C:\pics\con)", false}, PathCase{"nul", false},
        PathCase{"C:NUL.jpg", false}, PathCase{R"(C:\pics\Com1.jpg)", false},
        PathCase{R"(C:\pics\lpt9 .jpg)", false}, PathCase{R"(C:\pics\AUX.tar.jpg)", false},
        PathCase{R"(C:\pics\prn:stream.jpg)", false}, PathCase{"C:\\pics\\COM\xC2\xB9.jpg", false},
        PathCase{R"(C:\CONIN$)", false}, PathCase{R"(C:\pics\conout$.jpg)", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The system's own verdict on top of the text's: POSIX opens every path as a path.
TEST(Paths, OnlyWindowsRefusesAPathByWhereItLeads)
{
#ifdef _WIN32
    // On Windows namesLocalFile rejects both another computer's share and a device such as a pipe
    // or NUL.
    for (const char* path : {R"(\\host\share\a.jpg)", "//host/share/a.jpg", R"(\\.\pipe\x)", R"(C:\x\NUL.jpg)"})
        EXPECT_FALSE(namesLocalFile(path)) << path;
    EXPECT_TRUE(namesLocalFile(R"(C:\pics\a.jpg)"));
    EXPECT_TRUE(namesLocalFile("a.jpg"));
#else
    // Under POSIX even a leading double slash or a NUL file name is accepted, because the system
    // opens it as an ordinary path.
    for (const char* path : {"//host/share/a.jpg", "/tmp/NUL.jpg", "/pics/a.jpg"})
        EXPECT_TRUE(namesLocalFile(path)) << path;
#endif
}

// --- A small file of this user's --------------------------------------------------------

class SmallFiles : public ::testing::Test {
  protected:
    // Parent of every path the cases below create.
    veil::testing::ScratchDir dir;
};

// One case for readOwnSmallFile: how to lay the file and what reading it should give.
struct SmallFile {
    const char* name;
    // Lays the file at `at`; nullopt, or why this system cannot.
    std::function<std::optional<std::string>(const fs::path& at)> lay;
    // Whether readOwnSmallFile is expected to succeed.
    bool read;
    std::string content; // when read
    friend void PrintTo(const SmallFile& c, std::ostream* os) { *os << c.name; }
};

// With 16 as the cap, a 16-byte file reads and a 17-byte file is refused.
constexpr std::size_t cap = 16;

class SmallFileCases : public SmallFiles, public ::testing::WithParamInterface<SmallFile> {};

// Every case uses the same path. The lay step decides what, if anything, is there.
TEST_P(SmallFileCases, IsReadOnlyWhenItIsThisUsersRegularFileWithinTheCap)
{
    const fs::path at = dir / "st.tmp";
    // A non-empty reason means this system cannot build the case, for example no symlinks or no
    // second user. The case is then skipped rather than failed.
    if (const auto reason = GetParam().lay(at))
        GTEST_SKIP() << *reason;
    // Filled beforehand to show that a success replaces the contents rather than appending, and a
    // failure leaves out empty.
    Bytes out = "left over";
    const IoResult r = readOwnSmallFile(storedPathOf(at), cap, out);
    // The reason is printed so that an unexpected verdict shows why the read failed.
    EXPECT_EQ(bool(r), GetParam().read) << r.reason;
    // On success, out must equal the file byte for byte; on failure it must be emptied.
    EXPECT_EQ(out, GetParam().read ? GetParam().content : "");
    if (!r) {
        // Each refusal must explain itself with a non-empty reason.
        EXPECT_FALSE(r.reason.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Handoff, SmallFileCases,
    ::testing::Values(
        SmallFile{"regular",
                  [](const fs::path& at) {
                      // Built with an explicit length of 3 so the zero byte stays inside the
                      // string. This checks that the read keeps every byte instead of stopping at
                      // the first zero.
                      veil::testing::writeFile(at, std::string("a\0b", 3));
                      return std::optional<std::string>();
                  },
                  true, std::string("a\0b", 3)},
        SmallFile{"empty",
                  [](const fs::path& at) {
                      // An empty file is still a successful read, so out goes from "left over" to
                      // "".
                      veil::testing::writeFile(at, "");
                      return std::optional<std::string>();
                  },
                  true, ""},
        SmallFile{"exactlyTheCap",
                  [](const fs::path& at) {
                      veil::testing::writeFile(at, std::string(cap, 'x'));
                      return std::optional<std::string>();
                  },
                  true, std::string(cap, 'x')},
        SmallFile{"oneByteOver",
                  [](const fs::path& at) {
                      // Seventeen bytes is refused outright, not cut down to 16. The test expects
                      // out to be empty.
                      veil::testing::writeFile(at, std::string(cap + 1, 'x'));
                      return std::optional<std::string>();
                  },
                  false, ""},
        SmallFile{"missing", [](const fs::path&) { return std::optional<std::string>(); }, false, ""},
        SmallFile{"aFolder",
                  [](const fs::path& at) {
                      // A folder at the path has to be refused even though it belongs to this
                      // user.
                      fs::create_directory(at);
                      return std::optional<std::string>();
                  },
                  false, ""},
        SmallFile{"aLinkToAFileOfTheUsers",
                  [](const fs::path& at) -> std::optional<std::string> {
                      if (auto reason = veil::testing::symlinksUnavailable())
                          return reason;
                      // The target is this user's own small regular file in the same folder, so
                      // the link itself is the only reason for refusal.
                      veil::testing::writeFile(at.parent_path() / "target", "a.jpg");
                      fs::create_symlink(at.parent_path() / "target", at);
                      // nullopt tells the test the case was laid.
                      return std::nullopt;
                  },
                  false, ""},
        SmallFile{"anotherUsersFile",
                  [](const fs::path& at) {
                      veil::testing::writeFile(at, "a.jpg");
                      // Ownership is the only thing wrong with this file. If the owner cannot be
                      // changed, the returned reason skips the case.
                      return veil::testing::giveToAnotherUser(at);
                  },
                  false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A folder of this user's that no one else may write ------------------------------------

struct FolderCase {
    // Case label, also used as the gtest name suffix.
    const char* name;
    // Alters the freshly created folder. It returns a reason when this system cannot build the
    // case.
    std::function<std::optional<std::string>(const fs::path& folder)> make;
    // Expected result of directoryPrivate.
    bool isPrivate;
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

// Reuses the scratch folder from SmallFiles and takes a FolderCase per run.
class PrivateFolders : public SmallFiles, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(PrivateFolders, AreThisUsersAndWritableByNoOneElse)
{
    const fs::path folder = dir / "programs";
    fs::create_directory(folder);
    // What a user's own new folder is, whatever the umask.
    if (const auto reason = veil::testing::letEveryoneWrite(folder, false))
        GTEST_SKIP() << *reason;
    if (const auto reason = GetParam().make(folder))
        GTEST_SKIP() << *reason;
    // The verdict is taken only after both the baseline and the case's change are in place.
    EXPECT_EQ(directoryPrivate(storedPathOf(folder)), GetParam().isPrivate);
}

INSTANTIATE_TEST_SUITE_P(
    Handoff, PrivateFolders,
    ::testing::Values(FolderCase{"ownNewFolder", [](const fs::path&) { return std::optional<std::string>(); },
                                 true},
                      FolderCase{"everyoneMayWrite",
                                 [](const fs::path& f) { return veil::testing::letEveryoneWrite(f, true); }, false},
                      FolderCase{"anotherUsers",
                                 [](const fs::path& f) { return veil::testing::giveToAnotherUser(f); }, false},
                      FolderCase{"aFileNotAFolder",
                                 [](const fs::path& f) {
                                     // The folder is swapped for an empty regular file at the same
                                     // path.
                                     fs::remove(f);
                                     veil::testing::writeFile(f, "");
                                     return std::optional<std::string>();
                                 },
                                 false},
                      FolderCase{"missing",
                                 [](const fs::path& f) {
                                     // Nothing is left at the path at all.
                                     fs::remove(f);
                                     return std::optional<std::string>();
                                 },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
TEST_F(SmallFiles, AFolderItsGroupMayWriteIsNotPrivate)
{
    const fs::path folder = dir / "programs";
    fs::create_directory(folder);
    // Gives mode 0775: write for the group is enough to make the folder not private.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                fs::perms::others_exec);
    EXPECT_FALSE(directoryPrivate(storedPathOf(folder)));
    // Gives mode 0755: only the owner may write, so the same folder is now private.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(directoryPrivate(storedPathOf(folder)));
}

TEST_F(SmallFiles, AFifoIsRefusedWithoutBlocking)
{
    const fs::path fifo = dir / "st.tmp";
    // A FIFO owned by this user with mode 0600. Opening it for reading in blocking mode waits for
    // a writer, so this test would hang, not fail, if the read blocked.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes out;
    // Only the verdict is checked. A FIFO is not a regular file, so it must be refused.
    EXPECT_FALSE(readOwnSmallFile(storedPathOf(fifo), cap, out));
}
#endif

} // namespace
} // namespace veil::platform
