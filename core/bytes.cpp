#include "core/bytes.h"

#include <cstring>

namespace veil::core {

namespace {

bool isLeadByte(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// Last position before `end` that holds `c`. glibc's memrchr reads a word at a
// time; elsewhere a plain backward loop keeps the same cost profile.
std::size_t lastByteBefore(const char* data, std::size_t end, char c)
{
#if defined(__GLIBC__)
    const void* hit = ::memrchr(data, static_cast<unsigned char>(c), end);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : npos;
#else
    while (end > 0) {
        --end;
        if (data[end] == c) {
            return end;
        }
    }
    return npos;
#endif
}

} // namespace

std::string_view textView(std::string_view bytes)
{
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (zero == nullptr) {
        return bytes;
    }
    return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
}

Text bytesToText(std::string_view bytes)
{
    return Text(textView(bytes));
}

std::size_t findFirstBytes(std::string_view hay, std::string_view needle)
{
    if (needle.empty()) {
        return npos;
    }
    return hay.find(needle);
}

std::size_t findLastBytes(std::string_view hay, std::string_view needle)
{
    if (needle.empty() || needle.size() > hay.size()) {
        return npos;
    }
    // Candidate starts lie in [0, end); each miss moves `end` down to the miss.
    std::size_t end = hay.size() - needle.size() + 1;
    while (end > 0) {
        const std::size_t pos = lastByteBefore(hay.data(), end, needle.front());
        if (pos == npos) {
            return npos;
        }
        if (std::memcmp(hay.data() + pos, needle.data(), needle.size()) == 0) {
            return pos;
        }
        end = pos;
    }
    return npos;
}

std::size_t findLastChar(std::string_view text, std::string_view needle)
{
    if (needle.empty() || needle.size() > text.size()) {
        return npos;
    }
    // Character starts depend on everything in front, so this walks from the start.
    const std::size_t lastStart = text.size() - needle.size();
    std::size_t found = npos;
    for (std::size_t i = 0; i <= lastStart; i += isLeadByte(text[i]) ? 2 : 1) {
        if (text[i] == needle.front() && std::memcmp(text.data() + i, needle.data(), needle.size()) == 0) {
            found = i;
        }
    }
    return found;
}

bool isCharStart(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) {
        return false;
    }
    std::size_t i = 0;
    while (i < pos) {
        i += isLeadByte(text[i]) ? 2 : 1;
    }
    return i == pos;
}

} // namespace veil::core
