#pragma once
// Small fixtures the tests make themselves: tiny pictures and a scratch folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veil::testing {

// A valid BMP (24-bit, bottom-up) of the given size, a few hundred bytes.
std::string tinyBmp(int width, int height);
// An icon file of one picture.
std::string tinyIco(int width, int height);
// One icon file holding a square image of each size, as a program's icon does.
std::string multiSizeIco(const std::vector<int>& sizes);
// A valid baseline JPEG of the given size.
std::string tinyJpeg(int width, int height);
// A baseline JPEG of the given size written straight to `path` one row at a time, so
// that a picture of gigabytes of pixels costs a row of memory; a smooth gradient.
void writeBigJpeg(const std::filesystem::path& path, int width, int height, int quality = 75);
// `jpeg` with an Exif block saying how the camera was held (orientation 1 to 8; 6:
// the picture is to be turned a quarter clockwise to be shown).
std::string withExifOrientation(const std::string& jpeg, int orientation);

// A long text of lines of `fill`, at least `bytes` long, as a text box holds it: one
// line this long takes Wine's edit control minutes to lay out.
std::string longTextInLines(std::size_t bytes, char fill);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder under the system's temporary folder, removed with everything in it
// (immutable flags included) when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable of this process; nullptr removes it.
void setEnvironment(const char* name, const char* value);
// The environment variable that points platform::userStateDirectory at a folder:
// XDG_RUNTIME_DIR on POSIX, LOCALAPPDATA on Windows.
const char* userFolderVariable();

// Makes a file or folder impossible to change even for root (chattr +i) or undoes it;
// false where the system cannot (Windows has no such flag), so the caller can skip
// with a reason.
bool setImmutable(const std::filesystem::path& path, bool on);

// Makes a file that no program may write, replace or remove, or undoes it: the
// immutable flag on POSIX (the tests may run as root, whom permissions do not stop),
// the read-only attribute on Windows, which holds for every user. false when the file
// system cannot, so the caller can skip with a reason.
bool setReadOnly(const std::filesystem::path& path, bool on);

// Makes `folder` refuse new files to every program, or undoes it: the immutable flag
// on POSIX; on Windows, where a folder's read-only attribute does not stop new files,
// an access-control entry denying them to everyone. Where this system cannot, nothing
// is left changed and the reason is given, for the test to skip with.
std::optional<std::string> refuseNewFiles(const std::filesystem::path& folder, bool on);

// Lets every user add and remove files in `folder` (on) or only its owner (off): the
// mode's write bits on POSIX, an access-control entry for everyone on Windows. Where
// this system keeps no such thing, nothing is changed and the reason is given.
std::optional<std::string> letEveryoneWrite(const std::filesystem::path& folder, bool on);

// Gives `path` itself (a link is not followed) to another user. Only root can on
// POSIX; Windows asks for privileges a test does not have. Where it cannot be done,
// the reason, for the test to skip with.
std::optional<std::string> giveToAnotherUser(const std::filesystem::path& path);

// A file name written in UTF-8 in a test's source, and a name back in UTF-8: on
// Windows a plain std::string would be read in the ANSI code page instead.
std::filesystem::path pathOf(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);

// The test program's own executable.
std::filesystem::path ownExecutable();

// Puts a program at `path` that ends as soon as it starts and shows nothing: a shell
// script on POSIX; on Windows (where `path` ends in ".exe") a copy of the system's
// rundll32, which does nothing without arguments.
void writeQuittingProgram(const std::filesystem::path& path);

// Whether this Windows program runs under Wine (which says so through ntdll); false
// on any other system.
bool runningUnderWine();
// Why a test cannot make symbolic links here; nullopt where it can.
std::optional<std::string> symlinksUnavailable();

} // namespace veil::testing
