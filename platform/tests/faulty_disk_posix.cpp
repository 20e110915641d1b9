// A disk that fails on request (faulty_disk.h): the program's own disk calls
// (platform/files/disk_posix.h) with the armed faults in front of them. Linked into the
// test programs in place of disk_posix.cpp; defines exactly what that file defines.
#include "platform/files/disk_posix.h"
#include "platform/tests/fault_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace veil::platform::disk {

namespace {

namespace plan = testing::plan;

// True, errno set, when the armed fault takes this call.
bool failsNow()
{
    const int fault = plan::takeWriteFault();
    if (fault != 0)
        errno = fault;
    return fault != 0;
}

} // namespace

ssize_t write(int fd, const void* data, std::size_t size)
{
    if (failsNow())
        return -1;
    // A device that stores the first piece it is given twice.
    if (plan::takeCorruption(testing::Corruption::repeatedPiece)) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 || failsNow())
            return -1;
    }
    return ::write(fd, data, size);
}

ssize_t copyFileRange(int from, loff_t* fromOffset, int to, std::size_t size)
{
    return failsNow() ? -1 : ::copy_file_range(from, fromOffset, to, nullptr, size, 0);
}

int fsync(int fd)
{
    // A device that stores the last byte of what it was given wrongly.
    struct stat st {};
    if (plan::takeCorruption(testing::Corruption::lastByte) && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = 0;
        if (::pread(fd, &last, 1, st.st_size - 1) == 1) {
            last = char(last ^ 0x5A);
            if (::pwrite(fd, &last, 1, st.st_size - 1) != 1)
                return -1;
        }
    }
    return ::fsync(fd);
}

int syncFolder(int fd)
{
    if (plan::takeFailedConfirmation()) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

} // namespace veil::platform::disk
