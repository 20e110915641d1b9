/*
 * Runs the veil command line: run makes one buffered Output, runCommand picks info, show or hide
 * by the first argument, and each command reads its own options through parse against a list of
 * allowed names. info and show read the end of each carrier and report or open the hidden text.
 * hide reads the carrier, checks the picture, loads the text and the optional password, builds a
 * trailer and writes the kept head plus that trailer through writeWholeFile. Every error is thrown
 * as a Failure and becomes one "veil: " line on standard error in runCommand, after pending output
 * is flushed; run then checks that standard output was written.
 */
#include "cli/veil_cli.h"

#include "common/carrier_file.h"
#include "core/carrier.h"
#include "core/seal.h"
#include "core/secret.h"
#include "platform/files/files.h"
#include "platform/terminal/terminal.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#ifndef VEIL_VERSION
// Used only when the build defines no version; it is pasted into the --version line by literal
// concatenation, so it must stay a string literal.
#define VEIL_VERSION "0"
#endif

namespace veil::cli {

namespace {

namespace term = platform::terminal;
namespace text = platform::text;

constexpr std::string_view mainHelp = R"(Usage: veil COMMAND [OPTIONS] FILE...

Hides a text behind the last byte of a JPEG or BMP picture, plain or sealed with a
password, and shows it again. The picture still opens in every picture viewer.

Commands:
  info FILE...   one line per file: none, plain or sealed, a tab, the path
  show FILE      print the text hidden in FILE
  hide FILE      hide a text in FILE, or in a copy of it with --out

Run "veil COMMAND --help" for a command's options; "veil --version" prints the
version.

Texts and passwords on the terminal, in --text and in files are UTF-8; the pictures
store them in GB18030 (a superset of GBK). --raw passes the stored bytes unchanged.

Exit status: 0 done; 1 no hidden text, or the password was refused; 2 a usage,
text or file error. Errors are one line on standard error.
)";

// The escape forms listed here are the ones escapedName writes; change the two together.
constexpr std::string_view infoHelp = R"(Usage: veil info FILE...

Prints one line per file: "none", "plain" or "sealed", a tab, and the path as
given. Only the last bytes of each file are read. A path holding control
characters (a line feed, say) is shown escaped (\n, \t, \r, \xHH, \u00HH for
U+0080..U+009F, and \\ for a backslash), so that each file stays one line and
cannot steer the terminal; -0 writes paths unchanged instead.

A file that can't be read gets an error line on standard error; the others are
still listed, and the exit status is then 2.

Options:
  -0, --null     end each record with a NUL byte instead of a line feed, the path
                 unchanged (for xargs -0 and the like)
  -h, --help     show this help
)";

// The escaping described here is done by visibleOnTerminal, and only when standard output is a
// terminal and --raw is absent.
constexpr std::string_view showHelp = R"(Usage: veil show [OPTIONS] FILE

Prints the text hidden in FILE followed by one line feed (-n leaves it out, for
byte-exact output). For a sealed file the password comes from --password-file,
from --password-stdin, or else is asked on the terminal without echo.

On a terminal, control characters other than line feed, carriage return and tab
are shown escaped (\xHH, \u00HH), so that a picture's text cannot steer the
terminal; into a pipe or a file, or with --raw, the bytes go out unchanged.

Options:
  --password-file F   read the password from file F
  --password-stdin    read the password from standard input
  -n, --no-newline    print the text only, without the line feed after it
  --raw               print the stored bytes unchanged (GB18030) instead of
                      UTF-8, and take the password's bytes unchanged
  -h, --help          show this help

A password file or standard input loses one trailing line break (LF or CR LF),
nothing else. A password is never taken as a command-line value.

Exit status: 0 shown; 1 FILE has no hidden text or the password was refused
(nothing of the text is printed); 2 a usage or file error, or no password
source for a sealed file.
)";

// The options listed here must match the allowed list that hide passes to parse, or parse refuses
// them as unknown.
constexpr std::string_view hideHelp = R"(Usage: veil hide [OPTIONS] FILE

Hides a text behind the picture's own bytes: sealed when a password is given,
plain otherwise. Without --out FILE itself is rewritten, safely (a new file is
written beside it and renamed over it; where the folder takes no new files or a
new file could not keep FILE's other names, owner, group or attributes, FILE is
rewritten in place and put back as it was if that fails). Every old text at the
file's end, plain or sealed, is replaced; the picture and any other program's
bytes behind it are kept. With --out COPY, COPY gets the same and FILE is left
alone.

FILE must be a JPEG, BMP or icon picture by its content, whose data ends
before the file does (a cut-off picture would take the text as picture data);
--force hides the text all the same.

The text, one of:
  --text TEXT         the text itself
  --text-file F       the whole content of file F, byte for byte
  (neither)           standard input, byte for byte
The password, optional:
  --password-file F   read the password from file F
  --password-stdin    read the password from standard input (then the text
                      must come from --text or --text-file)
  --ask-password      ask on the terminal without echo, twice
Other options:
  --out COPY          write into COPY instead of FILE (COPY may not be FILE)
  --force             hide the text in a file that is not a picture or whose
                      data runs to its end; store a plain text that holds "●"
                      (bytes A1 F1) although only the part after its last "●"
                      reads back plain
  --raw               take the text and the password as stored bytes unchanged
                      (GB18030) instead of converting them from UTF-8
  -h, --help          show this help

A password file or standard input loses one trailing line break (LF or CR LF),
nothing else; a text keeps every byte. A password is never taken as a
command-line value, and an empty one is refused (leave out the password option
to hide the text plain). A text holding a zero byte can't be stored.

Exit status: 0 written; 2 a usage, text or file error (nothing is written).
)";

// Any failure ends the command with one line on standard error.
struct Failure {
    // The exit status that runCommand returns once the line is written.
    int status;
    // The message without the "veil: " prefix or line feed; errorLine adds both.
    std::string line;
};

// Throws instead of returning, so a helper at any depth can end the command; runCommand catches
// it.
[[noreturn]] void fail(int status, std::string line)
{
    throw Failure{status, std::move(line)};
}

// C0 bytes and DEL only; bytes from 0x80 up pass, so UTF-8 sequences are untouched here and C1 is
// left to isC1At.
bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A C1 control character (U+0080..U+009F) in UTF-8 at `i`: C2 followed by 80..9F. Some
// terminals obey it as they would ESC and the next character (U+009B starts a
// control sequence). C2 is never a continuation byte, so this is never the middle
// of another character.
bool isC1At(std::string_view s, std::size_t i)
{
    // The bound on i + 1 is checked before the second byte is read; C2 9B (U+009B) gives true, C2
    // A0 (U+00A0) gives false.
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

// One line per error, whatever the file name holds: a control character, C1 too,
// becomes "?".
std::string printable(std::string_view s)
{
    // Each control byte becomes one "?", a C1 pair also one "?" because its second byte is
    // skipped: "a\nb" gives "a?b", C2 85 'x' gives "?x".
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isC1At(s, i)) {
            out += '?';
            ++i;
        } else {
            out += isControl(s[i]) ? '?' : s[i];
        }
    }
    return out;
}

// A path as one line: unchanged unless it holds a control character; then every
// control character and backslash is shown escaped, so the name can be told back
// (a C1 character as show writes it on a terminal, \u00HH).
std::string escapedName(std::string_view s)
{
    // A name without controls comes back unchanged, so "a\b" keeps a single backslash; only once
    // any control is present are backslashes doubled, which keeps the escaped form readable back:
    // "a\b" plus a line feed gives "a\\b\n".
    bool plain = true;
    for (std::size_t i = 0; i < s.size() && plain; ++i)
        plain = !isControl(s[i]) && !isC1At(s, i);
    if (plain)
        return std::string(s);
    // isControl limits c to below 0x20 or DEL, so two hex digits always suffice: ESC (0x1B) gives
    // "\x1b".
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (isControl(c))
            out += std::string("\\x") + hex[static_cast<unsigned char>(c) >> 4] + hex[c & 0x0F];
        else if (isC1At(s, i)) {
            const auto c1 = static_cast<unsigned char>(s[++i]);
            out += std::string("\\u00") + hex[c1 >> 4] + hex[c1 & 0x0F];
        } else
            out += c;
    }
    return out;
}

// UTF-8 text as a terminal should show it: escape sequences and other controls (C0
// but line feed, carriage return and tab; DEL; C1, which some terminals obey) are
// written out visibly instead of being obeyed.
std::string visibleOnTerminal(std::string_view utf8)
{
    // Unlike escapedName, line feed, carriage return and tab stay as they are and backslashes are
    // not doubled; the result is for reading, not for recovering the bytes. ESC "[31m" becomes
    // "\x1b[31m".
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) {
            out += std::string("\\x") + hex[c >> 4] + hex[c & 0x0F];
        } else if (isC1At(utf8, i)) {
            const auto c1 = static_cast<unsigned char>(utf8[++i]);
            out += std::string("\\u00") + hex[c1 >> 4] + hex[c1 & 0x0F];
        } else {
            out += char(c);
        }
    }
    return out;
}

[[noreturn]] void usage(std::string_view command, std::string_view message)
{
    // Gives, for example, "show: give exactly one FILE (see veil show --help)".
    fail(exitError, std::string(command) + ": " + std::string(message) + " (see veil " +
                        std::string(command) + " --help)");
}

[[noreturn]] void fileError(std::string_view name, std::string_view what, std::string_view reason)
{
    // The name goes through printable so the error stays one line whatever the name holds.
    fail(exitError, printable(name) + ": " + std::string(what) + ": " + std::string(reason));
}

// A failed write says what became of the file: left as it was, written but not
// confirmed, or damaged, and then where its content is kept.
[[noreturn]] void failedWrite(std::string_view name, const platform::IoResult& r)
{
    // Damaged is tested first, then replaced; each fileError throws, so only one of the three
    // messages is ever given.
    if (r.damaged)
        fileError(name, "damaged",
                  r.reason + (r.keptAs.empty()
                                  ? "; its content could not be kept anywhere"
                                  : "; its content is kept as " + printable(text::toUtf8(r.keptAs))));
    if (r.replaced)
        fileError(name, "written, but could not be confirmed", r.reason);
    fileError(name, "cannot write", r.reason + "; nothing was written, the file is as it was");
}

// Standard output, buffered; flushed before every error line so that the two
// streams stay in order on a terminal.
class Output {
  public:
    // Writes whatever is still buffered when the Output goes out of scope.
    ~Output() { flush(); }
    void put(std::string_view bytes)
    {
        buffer_ += bytes;
        // Written out once the buffer reaches 65536 bytes; a single larger put is still held whole
        // until then.
        if (buffer_.size() >= (std::size_t(1) << 16))
            flush();
    }
    void flush()
    {
        if (buffer_.empty())
            return;
        // Only the first failure's reason is kept, and the buffer is cleared either way, so later
        // puts still try to write.
        if (auto r = term::write(term::Stream::Output, buffer_); !r && failed_.empty())
            failed_ = r.reason;
        buffer_.clear();
    }
    // Empty while every write so far has succeeded.
    const std::string& failure() const { return failed_; }

  private:
    std::string buffer_;
    std::string failed_;
};

void errorLine(Output& out, std::string_view line)
{
    // Flushing first keeps earlier output ahead of the error line on a shared terminal; the error
    // write's own result is not checked.
    out.flush();
    term::write(term::Stream::Error, "veil: " + std::string(line) + "\n");
}

// One set of fields for every command; parse fills only what the command's allowed list lets in.
// The optional strings tell an absent value from an empty one, so "--text=" gives an empty text.
struct Options {
    std::vector<std::string> files;
    std::optional<std::string> text;
    std::optional<std::string> textFile;
    std::optional<std::string> passwordFile;
    std::optional<std::string> out;
    bool passwordStdin = false;
    bool askPassword = false;
    bool raw = false;
    bool force = false;
    bool noNewline = false;
    bool null = false;
    bool help = false;
};

Options parse(std::string_view command, const std::vector<std::string>& args,
              std::initializer_list<std::string_view> allowed)
{
    Options o;
    bool optionsEnded = false;
    // args[0] is the command itself, so scanning starts at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file name, and after "--" every argument is one, even "-x".
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> attached;
        // The "=" split applies to long options only, so "-n=1" stays whole and is refused as an
        // unknown option.
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                attached = arg.substr(eq + 1);
            }
        }
        if (name == "-h")
            name = "--help";
        if (name == "-n")
            name = "--no-newline";
        if (name == "-0")
            name = "--null";
        // Refused with its own message before the allowed check, so every command rejects it this
        // way.
        if (name == "--password" || name == "-p")
            usage(command, "a password is never taken on the command line; use --password-file, "
                           "--password-stdin or the terminal");
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            usage(command, "unknown option " + printable(name));

        // A value comes after "=" or from the next argument, which is taken even if it starts with
        // "-": "--text -x" gives the text "-x".
        std::optional<std::string>* value = name == "--text"            ? &o.text
                                            : name == "--text-file"     ? &o.textFile
                                            : name == "--password-file" ? &o.passwordFile
                                            : name == "--out"           ? &o.out
                                                                        : nullptr;
        if (value) {
            if (value->has_value())
                usage(command, name + " is given twice");
            if (attached)
                *value = *attached;
            else if (i + 1 < args.size())
                *value = args[++i];
            else
                usage(command, name + " needs a value");
            continue;
        }
        if (attached)
            usage(command, name + " takes no value");
        // Every allowed name other than "--help" is listed above, so the last branch can only be
        // "--help".
        bool* flag = name == "--password-stdin" ? &o.passwordStdin
                     : name == "--ask-password" ? &o.askPassword
                     : name == "--raw"          ? &o.raw
                     : name == "--force"        ? &o.force
                     : name == "--no-newline"   ? &o.noNewline
                     : name == "--null"         ? &o.null
                                                : &o.help;
        *flag = true;
    }
    return o;
}

// A command-line name (UTF-8) as the stored-code-page path the file layer takes.
std::optional<platform::Text> storedPath(const std::string& name)
{
    auto stored = text::fromUtf8(name);
    // A name counts only if converting it to the stored form and back gives the same bytes, so the
    // file opened is the one named.
    if (!stored || text::toUtf8(*stored) != name)
        return std::nullopt;
    return stored;
}

platform::Text storedPathOrFail(const std::string& name)
{
    auto stored = storedPath(name);
    if (!stored)
        fileError(name, "bad file name", "not valid UTF-8");
    return *stored;
}

// UTF-8 from the user to stored bytes, or the bytes themselves with --raw.
core::Text fromUser(const std::string& bytes, bool raw, std::string_view what)
{
    // With raw the bytes are taken unchecked; neither validity nor zero bytes are tested here.
    if (raw)
        return bytes;
    auto stored = text::fromUtf8(bytes);
    if (!stored)
        fail(exitError, std::string(what) + " is not valid UTF-8 (--raw takes its bytes unchanged)");
    return *stored;
}

std::string readInputFile(const std::string& name)
{
    std::string bytes;
    if (auto r = term::readNamedInput(storedPathOrFail(name), bytes); !r)
        fileError(name, "cannot read", r.reason);
    return bytes;
}

std::string readStandardInput()
{
    std::string bytes;
    if (auto r = term::readAllInput(bytes); !r)
        fail(exitError, "cannot read standard input: " + r.reason);
    return bytes;
}

core::Secret askOnTerminal(std::string_view prompt)
{
    core::Secret typed;
    if (auto r = term::readSecretLine(prompt, typed); !r)
        fail(exitError, "cannot ask for the password: " + r.reason);
    return typed;
}

void dropOneLineBreak(core::Secret& s)
{
    // Removes at most one break: "pw\n\n" gives "pw\n", "pw\r\n" gives "pw", and a lone "\r"
    // stays.
    if (s.view().ends_with("\r\n"))
        s.resize(s.size() - 2);
    else if (s.view().ends_with('\n'))
        s.resize(s.size() - 1);
}

// The password from the one source the options name; nullopt when none does. It
// stays in wiped buffers on its way: read, converted from UTF-8, compared.
std::optional<core::Secret> loadPassword(const Options& o, std::string_view prompt, bool confirm)
{
    core::Secret bytes;
    // Sources are tried in the order file, standard input, terminal; callers make sure that no two
    // are set, show setting askPassword itself.
    if (o.passwordFile) {
        if (auto r = term::readNamedInput(storedPathOrFail(*o.passwordFile), bytes); !r)
            fileError(*o.passwordFile, "cannot read", r.reason);
        dropOneLineBreak(bytes);
    } else if (o.passwordStdin) {
        if (auto r = term::readAllInput(bytes); !r)
            fail(exitError, "cannot read standard input: " + r.reason);
        dropOneLineBreak(bytes);
    } else if (o.askPassword) {
        bytes = askOnTerminal(prompt);
        // With confirm the second entry must match byte for byte, before any conversion.
        if (confirm && askOnTerminal("Same password again: ") != bytes)
            fail(exitError, "the two passwords differ");
    } else {
        return std::nullopt;
    }
    core::Secret password;
    if (o.raw) {
        password = std::move(bytes);
    } else {
        auto stored = text::fromUtf8(bytes);
        if (!stored)
            fail(exitError, "the password is not valid UTF-8 (--raw takes its bytes unchanged)");
        password = core::Secret::taken(std::move(*stored));
    }
    // Tested after conversion, on the bytes that would be stored.
    if (password.view().find('\0') != std::string_view::npos)
        fail(exitError, "the password holds a zero byte, which can't be stored");
    return password;
}

// --- reading a carrier ---------------------------------------------------------
// The format's readers never look further back than the file's last trailer, so a big
// picture is read only as far back as that, never whole; where a trailer's mark asks,
// the picture's structure is walked too, since a trailer begins only after it.

core::CarrierRead readCarrierOrFail(const platform::Text& file, const std::string& name, core::ImageWalk walk)
{
    std::string reason;
    // readCarrier fills reason only when it returns nothing, and that reason becomes the error
    // text.
    auto carrier = common::readCarrier(file, walk, &reason);
    if (!carrier)
        fileError(name, "cannot read", reason);
    return std::move(*carrier);
}

// --- info ------------------------------------------------------------------

int info(const std::vector<std::string>& args, Output& out)
{
    // Help is checked before the files, so "info --help" needs no FILE.
    const Options o = parse("info", args, {"--help", "--null"});
    if (o.help) {
        out.put(infoHelp);
        return exitDone;
    }
    if (o.files.empty())
        usage("info", "no FILE given");
    int status = exitDone;
    for (const std::string& name : o.files) {
        // A name that can't be converted is not read; the preset reason explains the error, the
        // loop goes on with the next file, and the status stays an error.
        const auto stored = storedPath(name);
        std::string reason = "file name is not valid UTF-8";
        const auto carrier =
            stored ? common::readCarrier(*stored, core::ImageWalk::IfMarked, &reason) : std::nullopt;
        if (!carrier) {
            errorLine(out, printable(name) + ": cannot read: " + reason);
            status = exitError;
            continue;
        }
        switch (carrier->layout.kind) {
        case core::CarrierKind::None:
            out.put("none\t");
            break;
        case core::CarrierKind::Plain:
            out.put("plain\t");
            break;
        case core::CarrierKind::Sealed:
            out.put("sealed\t");
            break;
        }
        // With -0 the name goes out unescaped, since the NUL terminator already marks where it
        // ends.
        if (o.null) {
            out.put(name);
            out.put(std::string_view("\0", 1));
        } else {
            out.put(escapedName(name));
            out.put("\n");
        }
    }
    return status;
}

// --- show ------------------------------------------------------------------

int show(const std::vector<std::string>& args, Output& out)
{
    // Not const: a sealed file read from a terminal sets askPassword below.
    Options o =
        parse("show", args, {"--help", "--password-file", "--password-stdin", "--no-newline", "--raw"});
    if (o.help) {
        out.put(showHelp);
        return exitDone;
    }
    if (o.files.size() != 1)
        usage("show", "give exactly one FILE");
    if (o.passwordFile && o.passwordStdin)
        usage("show", "--password-file and --password-stdin can't both be used");
    const std::string& name = o.files.front();
    const platform::Text file = storedPathOrFail(name);
    const core::CarrierRead carrier = readCarrierOrFail(file, name, core::ImageWalk::IfMarked);

    core::Text hidden;
    switch (carrier.layout.kind) {
    case core::CarrierKind::None:
        // fail throws, so this case never falls through into Plain.
        fail(exitNothing, printable(name) + ": no hidden text");
    case core::CarrierKind::Plain:
        hidden = core::extractPlainText(carrier.last);
        break;
    case core::CarrierKind::Sealed: {
        // With no file or stdin option the password is asked only when standard input is a
        // terminal; otherwise the command stops here.
        if (!o.passwordFile && !o.passwordStdin) {
            if (!term::isTerminal(term::Stream::Input))
                fail(exitError, printable(name) + ": the text is sealed; give its password with "
                                                  "--password-file or --password-stdin");
            o.askPassword = true;
        }
        // One of the three sources is always set at this point, so the password is present and the
        // dereference below holds.
        const auto password = loadPassword(o, "Password for " + printable(name) + ": ", false);
        // A sealed text always embeds a password: an empty one is wrong, whatever a
        // crafted payload ending in the separator would accept.
        auto opened = password->empty() ? core::UnsealResult{} : core::unsealText(carrier.last, *password);
        if (!opened.accepted)
            fail(exitNothing, printable(name) + ": wrong password");
        hidden = std::move(opened.text);
        break;
    }
    }
    // With --raw the stored bytes go out unconverted and unescaped, even on a terminal.
    std::string shown = o.raw ? std::move(hidden) : text::toUtf8(hidden);
    if (!o.raw && term::isTerminal(term::Stream::Output))
        shown = visibleOnTerminal(shown);
    out.put(shown);
    if (!o.noNewline)
        out.put("\n");
    // Flushed here so a failed write is reported as this command's error; run then sees a failed
    // status and adds no second line.
    out.flush();
    if (!out.failure().empty())
        fail(exitError, "cannot write the text: " + out.failure());
    return exitDone;
}

// --- hide ------------------------------------------------------------------

core::Text loadText(const Options& o)
{
    std::string bytes;
    std::string what = "the text";
    // The text comes from --text, else --text-file, else standard input; hide has already refused
    // both options together. what names the source in later errors.
    if (o.text) {
        bytes = *o.text;
    } else if (o.textFile) {
        bytes = readInputFile(*o.textFile);
        what = printable(*o.textFile);
    } else {
        // The hint goes to standard error only when standard input is a terminal, so piped input
        // gets no prompt text.
        if (term::isTerminal(term::Stream::Input))
            term::write(term::Stream::Error, "veil: type the text, then " +
                                                 std::string(term::endOfInputKeys()) +
                                                 " on a line of its own\n");
        bytes = readStandardInput();
        what = "the text on standard input";
    }
    // The zero byte test below runs on the converted bytes, or on the raw ones with --raw.
    core::Text stored = fromUser(bytes, o.raw, what);
    // Texts end at a zero byte when read back: the rest would be lost silently.
    if (stored.find('\0') != core::Text::npos)
        fail(exitError, what + " holds a zero byte, which can't be stored");
    return stored;
}

// No reader looks further back than the longest trailer: a longer one would not read back.
core::Bytes fitting(core::Bytes trailer)
{
    // The limit is shown in whole MiB, rounded down by the shift.
    if (trailer.size() > core::MaxTrailerSize)
        fail(exitError, "the text is too long: stored, it would take more than " +
                            std::to_string(core::MaxTrailerSize >> 20) + " MiB");
    return trailer;
}

core::Bytes chooseTrailer(const Options& o, const core::Text& hidden)
{
    // Loaded after the text; confirm makes the terminal ask twice.
    const auto password = loadPassword(o, "Password: ", true);
    if (password) {
        if (password->empty())
            fail(exitError, "the password is empty; leave out the password option to hide the text plain");
        // The size limit is checked before the read-back test, so an oversized sealed text fails
        // as too long.
        core::Bytes trailer = fitting(core::sealText(hidden, *password));
        // What is written must open again with the same password, whole.
        const auto back = core::unsealText(trailer, *password);
        if (!back.accepted || back.text != hidden)
            // With the password read from its end, only a text whose last byte opens a
            // two-byte character (a cut-off one, possible with --raw) gets here.
            fail(exitError, "this text would not read back sealed: it ends in half a two-byte character");
        return trailer;
    }
    // Only without a password and without --force is a separator in the text refused.
    if (!o.force && core::findFirstBytes(hidden, core::FieldSep) != core::npos) {
        // Say what is there: the character itself, or its two bytes across two characters
        // (啊瘛 is B0 A1 F1 A1), which read back as one all the same.
        bool character = false;
        // Each search starts one byte past the last hit, so overlapping runs are found too: A1 F1
        // A1 F1 gives hits at 0 and 2. The loop stops at the first hit that starts a character.
        for (std::size_t at = core::findFirstBytes(hidden, core::FieldSep); at != core::npos && !character;) {
            character = core::isCharStart(hidden, at);
            const std::size_t next =
                core::findFirstBytes(std::string_view(hidden).substr(at + 1), core::FieldSep);
            at = next == core::npos ? core::npos : at + 1 + next;
        }
        const std::string found = character
                                      ? "the text holds \"●\" (bytes A1 F1)"
                                      : "the text holds the bytes A1 F1 across two characters, which read "
                                        "back as \"●\"";
        fail(exitError, found + ": stored plain, only the part after the last one would read back; seal it "
                                "with a password, or use --force to store it plain anyway");
    }
    // Reached with no password, and with no separator or with --force.
    return fitting(core::buildPlainTrailer(hidden));
}

// Refuses what a text behind it would spoil, unless forced; says what it keeps.
void checkPicture(const core::CarrierLayout& layout, const std::string& name, bool force)
{
    const core::ImageEnd& image = layout.image;
    // Both refusals are lifted by --force; the note below is given either way.
    if (!force && image.format == core::PictureFormat::Unknown)
        fail(exitError, printable(name) +
                            ": not a JPEG, BMP or icon picture by its content; use --force to hide "
                            "the text in it anyway");
    if (!force && image.kind == core::ImageEndKind::RunsPastEnd)
        fail(exitError, printable(name) +
                            ": the picture's data runs to the end of the file (it may be cut off), "
                            "so a text behind it would be read as part of the picture; use --force to "
                            "hide it anyway");
    // The count is the bytes kept past the picture: with the picture ending at 1000 and keep at
    // 1200 the note says 200 bytes.
    if (image.kind == core::ImageEndKind::Found && layout.keep > image.end)
        term::write(
            term::Stream::Error,
            "veil: " + printable(name) + ": note: " + std::to_string(layout.keep - image.end) +
                " bytes after the picture's data belong to another program; they are kept, but a program "
                "that reads them from the end of the file will no longer find them\n");
}

int hide(const std::vector<std::string>& args, Output& out)
{
    const Options o = parse("hide", args,
                            {"--help", "--text", "--text-file", "--password-file", "--password-stdin",
                             "--ask-password", "--out", "--force", "--raw"});
    if (o.help) {
        out.put(hideHelp);
        return exitDone;
    }
    // Every usage check runs before any file is touched or any password read.
    if (o.files.size() != 1)
        usage("hide", "give exactly one FILE");
    if (o.text && o.textFile)
        usage("hide", "--text and --text-file can't both be used");
    // Counts the password sources given; more than one is refused.
    if (int(o.passwordFile.has_value()) + int(o.passwordStdin) + int(o.askPassword) > 1)
        usage("hide", "give the password one way only");
    // Standard input can't feed both the password and the text.
    if (o.passwordStdin && !o.text && !o.textFile)
        usage("hide", "--password-stdin needs the text from --text or --text-file");

    const std::string& name = o.files.front();
    const platform::Text file = storedPathOrFail(name);
    std::optional<platform::Text> copy;
    if (o.out) {
        copy = storedPathOrFail(*o.out);
        // Checked before reading, so writing the copy can never overwrite the source it copies
        // from.
        if (platform::sameFile(file, *copy))
            fileError(*o.out, "cannot write",
                      "this is FILE itself; leave out --out to hide the text in place");
    }
    // A file that can't be read, or won't take a text, is reported before anyone
    // types a password.
    const core::CarrierRead carrier = readCarrierOrFail(file, name, core::ImageWalk::Always);
    // ImageWalk::Always makes layout.image known here, as checkPicture needs it.
    checkPicture(carrier.layout, name, o.force);

    // The text is loaded before chooseTrailer reads the password, so a terminal prompt follows the
    // text.
    const core::Text hidden = loadText(o);
    const core::Bytes trailer = chooseTrailer(o, hidden);

    // Every old trailer at the end goes, in place or in the copy: no earlier text,
    // sealed or plain, survives behind the new one. The picture's bytes go from the old
    // file to the new one inside the kernel; a file changed since it was read is not
    // written.
    const platform::WriteOptions options{true, trailer.size()};
    // The new content is FILE's first layout.keep bytes followed by the trailer; everything after
    // keep, old trailers included, is dropped.
    const platform::FileHead head{file, carrier.layout.keep, carrier.layout.fileSize};
    // The error names the file as typed: the copy with --out, FILE otherwise.
    if (auto r = platform::writeWholeFile(copy ? *copy : file, head, {trailer}, options); !r)
        failedWrite(copy ? *o.out : name, r);
    return exitDone;
}

} // namespace

// Declared ahead because run and runCommand call each other; "help COMMAND" goes back through run.
int runCommand(const std::vector<std::string>& args, Output& out);

int run(const std::vector<std::string>& args)
{
    // The Output lives here so the final flush and its check cover every command.
    Output out;
    const int status = runCommand(args, out);
    // Every command's output is checked: a full disk or a closed pipe is a failure (one
    // line: a command that failed already said so).
    out.flush();
    // Checked only when the command succeeded; a failed one has already written its line.
    if (status == exitDone && !out.failure().empty()) {
        errorLine(out, "cannot write the output: " + out.failure());
        return exitError;
    }
    return status;
}

int runCommand(const std::vector<std::string>& args, Output& out)
{
    try {
        if (args.empty())
            fail(exitError, "no command given (see veil --help)");
        const std::string& command = args.front();
        if (command == "--help" || command == "-h" || command == "help") {
            // "help show" becomes run({"show", "--help"}) with its own Output; "--help show"
            // prints the main help, since only "help" takes a following name.
            if (args.size() > 1 && args[0] == "help")
                return run({args[1], "--help"});
            out.put(mainHelp);
            return exitDone;
        }
        if (command == "--version") {
            // The version is joined to the text at compile time by literal concatenation.
            out.put("veil " VEIL_VERSION "\n");
            return exitDone;
        }
        if (command == "info")
            return info(args, out);
        if (command == "show")
            return show(args, out);
        if (command == "hide")
            return hide(args, out);
        // Thrown inside the try, so it reaches the Failure handler below like every other error.
        fail(exitError, "unknown command " + printable(command) + " (see veil --help)");
    } catch (const Failure& f) {
        errorLine(out, f.line);
        return f.status;
    } catch (const std::bad_alloc&) {
        errorLine(out, "not enough memory");
        return exitError;
    } catch (const std::length_error&) {
        errorLine(out, "not enough memory");
        return exitError;
    } catch (const std::system_error& e) {
        errorLine(out, std::string("system error: ") + printable(e.what()));
        return exitError;
    } catch (const std::exception& e) {
        errorLine(out, std::string("unexpected failure: ") + printable(e.what()));
        return exitError;
    }
}

} // namespace veil::cli
