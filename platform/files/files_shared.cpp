/*
 * Builds the IoResult values both systems' file layers return, checks a stored path before the
 * system gets it, and takes the last bytes of a write's parts; SharedHold's moves hand the handle
 * over and leave -1 behind.
 */
#include "platform/files/files_shared.h"
#include "platform/text/text.h"

#include <iterator>

namespace veil::platform {

namespace shared {

IoResult success()
{
    IoResult r;
    r.ok = true;
    return r;
}

IoResult failure(std::string reason)
{
    IoResult r;
    r.reason = std::move(reason);
    return r;
}

IoResult changedSince()
{
    IoResult r = failure("The file changed since it was read");
    r.changed = true;
    return r;
}

IoResult utf8Name(const Text& path, std::string& utf8)
{
    if (path.empty())
        return failure("No file name");
    if (path.find('\0') != Text::npos)
        return failure("Invalid file name");
    utf8 = text::toUtf8(path);
    // Every U+FFFD must be one the path spells, not bytes the decoder gave up on.
    const std::string_view replacement = "\xEF\xBF\xBD";
    const std::string_view storedReplacement = "\x84\x31\xA4\x37";
    auto count = [](std::string_view hay, std::string_view needle) {
        std::size_t n = 0;
        // Each search resumes past the previous match, so matches never overlap.
        for (auto at = hay.find(needle); at != std::string_view::npos;
             at = hay.find(needle, at + needle.size()))
            ++n;
        return n;
    };
    if (count(utf8, replacement) != count(path, storedReplacement))
        return failure("Invalid file name");
    return success();
}

std::string tailOf(std::initializer_list<std::string_view> parts, std::size_t count)
{
    std::string tail;
    // Walks the parts from the last, prepending what is still needed: parts "abc","de" with count
    // 4 take "de", then "bc", giving "bcde".
    for (auto it = std::rbegin(parts); it != std::rend(parts) && tail.size() < count; ++it) {
        const std::size_t take = std::min(it->size(), count - tail.size());
        tail.insert(0, it->substr(it->size() - take));
    }
    return tail;
}

} // namespace shared

// Moving a hold moves its open file; release() is each system's own.
SharedHold::SharedHold(SharedHold&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

SharedHold& SharedHold::operator=(SharedHold&& other) noexcept
{
    if (this != &other) {
        // Closes this hold's own file before taking the other's; the self check keeps a self-move
        // from closing the handle it keeps.
        release();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

SharedHold::~SharedHold()
{
    release();
}

} // namespace veil::platform
