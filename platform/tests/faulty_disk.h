#pragma once
// A faulty disk for the tests of saving: one that fills up half-way or fails for good,
// one that stores something else than it was given, and a replace that stops half-way.
// Off unless a test arms it. Test programs get it through veil_testing, which links
// it (faulty_disk_*.cpp) in place of the disk the programs use (platform/files/disk_*.h).
namespace veil::platform::testing {

// The n-th low-level write into the file being saved (1 = the first: each system call
// that writes or copies its bytes) fails with `error` (an errno value); 0 disarms.
// Counted over the next whole-file writes.
void failNthWrite(int n, int error);

// As failNthWrite, but that write and every later one into the file being saved fail,
// as on a disk that is gone, until resetFaults: putting the old bytes back fails too.
void failWritesFrom(int n, int error);

// How a faulty device stores the next whole-file write.
enum class Corruption {
    lastByte,      // its last byte changed when it is flushed: the read-back of the last bytes sees it
    repeatedPiece, // its first write stored twice: the last bytes are right, the size is not
};
void corruptNextWrite(Corruption how = Corruption::lastByte);

// The next whole-file write fails its checks after the new file took the old one's
// place, as when the folder cannot be synced.
void failNextConfirmation();

// Windows: the next replace of a file stops half-way, the old file under its backup
// name and the new one under its temporary name; with `putBackFails`, the old file
// cannot be moved back either.
void interruptNextReplace(bool putBackFails);

// Disarms every seam.
void resetFaults();

} // namespace veil::platform::testing
