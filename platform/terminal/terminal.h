#pragma once
// Standard streams and the terminal for the command-line tool: byte-exact input
// and output, and a password asked without echo.
#include "core/secret.h"
#include "platform/files/files.h"

#include <string>
#include <string_view>

namespace veil::platform::terminal {

enum class Stream { Input, Output, Error };

bool isTerminal(Stream stream);

// The keys that end typed input on this system's terminal, for a hint ("Ctrl-D").
std::string_view endOfInputKeys();

// All of standard input, byte for byte. Into a Secret (a password), every buffer the
// bytes pass through on their way is wiped.
IoResult readAllInput(std::string& out);
IoResult readAllInput(core::Secret& out);

// A file or pipe named on the command line (a text or password file, or a shell's
// /dev/fd/N), read to its end; a directory fails. Blocks on a pipe like any reader.
IoResult readNamedInput(const Text& path, std::string& out);
IoResult readNamedInput(const Text& path, core::Secret& out);

// All of `bytes` to standard output or standard error.
IoResult write(Stream stream, std::string_view bytes);

// Shows `prompt` on the controlling terminal and reads one line with echo off; the
// line break is not kept. Fails when there is no terminal. An interrupt restores
// the echo before the program ends; a stop (Ctrl+Z) restores it before the program
// stops, and continuing turns it off again and shows the prompt anew.
IoResult readSecretLine(std::string_view prompt, core::Secret& out);

} // namespace veil::platform::terminal
