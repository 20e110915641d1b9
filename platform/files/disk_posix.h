#pragma once
// The calls that put the bytes of a file being saved on the disk: its writes, its
// copies, its flush, and the sync of its folder after the rename. The programs link
// disk_posix.cpp, which makes these calls as they are; the tests link a disk that can
// fail them on request instead (platform/tests/faulty_disk_posix.cpp). Each takes and
// returns what its system call does, errno included. Copies kept for the user and
// every read go to the system directly.
#include <sys/types.h>

#include <cstddef>

namespace veil::platform::disk {

ssize_t write(int fd, const void* data, std::size_t size);
// copy_file_range from `from` at `*fromOffset` to `to` at its position.
ssize_t copyFileRange(int from, loff_t* fromOffset, int to, std::size_t size);
// The flush that ends a write of new content.
int fsync(int fd);
// The sync of the folder that makes a rename durable.
int syncFolder(int fd);

} // namespace veil::platform::disk
