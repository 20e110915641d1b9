#pragma once
// What both systems' file layers share: results, the stored-name check and the tail a
// write is checked against.
#include "platform/files/files.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace veil::platform::shared {

// Big parts go to the system in pieces, so that a disk filling up is met (and can be
// simulated) in the middle of a file rather than only at its end.
inline constexpr std::size_t writeChunk = std::size_t(8) << 20;

IoResult success();
IoResult failure(std::string reason);
// The file is no longer the one the caller looked at: nothing was written.
IoResult changedSince();

// A stored path as UTF-8 for the system, or the failure that refuses it: no name, a zero
// byte, or bytes that do not decode. A name that does not decode is refused rather than
// guessed at: a guess could name another file.
IoResult utf8Name(const Text& path, std::string& utf8);

// The last `count` bytes of the concatenation of `parts`.
std::string tailOf(std::initializer_list<std::string_view> parts, std::size_t count);

} // namespace veil::platform::shared
