// Assets as the executable's RCDATA resources; cmake/assets.cmake writes the resource
// script, naming each by its path (":/editor/save.jpg") with every character but
// letters and digits made "_".
#include "platform/resources/resources.h"

#include <windows.h>

namespace veil::platform {

std::string readResource(std::string_view name)
{
    // Resource names compare without regard to case.
    std::wstring wide;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        wide += plain ? wchar_t(c) : L'_';
    }
    HRSRC found = FindResourceW(nullptr, wide.c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

} // namespace veil::platform
