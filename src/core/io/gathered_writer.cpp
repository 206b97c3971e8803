#include "core/io/gathered_writer.h"

#include <limits.h>

#include <cerrno>

#include "core/base/error.h"
#include "core/base/messages.h"

namespace vestrak {
namespace {

constexpr std::size_t kMaxPieces = IOV_MAX;
// Below this a copy in the kernel saves less than the extra call costs.
constexpr std::size_t kCopyThreshold = 64 * 1024;
// Copies in step with pages of this size (the smallest in use) or a multiple
// of it need no splitting of pages.
constexpr std::uint64_t kPageSize = 4096;
// Below this, mapping in the pages ahead saves less than the extra call costs.
constexpr std::size_t kPrefaultThreshold = 2 * kPageSize;

}  // namespace

GatheredWriter::GatheredWriter(int fd, const SystemCalls& calls, const MappedFile& source)
    : fd_(fd), calls_(calls), source_(source), copy_(static_cast<bool>(calls.CopyRange)) {
  pieces_.reserve(kMaxPieces);
}

void GatheredWriter::Add(const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  if (!pieces_.empty()) {
    iovec& last = pieces_.back();
    if (static_cast<const std::uint8_t*>(last.iov_base) + last.iov_len == bytes) {
      last.iov_len += length;
      return;
    }
    if (pieces_.size() == kMaxPieces) Flush();
  }
  pieces_.push_back({const_cast<std::uint8_t*>(bytes), length});
}

void GatheredWriter::Flush() {
  std::size_t first = 0;
  while (first < pieces_.size()) {
    if (Copyable(pieces_[first]) && Copy(pieces_[first])) {
      ++first;
      continue;
    }
    std::size_t last = first + 1;
    while (last < pieces_.size() && !Copyable(pieces_[last])) ++last;
    Write(first, last);
    first = last;
  }
  pieces_.clear();
}

bool GatheredWriter::InSource(const iovec& piece) const {
  const auto* bytes = static_cast<const std::uint8_t*>(piece.iov_base);
  return bytes >= source_.data() && bytes + piece.iov_len <= source_.data() + source_.size();
}

bool GatheredWriter::Copyable(const iovec& piece) const {
  if (!copy_ || piece.iov_len < kCopyThreshold || !InSource(piece)) return false;
  const auto offset =
      static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(piece.iov_base) - source_.data());
  return (offset - position_) % kPageSize == 0;
}

// Copies a piece of the source in the kernel. False, with the piece cut down
// to what is left, when the file systems cannot do it: the writes take over
// from there.
bool GatheredWriter::Copy(iovec& piece) {
  off_t offset = static_cast<const std::uint8_t*>(piece.iov_base) - source_.data();
  while (piece.iov_len > 0) {
    const ssize_t copied = calls_.CopyRange(source_.descriptor(), &offset, fd_, piece.iov_len);
    if (copied < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
          errno == EBADF) {
        copy_ = false;
        return false;
      }
      throw trimException(WithSystemText(kErrorWritingMessage, errno));
    }
    // The source ends before the bytes the analysis saw there.
    if (copied == 0) throw trimException(kChangedWhileMappedMessage);
    piece.iov_base = static_cast<std::uint8_t*>(piece.iov_base) + copied;
    piece.iov_len -= static_cast<std::size_t>(copied);
    position_ += static_cast<std::uint64_t>(copied);
  }
  return true;
}

// A short write is carried on from where it stopped; a failed one ends the
// save with the system's reason.
void GatheredWriter::Write(std::size_t first, std::size_t end) {
  if (calls_.Prefault) {
    for (std::size_t i = first; i < end; ++i) {
      if (pieces_[i].iov_len >= kPrefaultThreshold && InSource(pieces_[i]))
        calls_.Prefault(pieces_[i].iov_base, pieces_[i].iov_len);
    }
  }
  while (first < end) {
    const int count = static_cast<int>(end - first);
    const ssize_t written = calls_.Writev(fd_, pieces_.data() + first, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      // The system could not read our pieces: the only memory they point
      // into that can vanish is the source's view, which loses pages when
      // another program cuts the file short.
      if (errno == EFAULT) throw trimException(kChangedWhileMappedMessage);
      throw trimException(WithSystemText(kErrorWritingMessage, errno));
    }
    if (written == 0) throw trimException(WithSystemText(kErrorWritingMessage, EIO));
    position_ += static_cast<std::uint64_t>(written);
    std::size_t left = static_cast<std::size_t>(written);
    while (first < end && left >= pieces_[first].iov_len) left -= pieces_[first++].iov_len;
    if (left > 0) {
      pieces_[first].iov_base = static_cast<std::uint8_t*>(pieces_[first].iov_base) + left;
      pieces_[first].iov_len -= left;
    }
  }
}

}  // namespace vestrak
