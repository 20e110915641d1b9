#pragma once
// Standard streams and the terminal for the command-line tool: byte-exact input
// and output, and a password asked without echo.
#include "platform/files.h"

#include <string>
#include <string_view>

namespace veil::platform::terminal {

enum class Stream { Input, Output, Error };

bool isTerminal(Stream stream);

// The keys that end typed input on this system's terminal, for a hint ("Ctrl-D").
std::string_view endOfInputKeys();

// All of standard input, byte for byte.
IoResult readAllInput(std::string& out);

// A file or pipe named on the command line (a text or password file, or a shell's
// /dev/fd/N), read to its end; a directory fails. Blocks on a pipe like any reader.
IoResult readNamedInput(const Text& path, std::string& out);

// All of `bytes` to standard output or standard error.
IoResult write(Stream stream, std::string_view bytes);

// Shows `prompt` on the controlling terminal and reads one line with echo off; the
// line break is not kept. Fails when there is no terminal. An interrupt restores
// the echo before the program ends.
IoResult readSecretLine(std::string_view prompt, std::string& out);

} // namespace veil::platform::terminal
