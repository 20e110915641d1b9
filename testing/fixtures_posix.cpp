// The scratch folder and immutable files on POSIX.
#include "testing/fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace veil::testing {

namespace {
// Wraps the path in single quotes for the shell, with each quote inside closed, escaped and
// reopened: a'b becomes 'a'\''b'.
std::string quote(const std::filesystem::path& p)
{
    std::string q = "'";
    for (char c : p.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // An immutable file left by a failed test would block the removal.
    std::system(("chattr -R -i " + quote(path_) + " 2>/dev/null").c_str());
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

void setEnvironment(const char* name, const char* value)
{
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

const char* userFolderVariable()
{
    return "XDG_RUNTIME_DIR";
}

bool setImmutable(const std::filesystem::path& path, bool on)
{
    const std::string cmd = std::string("chattr ") + (on ? "+i " : "-i ") + quote(path) + " 2>/dev/null";
    // std::system returns 0 only when chattr exited with 0, so a missing tool, a file system
    // without the flag or a lack of privilege all give false.
    return std::system(cmd.c_str()) == 0;
}

bool setReadOnly(const std::filesystem::path& path, bool on)
{
    return setImmutable(path, on);
}

std::optional<std::string> refuseNewFiles(const std::filesystem::path& folder, bool on)
{
    if (setImmutable(folder, on))
        return std::nullopt;
    return "this file system cannot make a folder immutable (chattr +i), so a folder that refuses new files "
           "cannot be made for root";
}

std::optional<std::string> letEveryoneWrite(const std::filesystem::path& folder, bool on)
{
    // On gives read, write and search to everyone (0777); off leaves writing to the owner alone
    // (0755).
    if (::chmod(folder.c_str(), on ? 0777 : 0755) != 0)
        return "cannot change the folder's mode";
    return std::nullopt;
}

std::optional<std::string> giveToAnotherUser(const std::filesystem::path& path)
{
    if (::geteuid() != 0)
        return "only root can give a file to another user";
    // nobody's ids on Debian.
    if (::lchown(path.c_str(), 65534, 65534) != 0)
        return "cannot give the file to user 65534";
    return std::nullopt;
}

std::filesystem::path ownExecutable()
{
    // Linux's /proc/self/exe link names the file of the running executable.
    return std::filesystem::read_symlink("/proc/self/exe");
}

void writeQuittingProgram(const std::filesystem::path& path)
{
    writeFile(path, "#!/bin/sh\nexit 0\n");
    // Replaces every permission with the owner's read, write and execute (0700), so the script can
    // be run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

bool runningUnderWine()
{
    // On POSIX there is no Wine to ask, so the answer is always false.
    return false;
}

std::optional<std::string> symlinksUnavailable()
{
    return std::nullopt;
}

} // namespace veil::testing
