#include "platform/terminal/terminal.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <poll.h>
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

IoResult failureFromErrno(int error)
{
    return IoResult{false, std::generic_category().message(error)};
}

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

// Reads `fd` to its end into `out` (a std::string or a core::Secret). The buffer on
// the stack is wiped afterwards, since it may have held a password.
template <typename Sink>
IoResult readToEnd(int fd, Sink& out)
{
    char buffer[65536];
    IoResult result{true, {}};
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = failureFromErrno(errno);
        if (n <= 0)
            break;
        out.append(std::string_view(buffer, std::size_t(n)));
    }
    core::wipeBytes(buffer, sizeof buffer);
    if (!result)
        out.clear();
    return result;
}

template <typename Sink>
IoResult readNamed(const Text& path, Sink& out)
{
    out.clear();
    if (path.empty() || path.find('\0') != Text::npos)
        return IoResult{false, "Invalid file name"};
    const std::string name = text::toUtf8(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failureFromErrno(errno);
    struct stat st {};
    IoResult result{true, {}};
    if (::fstat(fd, &st) != 0)
        result = failureFromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        result = failureFromErrno(EISDIR);
    if (result)
        result = readToEnd(fd, out);
    ::close(fd);
    return result;
}

// What the signal handlers saw while a password is asked.
volatile std::sig_atomic_t endingSignal = 0; // one that ends the program
volatile std::sig_atomic_t stopAsked = 0;    // SIGTSTP: Ctrl+Z
volatile std::sig_atomic_t continued = 0;    // SIGCONT: fg or bg after any stop

extern "C" void noteSignal(int signal)
{
    if (signal == SIGTSTP)
        stopAsked = 1;
    else if (signal == SIGCONT)
        continued = 1;
    else
        endingSignal = signal;
}

constexpr int askingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

// While it lives, the signals above are noted instead of acting, and blocked except
// while the prompt waits for a key (so none falls between a check and the wait). A
// signal the caller ignores stays ignored (a job started under nohup); SIGCONT
// continues the program whatever its handler, so it is always noted.
class AskingSignals {
  public:
    AskingSignals()
    {
        struct sigaction note {};
        note.sa_handler = noteSignal;
        sigemptyset(&note.sa_mask);
        sigemptyset(&blocked_);
        for (std::size_t i = 0; i < std::size(askingSignals); ++i) {
            const int signal = askingSignals[i];
            ::sigaction(signal, nullptr, &previous_[i]);
            if (previous_[i].sa_handler == SIG_IGN && signal != SIGCONT)
                continue;
            ::sigaction(signal, &note, nullptr);
            installed_[i] = true;
            sigaddset(&blocked_, signal);
        }
        ::sigprocmask(SIG_BLOCK, &blocked_, &callerMask_);
    }
    AskingSignals(const AskingSignals&) = delete;
    AskingSignals& operator=(const AskingSignals&) = delete;
    ~AskingSignals()
    {
        for (std::size_t i = 0; i < std::size(askingSignals); ++i)
            if (installed_[i])
                ::sigaction(askingSignals[i], &previous_[i], nullptr);
        ::sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    }
    // The mask to wait with: the caller's, so only the waiting lets the signals in.
    const sigset_t* waitMask() const { return &callerMask_; }

    // Stops the program as SIGTSTP's default action would; returns once it continues
    // (at once when the stop is refused, as for an orphaned process group).
    static void stopForReal()
    {
        struct sigaction stop {}, noting{};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGTSTP, &stop, &noting);
        sigset_t tstp;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        ::raise(SIGTSTP); // pending while blocked, taken here:
        ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
        ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
        ::sigaction(SIGTSTP, &noting, nullptr);
    }

    // A SIGCONT that is pending is one this program has already answered.
    static void dropPendingContinue()
    {
        sigset_t pending;
        sigemptyset(&pending);
        if (::sigpending(&pending) != 0 || !sigismember(&pending, SIGCONT))
            return;
        sigset_t cont;
        sigemptyset(&cont);
        sigaddset(&cont, SIGCONT);
        const struct timespec now {};
        while (::sigtimedwait(&cont, nullptr, &now) < 0 && errno == EINTR) {
        }
        continued = 0;
    }

  private:
    struct sigaction previous_[std::size(askingSignals)] {};
    bool installed_[std::size(askingSignals)] = {};
    sigset_t blocked_{};
    sigset_t callerMask_{};
};

} // namespace

std::string_view endOfInputKeys()
{
    return "Ctrl-D";
}

bool isTerminal(Stream stream)
{
    return ::isatty(descriptor(stream)) == 1;
}

IoResult readAllInput(std::string& out)
{
    out.clear();
    return readToEnd(STDIN_FILENO, out);
}

IoResult readAllInput(core::Secret& out)
{
    out.clear();
    return readToEnd(STDIN_FILENO, out);
}

IoResult readNamedInput(const Text& path, std::string& out)
{
    return readNamed(path, out);
}

IoResult readNamedInput(const Text& path, core::Secret& out)
{
    return readNamed(path, out);
}

IoResult write(Stream stream, std::string_view bytes)
{
    return writeAll(descriptor(stream), bytes);
}

namespace {

// The terminal to ask on, and its settings as they were.
IoResult openTerminal(int& tty, struct termios& normal)
{
    tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return IoResult{false, "No terminal to ask on"};
    if (::tcgetattr(tty, &normal) != 0) {
        ::close(tty);
        return IoResult{false, "No terminal to ask on"};
    }
    return IoResult{true, {}};
}

// Nothing typed is shown; the end of the line still is.
struct termios quietOf(const struct termios& normal)
{
    struct termios quiet = normal;
    quiet.c_lflag &= tcflag_t(~(ECHO | ECHOE | ECHOK));
    quiet.c_lflag |= ECHONL | ICANON;
    return quiet;
}

// A Ctrl+Z stops the program with the terminal as it was (the line typed so far was
// flushed by the terminal with it); once the program continues, whoever had the
// terminal meanwhile may have turned echo back on, and it is asked again.
IoResult stopAndContinue(int tty, const struct termios& normal, const struct termios& quiet,
                         std::string_view prompt)
{
    if (stopAsked) {
        stopAsked = 0;
        ::tcsetattr(tty, TCSANOW, &normal);
        AskingSignals::stopForReal();
    }
    continued = 0;
    const bool quietAgain = ::tcsetattr(tty, TCSANOW, &quiet) == 0;
    const int error = errno;
    AskingSignals::dropPendingContinue();
    return quietAgain ? writeAll(tty, prompt) : failureFromErrno(error);
}

// Waits for the next key, which only a signal interrupts, and takes it into `out`;
// `ended` at the end of the line.
IoResult readKey(int tty, const sigset_t* waitMask, core::Secret& out, bool& ended)
{
    pollfd key{tty, POLLIN, 0};
    const int ready = ::ppoll(&key, 1, nullptr, waitMask);
    if (ready < 0)
        return errno == EINTR ? IoResult{true, {}} : failureFromErrno(errno);
    if (key.revents & POLLNVAL)
        return IoResult{false, "The terminal went away"};
    char c = 0;
    const ssize_t n = ::read(tty, &c, 1);
    IoResult result{true, {}};
    if (n < 0 && errno != EINTR)
        result = failureFromErrno(errno);
    else if (n == 0 && out.empty())
        result = IoResult{false, "No password given"};
    else if (n == 0 || (n > 0 && c == '\n'))
        ended = true;
    else if (n > 0)
        out.push_back(c);
    core::wipeBytes(&c, 1);
    return result;
}

// Asks with echo off until the line ends, a signal ends the asking or the terminal
// fails; then the terminal is as it was, closed, and the caller's signal handlers and
// mask are back.
IoResult askQuietly(int tty, const struct termios& normal, std::string_view prompt, core::Secret& out)
{
    AskingSignals signals;
    const struct termios quiet = quietOf(normal);
    // Echo goes off before the prompt shows, so nothing typed after it is echoed or
    // flushed away.
    IoResult result =
        ::tcsetattr(tty, TCSAFLUSH, &quiet) == 0 ? writeAll(tty, prompt) : failureFromErrno(errno);
    bool ended = false;
    while (result && !ended && endingSignal == 0) {
        if (stopAsked || continued)
            result = stopAndContinue(tty, normal, quiet, prompt);
        else
            result = readKey(tty, signals.waitMask(), out, ended);
    }
    ::tcsetattr(tty, TCSAFLUSH, &normal);
    ::close(tty);
    return result;
}

} // namespace

IoResult readSecretLine(std::string_view prompt, core::Secret& out)
{
    out.clear();
    int tty = -1;
    struct termios normal {};
    if (auto r = openTerminal(tty, normal); !r)
        return r;
    endingSignal = 0;
    stopAsked = 0;
    continued = 0;
    IoResult result = askQuietly(tty, normal, prompt, out);
    if (endingSignal != 0) {
        out.clear();
        ::raise(endingSignal);
        return IoResult{false, "Interrupted"};
    }
    if (!result)
        out.clear();
    return result;
}

} // namespace veil::platform::terminal
