#pragma once

// Every system call the program makes on the files it reads and writes,
// gathered in one place so that tests can make any one of them fail (or
// record the order they come in) and check the message and what is left.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <functional>

namespace vestrak {

struct SystemCalls {
  std::function<int(const char* path, int flags, mode_t mode)> Open;
  std::function<int(int fd, int operation)> Flock;
  std::function<int(int fd, struct stat* status)> Fstat;
  std::function<void*(std::size_t length, int protection, int flags, int fd)> Mmap;  // offset 0
  std::function<int(void* address, std::size_t length)> Munmap;
  // msync(MS_SYNC) of a range of a view: its changes reach the disk. The
  // view's page entries for the range are dropped first (the changes stay in
  // the file's pages), so the write-back need not clean them one by one.
  std::function<int(void* address, std::size_t length)> SyncRange;
  // Maps in the pages of a range of a view ahead of a write from it
  // (madvise MADV_POPULATE_READ), so the write does not stop at each page.
  // Only advice: a failure or an empty function changes nothing.
  std::function<int(const void* address, std::size_t length)> Prefault;
  std::function<int(int fd)> Close;
  std::function<ssize_t(int fd, const struct iovec* pieces, int count)> Writev;
  // Copies `length` bytes of the file behind `in_fd` from `*offset` on to
  // the position of `out_fd`, as copy_file_range does. Empty: never used,
  // all bytes go through Writev.
  std::function<ssize_t(int in_fd, off_t* offset, int out_fd, std::size_t length)> CopyRange;
  std::function<int(int fd, off_t length)> Truncate;
  // posix_fallocate(fd, 0, length): the file grows to at least `length`
  // bytes with their blocks on the disk. Returns 0 or the error number.
  std::function<int(int fd, off_t length)> Allocate;
  // Sets the last-write time only; the access time stays as it is.
  std::function<int(int fd, const struct timespec& modified)> SetModifiedTime;
};

// The real calls.
const SystemCalls& RealSystemCalls();

}  // namespace vestrak
