/*
 * Standard streams, named files and a hidden password prompt, all on plain POSIX descriptors.
 * Reads and writes retry calls that a signal interrupted (EINTR), and writes loop until every byte
 * is taken. readSecretLine asks on the controlling terminal rather than standard input. While it
 * asks, it swaps in handlers for four ending signals that only record the signal in caughtSignal,
 * and the read loop checks that flag. The terminal mode and the old handlers are put back before
 * any caught signal is raised again.
 */
#include "platform/terminal.h"
#include "platform/text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <system_error>

namespace veil::platform::terminal {

namespace {

// The text is the C library's description of that errno value.
IoResult failureFromErrno(int error)
{
    return IoResult{false, std::generic_category().message(error)};
}

// Error, and any value outside the enum, falls through the switch to standard error.
int descriptor(Stream stream)
{
    switch (stream) {
    case Stream::Input:
        return STDIN_FILENO;
    case Stream::Output:
        return STDOUT_FILENO;
    case Stream::Error:
        break;
    }
    return STDERR_FILENO;
}

// write may take fewer bytes than asked, so the loop moves past what was taken and tries again; an
// empty input succeeds at once.
IoResult writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failureFromErrno(errno);
        bytes.remove_prefix(std::size_t(n));
    }
    return IoResult{true, {}};
}

// Only noteSignal sets this; the read loop in readSecretLine stops on any nonzero value.
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal)
{
    caughtSignal = signal;
}

// Signals whose default action ends the process; they are caught only while the password is asked.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

} // namespace

std::string_view endOfInputKeys()
{
    return "Ctrl-D";
}

bool isTerminal(Stream stream)
{
    return ::isatty(descriptor(stream)) == 1;
}

// A read of zero bytes is the end of input.
IoResult readAllInput(std::string& out)
{
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failureFromErrno(errno);
        if (n == 0)
            return IoResult{true, {}};
        out.append(buffer, std::size_t(n));
    }
}

IoResult readNamedInput(const Text& path, std::string& out)
{
    out.clear();
    // A NUL would cut the C string passed to open, so the name is refused rather than silently
    // shortened.
    if (path.empty() || path.find('\0') != Text::npos)
        return IoResult{false, "Invalid file name"};
    const std::string name = text::toUtf8(path);
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal; O_CLOEXEC keeps the
    // descriptor from child programs.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failureFromErrno(errno);
    // fstat checks the file that was actually opened; a directory sets the result to a failure, so
    // the read loop never runs.
    struct stat st {};
    IoResult result{true, {}};
    if (::fstat(fd, &st) != 0)
        result = failureFromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        result = failureFromErrno(EISDIR);
    char buffer[65536];
    while (result) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = failureFromErrno(errno);
        else if (n == 0)
            break;
        else
            out.append(buffer, std::size_t(n));
    }
    ::close(fd);
    // Failure never leaves a partial file in out.
    if (!result)
        out.clear();
    return result;
}

IoResult write(Stream stream, std::string_view bytes)
{
    return writeAll(descriptor(stream), bytes);
}

IoResult readSecretLine(std::string_view prompt, std::string& out)
{
    out.clear();
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return IoResult{false, "No terminal to ask on"};
    struct termios normal {};
    if (::tcgetattr(tty, &normal) != 0) {
        ::close(tty);
        return IoResult{false, "No terminal to ask on"};
    }

    // Without SA_RESTART an interrupt ends the read, so the echo is restored
    // before the signal takes its usual course.
    caughtSignal = 0;
    struct sigaction note {};
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    // The old handlers are kept in the same order as endingSignals, so each can be restored to its
    // own signal.
    struct sigaction previous[std::size(endingSignals)];
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        ::sigaction(endingSignals[i], &note, &previous[i]);

    struct termios quiet = normal;
    // ECHONL still echoes the Enter key, so the next output starts on a new line; ICANON keeps the
    // line editing.
    quiet.c_lflag &= tcflag_t(~(ECHO | ECHOE | ECHOK));
    quiet.c_lflag |= ECHONL | ICANON;
    // Echo goes off before the prompt shows, so nothing typed after it is echoed
    // or flushed away.
    IoResult result{true, {}};
    if (::tcsetattr(tty, TCSAFLUSH, &quiet) != 0)
        result = failureFromErrno(errno);
    if (result)
        result = writeAll(tty, prompt);
    bool ended = false;
    while (result && !ended && caughtSignal == 0) {
        char c;
        // One byte at a time, so nothing past the newline is taken from the terminal.
        const ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = failureFromErrno(errno);
        else if (n == 0 && out.empty())
            result = IoResult{false, "No password given"};
        else if (n == 0 || c == '\n')
            ended = true;
        else
            out += c;
    }
    ::tcsetattr(tty, TCSAFLUSH, &normal);
    ::close(tty);
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        ::sigaction(endingSignals[i], &previous[i], nullptr);
    if (caughtSignal != 0) {
        // The typed bytes are zeroed before clearing; the signal is then raised again with the old
        // handlers back, and the return is reached only if one of them lets the program go on.
        out.assign(out.size(), '\0');
        out.clear();
        ::raise(caughtSignal);
        return IoResult{false, "Interrupted"};
    }
    if (!result)
        out.clear();
    return result;
}

} // namespace veil::platform::terminal
