#pragma once
// `veil`, the command-line tool: info, show and hide over the same core as the
// windowed programs.
#include <string>
#include <vector>

namespace veil::cli {

// Exit statuses, for scripts.
inline constexpr int exitDone = 0;
inline constexpr int exitNothing = 1; // no hidden text, or the password was refused
inline constexpr int exitError = 2;   // usage, text or file error

// Runs one command line (without the program name) against the real files and
// standard streams; returns the exit status.
int run(const std::vector<std::string>& args);

} // namespace veil::cli
