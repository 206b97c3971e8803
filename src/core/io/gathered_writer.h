#pragma once

// Writes a sequence of byte ranges to a file descriptor, from its start on,
// with as few system calls as it can. Ranges that follow each other in memory
// are merged, so a run of untouched frames goes out as one piece. A long run
// of the mapped source's own bytes that lies at the same place in its pages
// as in the output's is copied by the kernel from file to file, as cp does
// (and file systems that share blocks between files then share them). The
// rest is written with writev, the pages of the source it reads mapped in
// first: a kernel copy out of step with the pages costs a fifth more than
// that, and a write that faults on each page far more.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/mapped_file.h"
#include "core/io/system_calls.h"

namespace vestrak {

class GatheredWriter {
 public:
  GatheredWriter(int fd, const SystemCalls& calls, const MappedFile& source);

  // Adds `length` bytes at `bytes`; they must stay valid until the next Flush.
  void Add(const std::uint8_t* bytes, std::size_t length);

  // Writes everything added so far. Throws trimException: kErrorWritingMessage
  // with the system's text, or kChangedWhileMappedMessage when the source
  // turned out shorter than the pieces that point into it.
  void Flush();

 private:
  bool InSource(const iovec& piece) const;
  bool Copyable(const iovec& piece) const;
  bool Copy(iovec& piece);
  void Write(std::size_t first, std::size_t end);

  int fd_;
  const SystemCalls& calls_;
  const MappedFile& source_;
  bool copy_;
  std::uint64_t position_ = 0;  // where the next byte goes in the output
  std::vector<iovec> pieces_;
};

}  // namespace vestrak
