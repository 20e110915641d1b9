// The files a program is started on, as Linux passes them: bytes in the folder the
// program was started in, which the runtime leaves for the program's own.
#include "platform/runtime/desktop.h"
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veil::platform {
namespace {

namespace fs = std::filesystem;

// The current folder for the guard's life.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    fs::path old_;
};

std::vector<Text> filesOf(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return commandLineFiles(int(arguments.size()), argv.data());
}

struct ArgumentCase {
    const char* name;
    std::string argument;
    std::string storedAfterFolder; // what follows the current folder; empty: not joined
    std::string stored;            // the whole result where it is not joined
};

TEST(CommandLineFiles, EachArgumentAfterTheProgramsNameIsAStoredAbsolutePath)
{
    const std::string fffd = "\x84\x31\xA4\x37"; // U+FFFD
    const std::vector<ArgumentCase> cases = {
        {"absolute", "/pics/a.jpg", "", "/pics/a.jpg"},
        {"relative", "photo.jpg", "/photo.jpg", ""},
        {"dot segments and doubled separators go", ".//sub/./photo.jpg", "/sub/photo.jpg", ""},
        {"dot-dot stays, a link may lie before it", "sub/../photo.jpg", "/sub/../photo.jpg", ""},
        {"Chinese in UTF-8", "假期 照片.jpg", "/\xBC\xD9\xC6\xDA \xD5\xD5\xC6\xAC.jpg", ""},
        // The stored code page's 你, as a name in another encoding: it must not name 你.jpg.
        {"not UTF-8", "\xC4\xE3.jpg", "/" + fffd + fffd + ".jpg", ""},
        {"empty", "", "", ""},
    };
    veil::testing::ScratchDir dir;
    const InFolder in(dir.path());
    const std::string folder = *text::fromUtf8(fs::current_path().string());
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Text> files = filesOf({"/usr/bin/veilpic", c.argument});
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], c.storedAfterFolder.empty() ? c.stored : folder + c.storedAfterFolder);
    }
}

TEST(CommandLineFiles, NoArgumentGivesNoFileAndSeveralGiveEachInOrder)
{
    EXPECT_TRUE(filesOf({"veilpic"}).empty());
    EXPECT_EQ(filesOf({"veilpic", "/a.jpg", "", "/b.bmp"}), (std::vector<Text>{"/a.jpg", "", "/b.bmp"}));
    // Qt's own options are no options here: they are names like any other.
    EXPECT_EQ(filesOf({"veilpic", "-platform", "/x.bmp"}).size(), 2u);
}

TEST(CommandLineFiles, ARelativeNameInAFolderThatIsGoneNamesNoFile)
{
    veil::testing::ScratchDir dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    const InFolder in(gone);
    fs::remove(gone);
    // Not a name in whatever folder the program later makes its current one.
    EXPECT_EQ(filesOf({"veilpic", "photo.jpg", "/pics/a.jpg"}), (std::vector<Text>{"", "/pics/a.jpg"}));
}

} // namespace
} // namespace veil::platform
