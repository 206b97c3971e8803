#pragma once

// Every access to a file's contents goes through one memory mapping of the
// whole file. A MappedFile owns that mapping and releases it exactly once,
// on every path.

#include <cstdint>
#include <string>

#include "analysis/analysis_report.h"

namespace vestrak {

enum class MapAccess { kReadOnly, kReadWrite };

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::uint8_t* data() const { return data_; }
  std::uint32_t size() const { return size_; }
  // Length, last-write time, device and inode as they were when mapped.
  const FileStamp& stamp() const { return stamp_; }
  bool mapped() const { return data_ != nullptr; }

  // Unmaps the view and drops the lock now; later calls do nothing.
  void Release() noexcept;

 private:
  friend MappedFile MapFile(const std::string& path, MapAccess access);
  std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  int lock_fd_ = -1;  // holds the advisory lock while the view lives
  FileStamp stamp_;
};

// Maps the whole existing file: read-only under a shared advisory lock, or
// read-write under an exclusive one. Throws trimException with the program's
// text for the failed step, a line feed and the system's text.
MappedFile MapFile(const std::string& path, MapAccess access);

// Throws trimException(text + "\n" + strerror(error_number)).
[[noreturn]] void RaiseSystemError(const std::string& text, int error_number);

}  // namespace vestrak
