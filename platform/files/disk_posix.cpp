// The disk as it is. This file defines exactly what the tests' faulty disk defines,
// so that a test program linking that one never pulls this one in.
#include "platform/files/disk_posix.h"

#include <unistd.h>

namespace veil::platform::disk {

ssize_t write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

ssize_t copyFileRange(int from, loff_t* fromOffset, int to, std::size_t size)
{
    return ::copy_file_range(from, fromOffset, to, nullptr, size, 0);
}

int fsync(int fd)
{
    return ::fsync(fd);
}

int syncFolder(int fd)
{
    return ::fsync(fd);
}

} // namespace veil::platform::disk
