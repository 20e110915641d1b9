// The faults the tests arm, kept for the faulty disk of this system to take.
#include "platform/tests/fault_plan.h"

#include <atomic>

namespace veil::platform::testing {

namespace {
// The 1-based write call that fails; zero or less disarms write faults.
std::atomic<int> failWriteAt{0};
std::atomic<int> failWriteErrno{0};
std::atomic<int> writeCalls{0};
std::atomic<bool> failLaterWrites{false};
std::atomic<int> corruptWrite{0}; // 0: none, else a Corruption + 1
std::atomic<bool> failConfirmation{false};
std::atomic<int> interruptReplace{0}; // 0: none; 1: half-way; 2: and no way back
std::atomic<bool> failPutBack{false};
} // namespace

// The call counter restarts, so n counts from the next write.
void failNthWrite(int n, int error)
{
    writeCalls = 0;
    failLaterWrites = false;
    failWriteErrno = error;
    failWriteAt = n;
}

// Every call from the nth onward fails until resetFaults.
void failWritesFrom(int n, int error)
{
    writeCalls = 0;
    failLaterWrites = true;
    failWriteErrno = error;
    failWriteAt = n;
}

void corruptNextWrite(Corruption how)
{
    corruptWrite = int(how) + 1;
}

void failNextConfirmation()
{
    failConfirmation = true;
}

void interruptNextReplace(bool putBackFails)
{
    interruptReplace = putBackFails ? 2 : 1;
}

void resetFaults()
{
    failWriteAt = 0;
    writeCalls = 0;
    failLaterWrites = false;
    corruptWrite = 0;
    failConfirmation = false;
    interruptReplace = 0;
    failPutBack = false;
}

namespace plan {

int takeWriteFault()
{
    const int failAt = failWriteAt.load();
    if (failAt <= 0)
        return 0;
    // With failNthWrite(3, ENOSPC), calls 1 and 2 return 0, call 3 returns ENOSPC and disarms, and
    // call 4 returns 0 early.
    const int call = writeCalls.fetch_add(1) + 1;
    if (call == failAt || (call > failAt && failLaterWrites.load())) {
        if (!failLaterWrites.load())
            failWriteAt = 0;
        return failWriteErrno.load();
    }
    return 0;
}

bool takeCorruption(Corruption how)
{
    int wanted = int(how) + 1;
    // The flag clears only when it was armed for this kind of corruption; a call asking about the
    // other kind leaves it armed.
    return corruptWrite.compare_exchange_strong(wanted, 0);
}

bool takeFailedConfirmation()
{
    return failConfirmation.exchange(false);
}

bool takeInterruptedReplace()
{
    // The exchange lets only one replace take the fault; value 2 also arms the failure that the
    // following takeFailedPutBack reports.
    const int how = interruptReplace.exchange(0);
    if (how == 2)
        failPutBack = true;
    return how != 0;
}

bool takeFailedPutBack()
{
    return failPutBack.exchange(false);
}

} // namespace plan

} // namespace veil::platform::testing
