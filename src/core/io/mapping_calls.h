#pragma once

// The system calls behind MapFile, gathered in one place so that tests can
// make any one of them fail and check the message and what is left open.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "core/io/mapped_file.h"

namespace vestrak {

struct MappingCalls {
  std::function<int(const char* path, int flags)> Open;
  std::function<int(int fd, int operation)> Flock;
  std::function<int(int fd, struct stat* status)> Fstat;
  std::function<void*(std::size_t length, int protection, int flags, int fd)> Mmap;  // offset 0
  std::function<int(void* address, std::size_t length)> Munmap;
  std::function<int(int fd)> Close;
};

// The real calls.
const MappingCalls& SystemMappingCalls();

// MapFile with other calls. `calls` must outlive the returned mapping, which
// releases itself through them.
MappedFile MapFile(const std::string& path, MapAccess access, const MappingCalls& calls);

}  // namespace vestrak
