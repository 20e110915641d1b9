#pragma once
// Runs the built veil program as a user would: real files and real pipes, no terminal.
// One implementation per system: veil_process_posix.cpp, veil_process_windows.cpp.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace veil::clitest {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Where veil's standard output goes: a pipe the test reads, unless one of these is set.
struct Output {
    std::filesystem::path file; // this file, opened for writing
    bool closed = false;        // a pipe whose reading end is already closed
};

// Runs veil with `args` (UTF-8) and `input` on a pipe as its standard input, in the
// test's folder and environment, without a terminal (or console) to ask on.
Result runVeil(const std::vector<std::string>& args, const std::string& input = "",
               const Output& output = {});

#ifndef _WIN32
// Prompts veil is expected to show on its terminal, each with the line typed in answer.
using Dialogue = std::vector<std::pair<std::string, std::string>>;

// Runs veil with a pseudo-terminal as its controlling terminal and standard input;
// answers each prompt in turn. `transcript` gets what the terminal showed; with
// `echoAfter`, whether the terminal echoes again once veil has ended.
Result runVeilOnTerminal(std::vector<std::string> args, const Dialogue& dialogue, std::string& transcript,
                         bool* echoAfter = nullptr);

// Runs veil with its standard output on a terminal: what the terminal received.
std::string runVeilOutputOnTerminal(std::vector<std::string> args);
#endif

} // namespace veil::clitest
