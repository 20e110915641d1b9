// The files a program is started on, as Windows passes them: one UTF-16 command line
// (a file dropped on the .exe, "Open with"), read in the folder it was started in.
#include "platform/runtime/win32/win32_common.h"
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veil::platform {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineFiles, EachArgumentAfterTheProgramsNameIsAStoredAbsolutePath)
{
    veil::testing::ScratchDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    const std::wstring folder = fs::current_path().wstring();
    const std::vector<Text> files = win32::commandLineFilesOf(
        L"\"C:\\Program Files\\Veil\\Veilpeek.exe\" \"C:\\pics\\\u5047\u671F \u7167\u7247.jpg\" photo.bmp "
        L".\\sub\\..\\x.ico \"\" D:\\b.jpg");
    const Text stored = win32::storedPath(folder);
    fs::current_path(old);
    EXPECT_EQ(files, (std::vector<Text>{"C:\\pics\\\xBC\xD9\xC6\xDA \xD5\xD5\xC6\xAC.jpg", // 假期 照片
                                        stored + "\\photo.bmp", stored + "\\x.ico", "", "D:\\b.jpg"}));
}

TEST(CommandLineFiles, TheProgramsNameAloneGivesNoFile)
{
    EXPECT_TRUE(win32::commandLineFilesOf(L"Veilpic.exe").empty());
    EXPECT_TRUE(win32::commandLineFilesOf(L"\"C:\\my programs\\Veilpic.exe\"").empty());
}

} // namespace
} // namespace veil::platform
