#pragma once
// Fault seams for the tests of platform/files: a disk that fills up half-way and a
// disk that stores something else than it was given. Off unless a test arms them.
namespace veil::platform::testing {

// The n-th low-level write of the next whole-file writes (1 = the first) fails with
// `error` (an errno value); 0 disarms.
void failNthWrite(int n, int error);

// The next whole-file write stores its last byte changed, as a faulty device would,
// so that the read-back check has something to find.
void corruptNextWrite();

// The next whole-file write fails its checks after the new file took the old one's
// place, as when the folder cannot be synced.
void failNextConfirmation();

// Disarms every seam.
void resetFaults();

} // namespace veil::platform::testing
