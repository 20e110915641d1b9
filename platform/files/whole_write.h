#pragma once
// The steps of a whole-file write (writeWholeFile), written once over each system's
// own calls. `System` (files_posix.cpp, files_windows.cpp) is one write: the target and
// its head, the temporary file, and the calls that touch them:
//
//   Native                       an open file (a descriptor, a HANDLE)
//   File                         one that is closed when it goes
//   IoResult prepare()           the target named, its links followed, the old file
//                                held against other writers, the head opened
//   head(), replacing()          the head (or null); whether an old file is replaced
//   keepsOtherNames()            the old file has other names, which a new file would
//                                leave with the old content
//   createTemporary(refused)     a new file beside the target; `refused` when the
//                                folder takes no new file
//   giveOwner, giveAttributes    what the old file holds besides its bytes; `standsIn`
//                                turns false where the new file cannot have it all
//   closeTemporary, removeTemporary, putInPlace, confirm, openSaved
//   openInPlace, finishInPlace   the old file itself, where it is rewritten in place
//   keptFolders, keptName, createKept, storedName   a copy of the old bytes for the user
//
// and the calls on open files: writeAll, copyHead, position, seek, truncate, fileSize,
// readTail, readExactly, stampOf, and two flushes: `flush`, through the disk, for new
// content, and `flushDirect` for the old bytes put back and the copy kept for the user.
#include "platform/files/files.h"
#include "platform/files/files_shared.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace veil::platform::shared {

// Whether a write goes into the file being saved, through the disk (disk_*.h), or into
// a copy kept for the user when that file could not be put back.
enum class Into { savedFile, keptCopy };

// The head of a whole-file write: an open file, how much of it to copy, its stamp when
// it was opened (which must still hold when the new content takes its place), and
// whether it is the target itself, whose head then stays where it is.
template <class Native>
struct HeadSource {
    Native file{};
    std::uint64_t length = 0;
    FileStamp stamp;
    bool isTarget = false;
};

// What the finished file must read back as: its size, and its last bytes.
struct Expected {
    std::string tail;
    std::uint64_t size = 0;
};

// Only the parts are compared byte for byte: the head is the old file's own bytes.
inline Expected expectedOf(std::uint64_t headLength, std::initializer_list<std::string_view> parts,
                           std::size_t verifyTail)
{
    std::size_t total = 0;
    for (auto part : parts)
        total += part.size();
    return Expected{tailOf(parts, std::min(verifyTail, total)), headLength + total};
}

// The head's file has not been written to since it was opened.
template <class System, class Head>
IoResult headUnchanged(System& system, const Head* head)
{
    if (!head)
        return success();
    FileStamp now;
    if (auto r = system.stampOf(head->file, now); !r)
        return r;
    return now == head->stamp ? success() : changedSince();
}

// Writes the head and the parts from the file's position on; `end` gets the position
// after the last byte.
template <class System, class Native, class Head>
IoResult writeContent(System& system, Native file, const Head* head,
                      std::initializer_list<std::string_view> parts, std::uint64_t& end)
{
    if (head) {
        if (auto r = system.copyHead(head->file, file, head->length, Into::savedFile); !r)
            return r;
    }
    for (auto part : parts) {
        if (auto r = system.writeAll(file, part, Into::savedFile); !r)
            return r;
    }
    return system.position(file, end);
}

// Compares what an open file holds with what was meant to be there: its size and its
// last bytes.
template <class System, class Native>
IoResult checkContent(System& system, Native file, const Expected& expected)
{
    std::uint64_t size = 0;
    if (auto r = system.fileSize(file, size); !r)
        return r;
    if (size != expected.size)
        return failure("The data read back differs in size from what was written");
    if (!expected.tail.empty()) {
        Bytes back;
        if (auto r = system.readTail(file, expected.tail.size(), back); !r)
            return r;
        if (back != expected.tail)
            return failure("The data read back differs from what was written");
    }
    return success();
}

// Flushes the file to the disk and checks what it holds.
template <class System, class Native>
IoResult flushAndCheck(System& system, Native file, const Expected& expected)
{
    if (auto r = system.flush(file); !r)
        return r;
    return checkContent(system, file, expected);
}

// Whether the file holds `rest` from `keep` on, and nothing after it.
template <class System, class Native>
bool holdsStill(System& system, Native file, std::uint64_t keep, const Bytes& rest)
{
    std::uint64_t size = 0;
    if (!system.fileSize(file, size) || size != keep + rest.size())
        return false;
    std::string now(rest.size(), '\0');
    return system.readExactly(file, now.data(), now.size(), keep) && now == rest;
}

// "photo.jpg" as the name of a copy of its old content: "photo.old.jpg", then
// "photo.old-2.jpg" and so on; the extension stays, so that it still opens as a picture.
template <class String>
String keptLeaf(const String& leaf, int attempt)
{
    const std::string ascii = attempt == 1 ? ".old" : ".old-" + std::to_string(attempt);
    const String mark(ascii.begin(), ascii.end());
    const auto dot = leaf.rfind(typename String::value_type('.'));
    if (dot == String::npos || dot == 0)
        return leaf + mark;
    return leaf.substr(0, dot) + mark + leaf.substr(dot);
}

// Where a write in place failed and its old bytes could not be put back: the old
// content (the first `keep` bytes still in the file, then `rest`) goes to a new file
// beside it, else in the user's own folder, private to the user since it may hold a
// text. Its stored name, or empty when no copy could be made.
template <class System, class Native>
Text keepOldContent(System& system, Native file, std::uint64_t keep, const Bytes& rest)
{
    for (const auto& folder : system.keptFolders()) {
        for (int attempt = 1; attempt <= 100; ++attempt) {
            const auto name = system.keptName(folder, attempt);
            typename System::File copy;
            bool taken = false;
            if (!system.createKept(name, copy, taken) && taken)
                continue;
            if (!copy.valid())
                break; // this folder takes no file: the next one
            const bool written = system.copyHead(file, copy.get(), keep, Into::keptCopy) &&
                                 system.writeAll(copy.get(), rest, Into::keptCopy) &&
                                 system.flushDirect(copy.get()) && copy.close();
            if (written)
                return system.storedName(name);
            copy.reset();
            system.remove(name);
            break;
        }
    }
    return {};
}

// Rewrites the file in place, where a new file could not stand in for it (see
// writeWholeFile). Nothing is renamed, so a failure cannot be undone by the file
// system; the old bytes past what stays the same are kept in memory and written back,
// and where that fails too, into a copy for the user. A head read from the target
// itself is already in place and is not rewritten, so a save in place holds only the
// old trailer.
template <class System>
IoResult writeInPlace(System& system, std::initializer_list<std::string_view> parts, const Expected& expected)
{
    typename System::Native file{};
    if (auto r = system.openInPlace(file); !r)
        return r;
    std::uint64_t size = 0;
    if (auto r = system.fileSize(file, size); !r)
        return r;
    const auto* head = system.head();
    const std::uint64_t keep = head && head->isTarget ? head->length : 0;
    const auto* copied = head && head->isTarget ? nullptr : head;
    if (keep > size)
        return changedSince();

    Bytes oldBytes;
    try {
        oldBytes.resize(std::size_t(size - keep));
    } catch (const std::exception&) {
        return failure("Not enough memory to keep the old file while it is rewritten");
    }
    if (auto r = system.readExactly(file, oldBytes.data(), oldBytes.size(), keep); !r)
        return r;
    // The last moment at which a change by another program can still be refused
    // with nothing written.
    if (auto r = headUnchanged(system, head); !r)
        return r;

    std::uint64_t end = 0;
    IoResult written = system.seek(file, keep);
    if (written)
        written = writeContent(system, file, copied, parts, end);
    if (written)
        written = system.truncate(file, end);
    if (written)
        written = flushAndCheck(system, file, expected);
    if (written)
        return written;

    // Put the old bytes back; only when that fails, and the file does not read as it
    // did either (the failed write may have changed nothing), is it neither old nor new.
    const bool restored = (system.seek(file, keep) && system.writeAll(file, oldBytes, Into::savedFile) &&
                           system.truncate(file, size) && system.flushDirect(file)) ||
                          holdsStill(system, file, keep, oldBytes);
    if (!restored) {
        written.damaged = true;
        written.reason += "; the old content could not be put back";
        written.keptAs = keepOldContent(system, file, keep, oldBytes);
    }
    return written;
}

// The new content in a temporary file, given what the old file holds besides its
// bytes; `standsIn` turns false where it cannot be given all of that, and the caller
// writes the old file in place instead.
template <class System>
IoResult fillTemporary(System& system, std::initializer_list<std::string_view> parts,
                       const Expected& expected, bool& standsIn)
{
    standsIn = true;
    // The owner first: a save by a member of the file's group copies nothing in vain.
    if (auto r = system.giveOwner(standsIn); !r || !standsIn)
        return r;
    std::uint64_t end = 0;
    if (auto r = writeContent(system, system.temporary(), system.head(), parts, end); !r)
        return r;
    if (auto r = system.giveAttributes(standsIn); !r || !standsIn)
        return r;
    return flushAndCheck(system, system.temporary(), expected);
}

// The file put in place reads back as it was meant to, and its stamp. Any failure
// says the file holds the new bytes, never that nothing was written.
template <class System>
IoResult readBack(System& system, const Expected& expected)
{
    const auto unconfirmed = [](IoResult r) {
        r.replaced = true;
        return r;
    };
    if (auto r = system.confirm(); !r)
        return unconfirmed(r);
    typename System::File back;
    if (auto r = system.openSaved(back); !r)
        return unconfirmed(failure("Cannot read the saved file back: " + r.reason));
    if (auto r = checkContent(system, back.get(), expected); !r)
        return unconfirmed(failure("The saved file reads back differently: " + r.reason));
    IoResult done = success();
    if (auto r = system.stampOf(back.get(), done.stamp); !r)
        return unconfirmed(failure("Cannot read the saved file back: " + r.reason));
    return done;
}

// Writes the concatenation of the head and `parts` as the whole new content of the
// system's target: a temporary file beside it put in its place, else the file itself
// rewritten (see writeWholeFile).
template <class System>
IoResult writeWhole(System& system, std::initializer_list<std::string_view> parts,
                    const WriteOptions& options)
{
    if (auto r = system.prepare(); !r)
        return r;
    const auto* head = system.head();
    const Expected expected = expectedOf(head ? head->length : 0, parts, options.verifyTail);
    const auto inPlace = [&] { return system.finishInPlace(writeInPlace(system, parts, expected)); };
    if (system.keepsOtherNames())
        return inPlace();

    bool refused = false;
    if (auto r = system.createTemporary(refused); !r)
        return refused && system.replacing() ? inPlace() : r;
    bool standsIn = true;
    IoResult filled = fillTemporary(system, parts, expected, standsIn);
    if (filled && !standsIn) {
        system.removeTemporary();
        return inPlace();
    }
    if (filled)
        filled = headUnchanged(system, head);
    if (filled)
        filled = system.closeTemporary();
    if (filled)
        filled = system.putInPlace();
    // Damaged: the temporary file may be all that is left of the new bytes; replaced:
    // it is in the target's place already.
    if (filled.damaged || filled.replaced)
        return filled;
    if (!filled) {
        system.removeTemporary();
        return filled;
    }
    return readBack(system, expected);
}

} // namespace veil::platform::shared
