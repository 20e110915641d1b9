// The scratch folder and immutable files on POSIX.
#include "testing/fixtures.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace veil::testing {

namespace {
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
    std::filesystem::remove_all(path_, ec);
}

bool setImmutable(const std::filesystem::path& path, bool on)
{
    const std::string cmd = std::string("chattr ") + (on ? "+i " : "-i ") + quote(path) + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

} // namespace veil::testing
