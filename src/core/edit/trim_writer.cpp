#include "core/edit/trim_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/mpeg/mpeg_header.h"
#include "core/io/mapped_file.h"
#include "core/base/error.h"

namespace vestrak {
namespace {

// A record's Crc holds the two CRC bytes in file order in memory, so the
// writer hands out its address as the bytes to write.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t kMessageInterval = 256;

bool HasCrcWordAt(const std::uint8_t* frame) {
  return (frame[1] & 1) == 0;
}

// Gathers consecutive output pieces and writes them with as few system calls
// as it can. Pieces that follow each other in memory are merged, so a run of
// untouched frames goes out as one piece; a long run of the source's own
// bytes is copied by the kernel from file to file, the rest is written with
// writev.
class GatheredWriter {
 public:
  GatheredWriter(int fd, const WriterCalls& calls, const MappedFile& source)
      : fd_(fd), calls_(calls), source_(source), copy_(static_cast<bool>(calls.CopyRange)) {
    pieces_.reserve(kMaxPieces);
  }

  void Add(const std::uint8_t* bytes, std::size_t length) {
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

  void Flush() {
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

 private:
  static constexpr std::size_t kMaxPieces = IOV_MAX;
  // Below this a copy in the kernel saves less than the extra call costs.
  static constexpr std::size_t kCopyThreshold = 64 * 1024;

  bool Copyable(const iovec& piece) const {
    const auto* bytes = static_cast<const std::uint8_t*>(piece.iov_base);
    return copy_ && piece.iov_len >= kCopyThreshold && bytes >= source_.data() &&
           bytes + piece.iov_len <= source_.data() + source_.size();
  }

  // Copies a piece of the source in the kernel. False, with the piece cut
  // down to what is left, when the file systems cannot do it: the writes
  // take over from there.
  bool Copy(iovec& piece) {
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
    }
    return true;
  }

  // A short write is carried on from where it stopped; a failed one ends the
  // save with the system's reason.
  void Write(std::size_t first, std::size_t end) {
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
      std::size_t left = static_cast<std::size_t>(written);
      while (first < end && left >= pieces_[first].iov_len) left -= pieces_[first++].iov_len;
      if (left > 0) {
        pieces_[first].iov_base = static_cast<std::uint8_t*>(pieces_[first].iov_base) + left;
        pieces_[first].iov_len -= left;
      }
    }
  }

  int fd_;
  const WriterCalls& calls_;
  const MappedFile& source_;
  bool copy_;
  std::vector<iovec> pieces_;
};

// The table must still describe the file: compacting the frames of another
// layout would corrupt it.
void CheckSourceUnchanged(const AnalysisReport& report, const MappedFile& view, std::int64_t begin,
                          std::int64_t n) {
  const FileStamp& now = view.stamp();
  const FileStamp& then = report.Source;
  bool same = now.Length == then.Length && now.ModifiedSeconds == then.ModifiedSeconds &&
              now.ModifiedNanoseconds == then.ModifiedNanoseconds && now.Device == then.Device &&
              now.Inode == then.Inode && view.size() == report.FileSize &&
              report.Id3v2Size <= view.size();
  if (same && n > 0) {
    const FrameRecord& last = report.Frames[static_cast<std::size_t>(begin + n - 1)];
    same = std::uint64_t{last.Offset} + last.Size <= view.size();
  }
  if (!same) throw trimException(kSourceChangedMessage);
}

}  // namespace

const WriterCalls& SystemWriterCalls() {
  static const WriterCalls calls{
      [](const std::string& path, MapAccess access) { return MapFile(path, access); },
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, const iovec* pieces, int count) { return ::writev(fd, pieces, count); },
      [](int in_fd, off_t* offset, int out_fd, std::size_t length) {
        return ::copy_file_range(in_fd, offset, out_fd, nullptr, length, 0);
      },
      [](int fd) { return ::close(fd); },
      [](const char* path, off_t length) { return ::truncate(path, length); },
      [](const char* path, const timespec& modified) {
        // Only the last-write time; the access time stays as it is.
        const timespec times[2] = {{0, UTIME_OMIT}, modified};
        return ::utimensat(AT_FDCWD, path, times, 0);
      },
  };
  return calls;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

SaveOutcome SaveTrimmed(const AnalysisReport& report, const SaveRequest& request, SaveHooks& hooks,
                        const WriterCalls& calls) {
  // CRC words are filled in only when the stream carries them and every one
  // of them is zero: encoders that cannot compute them leave them so.
  const bool repair_crc =
      request.FixMissingCrc && report.StoredCrcOr == 0 &&
      (report.Stream.CrcPresent || (report.ConsistencyMask & kProtectionMask) == 0);

  if (!request.ToNewFile && request.ExpectedOutputSize == report.FileSize && !repair_crc) {
    hooks.EnterNoFileState();  // nothing would change: not even the date is touched
    return SaveOutcome::kUnchanged;
  }

  const std::int64_t begin = request.Begin;
  const std::int64_t end = request.End;
  if (begin < 0 || end < 0) return SaveOutcome::kNothingDone;
  const std::int64_t n = std::int64_t{report.Frames.FrameCount} - end - begin;
  if (n < 0) throw trimException(kSelectionTooLargeMessage);
  // Creating the destination with truncation would destroy a source reached
  // by another path while it is mapped.
  if (request.ToNewFile && IsSameFile(request.Source, request.Destination)) {
    throw trimException(kCantSaveToSourceMessage);
  }

  MappedFile view =
      calls.Map(request.Source, request.ToNewFile ? MapAccess::kReadOnly : MapAccess::kReadWrite);
  if (!view.mapped()) throw trimException(kCantOpenSourceMessage);
  CheckSourceUnchanged(report, view, begin, n);
  const timespec modified{static_cast<time_t>(view.stamp().ModifiedSeconds),
                          static_cast<long>(view.stamp().ModifiedNanoseconds)};
  // The leading tag goes first, so its fate is decided now.
  const bool keep_leading_tag = report.Id3v2Size > 0 && hooks.KeepId3Tag();

  hooks.DisableSaveCommands();
  bool moved = request.ToNewFile;
  std::uint8_t* const data = view.data();
  const FrameRecord* const kept = &report.Frames[static_cast<std::size_t>(begin)];
  std::uint64_t write_position = keep_leading_tag ? report.Id3v2Size : 0;

  if (request.ToNewFile) {
    const int fd =
        calls.Open(request.Destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      hooks.EnterNoFileState();
      view.Release();
      throw trimException(WithSystemText(kCantOpenDestinationMessage, error));
    }
    try {
      hooks.ProgressReset(static_cast<std::uint32_t>(n));
      GatheredWriter out(fd, calls, view);
      if (keep_leading_tag) out.Add(data, report.Id3v2Size);
      for (std::int64_t i = 0; i < n; ++i) {
        const FrameRecord& r = kept[i];
        const std::uint8_t* frame = data + r.Offset;
        if (repair_crc && HasCrcWordAt(frame)) {
          out.Add(frame, 4);
          out.Add(reinterpret_cast<const std::uint8_t*>(&r.Crc), 2);
          out.Add(frame + 6, r.Size - 6u);
        } else {
          out.Add(frame, r.Size);
        }
        if (i % kMessageInterval == kMessageInterval - 1) {
          // Only whole batches of real frames reach the file.
          view.ThrowIfChangedWhileMapped();
          out.Flush();
          hooks.ProgressUpdate(static_cast<std::uint32_t>(i));
          hooks.ProcessMessages();
        }
      }
      if (hooks.KeepId3Tag() && report.Id3Present) out.Add(report.Id3Tag.Bytes.data(), 128);
      // Zeros stood in for lost pages: they are not the selection.
      view.ThrowIfChangedWhileMapped();
      out.Flush();
      hooks.ProgressUpdate(static_cast<std::uint32_t>(n));
    } catch (...) {
      hooks.EnterNoFileState();
      calls.Close(fd);  // the first error is the one to report
      view.Release();
      throw;
    }
    hooks.EnterNoFileState();
    const int closed = calls.Close(fd);
    const int error = errno;
    view.Release();
    if (closed != 0) throw trimException(WithSystemText(kErrorWritingMessage, error));
  } else {
    try {
      hooks.ProgressReset(static_cast<std::uint32_t>(n));
      for (std::int64_t i = 0; i < n; ++i) {
        const FrameRecord& r = kept[i];
        // Offsets only grow and frames do not overlap, so a frame is never
        // written over one that has not been moved yet.
        if (r.Offset > write_position) {
          std::memmove(data + write_position, data + r.Offset, r.Size);
          moved = true;
        }
        std::uint8_t* frame = data + write_position;
        if (repair_crc && HasCrcWordAt(frame)) std::memcpy(frame + 4, &r.Crc, 2);
        write_position += r.Size;
        if (i % kMessageInterval == kMessageInterval - 1) {
          view.ThrowIfChangedWhileMapped();  // stop moving zeros about
          hooks.ProgressUpdate(static_cast<std::uint32_t>(i));
          hooks.ProcessMessages();
          if (!moved) hooks.PauseWhileNothingMoved();
        }
      }
      if (hooks.KeepId3Tag() && report.Id3Present) {
        std::memcpy(data + write_position, report.Id3Tag.Bytes.data(), 128);
        write_position += 128;
      }
      // Frames moved from or to lost pages are gone: cutting the file or
      // giving it back its date would hide that.
      view.ThrowIfChangedWhileMapped();
      hooks.ProgressUpdate(static_cast<std::uint32_t>(n));
    } catch (...) {
      hooks.EnterNoFileState();
      view.Release();
      throw;
    }
    hooks.EnterNoFileState();
    view.Release();
    // With nothing kept the file is left as it is rather than emptied.
    if (write_position > 0 &&
        calls.Truncate(request.Source.c_str(), static_cast<off_t>(write_position)) != 0) {
      throw trimException(WithSystemText(kCutFailedMessage, errno));
    }
  }

  if (hooks.PreserveDates()) {
    calls.SetModifiedTime(request.Source.c_str(), modified);  // a failure here is not reported
  }
  return SaveOutcome::kWritten;
}

}  // namespace vestrak
