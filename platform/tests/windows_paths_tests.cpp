// Windows' path rules, which every system builds: a 5C byte can be the second byte of a
// character, roots keep their separator, and addresses are what a browser takes.
#include "platform/files/windows_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace veil::platform {
namespace {

// 乗, whose second byte in the stored code page is 5C, a backslash's byte.
const std::string backslashTrail = "\x81\x5C";

struct PathRow {
    std::string given;
    std::string name; // joinPath only
    std::string expected;
};

TEST(WindowsPaths, JoinPutsOneBackslashBetweenFolderAndName)
{
    const PathRow rows[] = {
        {"C:\\pics", "a.jpg", "C:\\pics\\a.jpg"},
        {"C:\\", "st.tmp", "C:\\st.tmp"},
        {"C:", "st.tmp", "C:\\st.tmp"}, // programDirectory gives "C:" for the root
        {"C:/pics/", "a.jpg", "C:/pics/a.jpg"},
        {"\\\\server\\share", "a.jpg", "\\\\server\\share\\a.jpg"},
        {"\\\\server\\share\\", "a.jpg", "\\\\server\\share\\a.jpg"},
        // The folder ends in a character, not in a separator.
        {"C:\\" + backslashTrail, "a.jpg", "C:\\" + backslashTrail + "\\a.jpg"},
        {"C:\\pics\x80", "a.jpg", "C:\\pics\x80\\a.jpg"}, // a lone 80 is a character of its own
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(windows_paths::joinPath(row.given, row.name), row.expected) << row.given;
}

TEST(WindowsPaths, TheFolderEndsAtTheLastSeparatorAndARootKeepsItsOwn)
{
    const PathRow rows[] = {
        {"C:\\pics\\a.jpg", "", "C:\\pics"},
        {"C:/pics/a.jpg", "", "C:/pics"},
        {"C:\\pics/sub\\a.jpg", "", "C:\\pics/sub"},
        {"C:\\pics\\", "", "C:\\pics"},
        {"C:\\a.jpg", "", "C:\\"},
        {"C:/a.jpg", "", "C:/"},
        {"C:\\", "", "C:\\"},
        {"C:a.jpg", "", "C:"}, // in the drive's current folder
        {"\\a.jpg", "", "\\"},
        {"a.jpg", "", ""},
        {"", "", ""},
        {"\\\\server\\share\\pics\\a.jpg", "", "\\\\server\\share\\pics"},
        {"\\\\server\\share\\a.jpg", "", "\\\\server\\share\\"},
        {"\\\\server\\share", "", "\\\\server\\share"},
        {"\\\\?\\C:\\pics\\a.jpg", "", "\\\\?\\C:\\pics"},
        {"\\\\?\\C:\\a.jpg", "", "\\\\?\\C:\\"},
        {"\\\\?\\UNC\\server\\share\\a.jpg", "", "\\\\?\\UNC\\server\\share\\"},
        // A 5C byte inside a character separates nothing.
        {"C:\\pics\\" + backslashTrail + ".jpg", "", "C:\\pics"},
        {"C:\\" + backslashTrail + "\\a.jpg", "", "C:\\" + backslashTrail},
        {"\\\\" + backslashTrail + "\\share\\a.jpg", "", "\\\\" + backslashTrail + "\\share\\"},
        {"C:\\\x81\x30\x81\x30\\a.jpg", "", "C:\\\x81\x30\x81\x30"}, // a four-byte character
        {"C:\\pics\x80\\a.jpg", "", "C:\\pics\x80"},
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(windows_paths::folderOf(row.given), row.expected) << row.given;
}

TEST(WindowsPaths, FileAddressHasTheDriveAfterThreeSlashesAndTheServerAsItsHost)
{
    const PathRow rows[] = {
        {"C:\\Users\\x\\veil-guide.html", "", "file:///C:/Users/x/veil-guide.html"},
        {"C:\\Program Files\\veil\\g.html", "", "file:///C:/Program%20Files/veil/g.html"},
        {"c:/veil/g.html", "", "file:///c:/veil/g.html"},
        {"\\\\server\\share\\g.html", "", "file://server/share/g.html"},
        {"\\\\?\\C:\\veil\\g.html", "", "file:///C:/veil/g.html"},
        {"\\\\?\\UNC\\server\\share\\g.html", "", "file://server/share/g.html"},
        // 图 in the stored code page is U+56FE, E5 9B BE in UTF-8.
        {"C:\\\xCD\xBC\\g.html", "", "file:///C:/%E5%9B%BE/g.html"},
        {"C:\\a#b?c%\\g.html", "", "file:///C:/a%23b%3Fc%25/g.html"},
        // 乗 is U+4E57, E4 B9 97: its 5C byte is not a separator.
        {"C:\\" + backslashTrail + "\\g.html", "", "file:///C:/%E4%B9%97/g.html"},
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(windows_paths::fileAddress(row.given), row.expected) << row.given;
}

struct RootRow {
    std::string given;
    std::size_t expected;
};

TEST(WindowsPaths, TheRootIsTheDriveTheShareOrTheLongFormsPrefix)
{
    const RootRow rows[] = {
        {"C:\\pics\\a.jpg", 3},
        {"c:/pics", 3},
        {"C:", 2},
        {"C:a.jpg", 2},
        {"\\a.jpg", 1},
        {"/a.jpg", 1},
        {"a.jpg", 0},
        {"", 0},
        {"1:\\a.jpg", 0}, // not a drive letter
        {"\\\\server\\share\\a.jpg", 15},
        {"\\\\server\\share", 14},   // a share alone is all root
        {"//server/share/a.jpg", 15},
        {"\\\\server", 8},
        {"\\\\?\\C:\\a.jpg", 7},
        {"\\\\.\\C:\\a.jpg", 7},
        {"\\\\?\\UNC\\server\\share\\a.jpg", 21},
        {"\\\\?\\unc\\server\\share\\a.jpg", 21},
        {"\\\\?\\Volume{1234}\\a.jpg", 17},
        // A 5C byte inside a character separates nothing: the server's name goes on.
        {"\\\\" + backslashTrail + "\\share\\a.jpg", 11},
    };
    for (const RootRow& row : rows)
        EXPECT_EQ(windows_paths::rootLength(row.given), row.expected) << row.given;
}

} // namespace
} // namespace veil::platform
