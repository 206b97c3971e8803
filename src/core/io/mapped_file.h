#pragma once

// Every access to a file's contents goes through one memory mapping of the
// whole file. A MappedFile owns that mapping and releases it exactly once,
// on every path.

#include <cstdint>
#include <string>

#include "core/base/file_stamp.h"
#include "core/io/system_calls.h"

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

  // True once a read or write reached a page of the view that no longer
  // existed because another program shortened the file while it was mapped.
  // Such an access does not end the process: the page is replaced by zeros
  // in memory only. Whoever used the view must then throw away what it
  // made of it (see ThrowIfChangedWhileMapped).
  bool ChangedWhileMapped() const;
  // Throws trimException(kChangedWhileMappedMessage) when ChangedWhileMapped().
  void ThrowIfChangedWhileMapped() const;

  // Makes a read-write view's file `length` bytes long, its new blocks
  // allocated on the disk first (so that writing them through the view
  // cannot fail later), and maps it anew at that length: data() changes.
  // Throws trimException(kGrowFailedMessage) with the system's text when
  // the disk has no room, leaving the file as it was. Does nothing when
  // the view is that long already.
  void Grow(std::uint32_t length);

  // Unmaps the view and drops the lock now; later calls do nothing.
  void Release() noexcept;

  // The open file behind the view (it holds the lock), for the kernel to
  // copy from; -1 once released.
  int descriptor() const { return lock_fd_; }

 private:
  friend MappedFile MapFile(const std::string& path, MapAccess access, const SystemCalls& calls);
  std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  int lock_fd_ = -1;     // holds the advisory lock while the view lives
  int guard_slot_ = -1;  // the view's entry among the guarded ranges, -1 if none
  FileStamp stamp_;
  const SystemCalls* calls_ = nullptr;  // what Release unmaps and closes with
};

// Maps the whole existing file: read-only under a shared advisory lock, or
// read-write under an exclusive one. Throws trimException with the program's
// text for the failed step, a line feed and the system's text.
//
// The locks are taken without waiting: while one program compacts a file
// (exclusive lock) no other can map it, and a file that anyone has mapped
// cannot be mapped for compacting. The refused side reads "Failed to open
// the file" or "Access to file is denied (write protected?)" followed by the
// system's text for the busy lock. The descriptor stays open inside the
// MappedFile only to hold the lock. Directories and other files that are not
// regular files are refused at the open step, files of 4 GiB or more with
// "File too big", before anything is mapped.
//
// `calls` must outlive the returned mapping, which releases itself through
// them.
MappedFile MapFile(const std::string& path, MapAccess access,
                   const SystemCalls& calls = RealSystemCalls());

}  // namespace vestrak
