// veil.exe: the command-line tool on Windows. All of its work is in veil_cli; here the
// arguments are taken as the UTF-16 the system keeps them in, never through the ANSI
// code page, which would lose every character outside it.
#include "cli/veil_cli.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

// UTF-16 to UTF-8. A lone surrogate (possible in a Windows file name) is kept as its
// three-byte form, which is not valid UTF-8: the command then refuses the name as
// such instead of looking for another file.
std::string utf8FromWide(const wchar_t* wide)
{
    std::string out;
    for (const wchar_t* p = wide; *p; ++p) {
        char32_t c = char32_t(*p);
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

int main()
{
    // The terminal layer reads and writes the system's handles itself; binary mode
    // keeps anything else that touches the C streams from translating line ends too.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        static const char message[] = "veil: cannot read the command line\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, DWORD(sizeof message - 1), &written, nullptr);
        return veil::cli::exitError;
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return veil::cli::run(args);
}
