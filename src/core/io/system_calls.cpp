#include "core/io/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vestrak {

const SystemCalls& RealSystemCalls() {
  static const SystemCalls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, int operation) { return ::flock(fd, operation); },
      [](int fd, struct stat* status) { return ::fstat(fd, status); },
      [](std::size_t length, int protection, int flags, int fd) {
        return ::mmap(nullptr, length, protection, flags, fd, 0);
      },
      [](void* address, std::size_t length) { return ::munmap(address, length); },
      [](void* address, std::size_t length) {
        // The view's own entries for the range go first, in one flush: left
        // in place, the write-back would clean them page by page, each time
        // interrupting every processor that runs a thread of ours. The
        // changes stay in the file's pages and the sync writes them out.
        ::madvise(address, length, MADV_DONTNEED);
        return ::msync(address, length, MS_SYNC);
      },
      [](const void* address, std::size_t length) {
        // The range must start at a page.
        static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<std::uintptr_t>(address);
        const std::uintptr_t first = start - start % page;
        return ::madvise(reinterpret_cast<void*>(first), length + (start - first),
                         MADV_POPULATE_READ);
      },
      [](int fd) { return ::close(fd); },
      [](int fd, const iovec* pieces, int count) { return ::writev(fd, pieces, count); },
      [](int in_fd, off_t* offset, int out_fd, std::size_t length) {
        return ::copy_file_range(in_fd, offset, out_fd, nullptr, length, 0);
      },
      [](int fd, off_t length) { return ::ftruncate(fd, length); },
      [](int fd, off_t length) { return ::posix_fallocate(fd, 0, length); },
      [](int fd, const timespec& modified) {
        const timespec times[2] = {{0, UTIME_OMIT}, modified};
        return ::futimens(fd, times);
      },
  };
  return calls;
}

}  // namespace vestrak
