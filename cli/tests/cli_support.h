#pragma once
// What the tests of veil share on every system: the fixture, the markers as bytes,
// names in UTF-8 and the system's words for its errors.
#include "cli/tests/veil_process.h"
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <system_error>
#endif

namespace veil::clitest {

namespace fs = std::filesystem;
using veil::testing::readFile;
using veil::testing::ScratchDir;
using veil::testing::writeFile;

inline const std::string fieldSep = "\xA1\xF1";
inline const std::string plainMark = "*\xA3\xA3*";
inline const std::string sealedMark = "*?*";

// A path as veil takes it on its command line and prints it: UTF-8.
inline std::string u8(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline fs::path pathFromUtf8(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string stored(const std::string& utf8)
{
    auto s = veil::platform::text::fromUtf8(utf8);
    EXPECT_TRUE(s.has_value()) << utf8;
    return s.value_or("");
}

inline bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

inline std::size_t occurrences(const std::string& hay, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// An error is one line on standard error, starting with the program's name.
inline void expectOneErrorLine(const Result& r, const std::string& mentions)
{
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("veil: ")) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << "expected \"" << mentions << "\" in " << r.err;
}

// How the system words a missing file in veil's error lines.
inline std::string noSuchFileReason()
{
#ifdef _WIN32
    // The system's own text, in English where it has it, without its full stop.
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n =
        FormatMessageW(flags, nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0)
        n = FormatMessageW(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                           nullptr);
    std::wstring message(buffer ? buffer : L"", n);
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return u8(fs::path(message));
#else
    return std::generic_category().message(ENOENT);
#endif
}

// Wine 8 lacks code page 54936, so the stored code page falls back to 936 (GBK) there.
inline bool storedCodePageIsGbkOnly()
{
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

inline constexpr const char* outsideGbkUnderWine = "a character outside GBK: Wine 8 lacks code page 54936 "
                                                   "(GB18030), and its code page 936 has no form for it";

class Cli : public ::testing::Test {
  protected:
    fs::path picture(const std::string& name, bool jpeg = true)
    {
        const fs::path p = at(name);
        writeFile(p, jpeg ? veil::testing::tinyJpeg(16, 12) : veil::testing::tinyBmp(5, 3));
        return p;
    }
    // A name in the scratch folder, given in UTF-8.
    fs::path at(const std::string& name) const { return dir.path() / pathFromUtf8(name); }
    ScratchDir dir;
};

} // namespace veil::clitest
