/*
 * Shared helpers for the platform file code: builders for IoResult, a check that a stored path
 * converts to UTF-8 without loss, a tail extractor for read-back checks, and the test fault seams.
 * The testing functions arm atomic flags, and the take* functions each consume an armed fault
 * once. SharedHold's move operations hand the handle over and leave -1 in the source.
 */
#include "platform/files_shared.h"
#include "platform/files_testing.h"
#include "platform/text.h"

#include <atomic>
#include <iterator>

namespace veil::platform {

namespace {
std::atomic<int> failWriteAt{0};
std::atomic<int> failWriteErrno{0};
std::atomic<int> writeCalls{0};
std::atomic<bool> corruptWrite{false};
std::atomic<bool> failConfirmation{false};
} // namespace

namespace shared {

IoResult success()
{
    return IoResult{true, {}};
}

IoResult failure(std::string reason)
{
    return IoResult{false, std::move(reason)};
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
    // Counts non-overlapping matches, each search starting past the previous match.
    auto count = [](std::string_view hay, std::string_view needle) {
        std::size_t n = 0;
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
    // Walks the parts from the last, prepending, so nothing is joined in full: parts {"abc","de"}
    // with count 4 take "de", then "bc", giving "bcde".
    for (auto it = std::rbegin(parts); it != std::rend(parts) && tail.size() < count; ++it) {
        const std::size_t take = std::min(it->size(), count - tail.size());
        tail.insert(0, it->substr(it->size() - take));
    }
    return tail;
}

int takeWriteFault()
{
    const int failAt = failWriteAt.load();
    // fetch_add gives the previous count, so +1 is this call's 1-based number: after
    // failNthWrite(3, ENOSPC), calls 1 and 2 return 0, and call 3 returns ENOSPC and disarms.
    if (failAt > 0 && writeCalls.fetch_add(1) + 1 == failAt) {
        failWriteAt = 0;
        return failWriteErrno.load();
    }
    return 0;
}

bool takeCorruptWrite()
{
    // Reading and clearing in one step makes each arming affect a single write.
    return corruptWrite.exchange(false);
}

bool takeFailedConfirmation()
{
    return failConfirmation.exchange(false);
}

} // namespace shared

namespace testing {

void failNthWrite(int n, int error)
{
    // The count restarts before the target is stored, so n counts from the next write.
    writeCalls = 0;
    failWriteErrno = error;
    failWriteAt = n;
}

void failNextConfirmation()
{
    failConfirmation = true;
}

void corruptNextWrite()
{
    corruptWrite = true;
}

void resetFaults()
{
    failWriteAt = 0;
    writeCalls = 0;
    corruptWrite = false;
    failConfirmation = false;
}

} // namespace testing

// Moving a hold moves its open file; release() is each system's own.
SharedHold::SharedHold(SharedHold&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

SharedHold& SharedHold::operator=(SharedHold&& other) noexcept
{
    // A self-move would otherwise release the handle it is about to keep.
    if (this != &other) {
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
