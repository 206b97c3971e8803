#pragma once

#include <cstdint>

namespace vestrak {

// What a file looked like when it was mapped, so that a save can refuse a
// source that changed since it was analysed.
struct FileStamp {
  std::uint64_t Length = 0;
  std::int64_t ModifiedSeconds = 0;
  std::int64_t ModifiedNanoseconds = 0;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace vestrak
