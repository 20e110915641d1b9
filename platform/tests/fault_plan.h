#pragma once
// What the tests armed (faulty_disk.h), as the faulty disks take it: each fault is
// taken once, by the call it is meant for.
#include "platform/tests/faulty_disk.h"

namespace veil::platform::testing::plan {

// The errno value this write into the file being saved is to fail with, or 0. Every
// call counts, whether it copies or writes.
int takeWriteFault();
// Whether this write (repeatedPiece) or this flush (lastByte) is the one a faulty
// device stores wrongly.
bool takeCorruption(Corruption how);
// Whether the sync of the folder (on Windows, the open that reads the new file back)
// is to fail.
bool takeFailedConfirmation();
// Whether this replace is to stop half-way; after one that stopped, whether the old
// file fails to move back.
bool takeInterruptedReplace();
bool takeFailedPutBack();

} // namespace veil::platform::testing::plan
