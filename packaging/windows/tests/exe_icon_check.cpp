// Package.ExeIcon.*: the icon Explorer shows for a program (its first icon group) holds
// 16, 32, 48 and 256 pixels, the 256 as a PNG; and the system makes an icon of each at
// its own size, so Explorer's large views need not stretch the 48.
// Usage: exe_icon_check PROGRAM.exe. Prints what it found; exits 1 on a fault.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// The icon group as resources keep it: a header, then one entry an image.
struct GroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

BOOL CALLBACK firstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    *reinterpret_cast<LPWSTR*>(found) = name;
    return FALSE;
}

std::string resource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data ? std::string(static_cast<const char*>(data), SizeofResource(module, found)) : std::string();
}

// The side of the icon the system made, from its colour bitmap.
int sideOf(HICON icon)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: exe_icon_check PROGRAM.exe\n");
        return 2;
    }
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    LPWSTR group = nullptr;
    EnumResourceNamesW(module, RT_GROUP_ICON, firstGroup, reinterpret_cast<LONG_PTR>(&group));
    const std::string directory = group ? resource(module, group, RT_GROUP_ICON) : std::string();
    if (directory.size() < sizeof(GroupHeader)) {
        std::fprintf(stderr, "%ls carries no icon\n", argv[1]);
        return 1;
    }
    GroupHeader header;
    std::memcpy(&header, directory.data(), sizeof header);
    int faults = 0;
    std::set<int> sides;
    for (WORD i = 0; i < header.count; ++i) {
        const std::size_t at = sizeof header + i * sizeof(GroupEntry);
        if (at + sizeof(GroupEntry) > directory.size()) {
            std::fprintf(stderr, "the icon group is cut off\n");
            return 1;
        }
        GroupEntry entry;
        std::memcpy(&entry, directory.data() + at, sizeof entry);
        const int side = entry.width == 0 ? 256 : entry.width;
        const std::string image = resource(module, MAKEINTRESOURCEW(entry.id), RT_ICON);
        const bool png = image.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0;
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                              DWORD(image.size()), TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
        const int made = icon ? sideOf(icon) : 0;
        if (icon)
            DestroyIcon(icon);
        std::printf("%d x %d: %s, %lu bytes, made at %d\n", side, entry.height == 0 ? 256 : entry.height,
                    png ? "PNG" : "bitmap", static_cast<unsigned long>(image.size()), made);
        sides.insert(side);
        if (made != side) {
            std::fprintf(stderr, "the system made no %d-pixel icon of it\n", side);
            ++faults;
        }
        if (side == 256 && !png) {
            std::fprintf(stderr, "the 256-pixel image is not kept as a PNG\n");
            ++faults;
        }
    }
    FreeLibrary(module);
    if (sides != std::set<int>{16, 32, 48, 256}) {
        std::fprintf(stderr, "the icon does not hold exactly 16, 32, 48 and 256 pixels\n");
        ++faults;
    }
    return faults == 0 ? 0 : 1;
}
