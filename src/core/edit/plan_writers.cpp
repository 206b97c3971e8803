#include "core/edit/plan_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/io/gathered_writer.h"

namespace vestrak {
namespace {

// A record's Crc holds the two CRC bytes in file order in memory, so the
// writers hand out its address as the bytes to write.
static_assert(std::endian::native == std::endian::little);

constexpr std::int64_t kFramesPerBatch = 256;

bool HasCrcWordAt(const std::uint8_t* frame) {
  return (frame[1] & 1) == 0;
}

bool EndsBatch(std::int64_t i) {
  return i % kFramesPerBatch == kFramesPerBatch - 1;
}

// ---- to a new file ----------------------------------------------------------

class NewFileWriter {
 public:
  NewFileWriter(const AnalysisReport& report, const SavePlan& plan, const MappedFile& view, int fd,
                const SystemCalls& calls, Progress& progress)
      : report_(report), plan_(plan), view_(view), out_(fd, calls, view), progress_(progress) {}

  void Write() {
    if (plan_.InfoFrame) info_ = BuildInfoFrameOfPlan(report_, plan_, view_.data());
    for (const PlanPiece& piece : plan_.Pieces) {
      switch (piece.What) {
        case PlanPiece::Kind::kSourceBytes:
          out_.Add(view_.data() + piece.Offset, piece.Length);
          break;
        case PlanPiece::Kind::kInfoFrame:
          out_.Add(info_.data(), info_.size());
          break;
        case PlanPiece::Kind::kFrames:
          WriteFrames(piece);
          break;
        case PlanPiece::Kind::kOwnBytes:
          out_.Add(plan_.OwnBytes.data() + piece.Offset, piece.Length);
          break;
      }
    }
    // Zeros stood in for lost pages: they are not the selection.
    view_.ThrowIfChangedWhileMapped();
    out_.Flush();
    progress_.Update(static_cast<std::uint32_t>(plan_.KeptFrames));
  }

 private:
  void WriteFrames(const PlanPiece& piece) {
    const FrameRecord* kept = &report_.Frames[piece.Offset];
    const auto count = static_cast<std::int64_t>(piece.Length);
    for (std::int64_t i = 0; i < count; ++i) {
      const FrameRecord& r = kept[i];
      const std::uint8_t* frame = view_.data() + r.Offset;
      if (plan_.FixCrcs && HasCrcWordAt(frame)) {
        out_.Add(frame, 4);
        out_.Add(reinterpret_cast<const std::uint8_t*>(&r.Crc), 2);
        out_.Add(frame + 6, r.Size - 6u);
      } else {
        out_.Add(frame, r.Size);
      }
      if (EndsBatch(i)) {
        // Only whole batches of real frames reach the file.
        view_.ThrowIfChangedWhileMapped();
        out_.Flush();
        progress_.Update(static_cast<std::uint32_t>(i));
        progress_.LetEventsThrough();
      }
    }
  }

  const AnalysisReport& report_;
  const SavePlan& plan_;
  const MappedFile& view_;
  GatheredWriter out_;
  Progress& progress_;
  std::vector<std::uint8_t> info_;  // the new information frame
};

// ---- in place -----------------------------------------------------------------

class Compactor {
 public:
  Compactor(const AnalysisReport& report, const SavePlan& plan, MappedFile& view,
            Progress& progress)
      : report_(report), plan_(plan), data_(view.data()), view_(view), progress_(progress) {}

  // Moves every piece to its place; returns the new length of the file.
  std::uint64_t Compact() {
    // Made from the kept frames before any of them moves.
    if (plan_.InfoFrame) info_ = BuildInfoFrameOfPlan(report_, plan_, data_);
    if (InfoFrameNeedsMoreRoom()) return CompactMovingUp();
    for (const PlanPiece& piece : plan_.Pieces) {
      switch (piece.What) {
        case PlanPiece::Kind::kSourceBytes:
          Put(data_ + piece.Offset, piece.Length);
          break;
        case PlanPiece::Kind::kInfoFrame:
          Put(info_.data(), info_.size());
          break;
        case PlanPiece::Kind::kFrames:
          PutFrames(piece);
          break;
        case PlanPiece::Kind::kOwnBytes:
          Put(plan_.OwnBytes.data() + piece.Offset, piece.Length);
          break;
      }
    }
    // Frames moved from or to lost pages are gone: cutting the file or
    // giving it back its date would hide that.
    view_.ThrowIfChangedWhileMapped();
    progress_.Update(static_cast<std::uint32_t>(plan_.KeptFrames));
    return write_position_;
  }

  // The bytes that changed, from the first changed one to the new end.
  std::uint64_t FirstChanged() const { return first_changed_; }

 private:
  // The new information frame is larger than the room in front of the first
  // kept frame (the source had none, or a smaller one, and little is cut at
  // the start): moving the frames down in order would overwrite frames not
  // moved yet.
  bool InfoFrameNeedsMoreRoom() const {
    std::uint64_t at = 0;
    for (const PlanPiece& piece : plan_.Pieces) {
      if (piece.What == PlanPiece::Kind::kFrames) return false;
      if (piece.What == PlanPiece::Kind::kInfoFrame) {
        const FrameRecord& first = report_.Frames[static_cast<std::size_t>(plan_.FirstFrame)];
        return plan_.KeptFrames > 0 && at + piece.Length > first.Offset;
      }
      at += piece.Length;
    }
    return false;
  }

  // The file grows first when the output is longer than it. The frames that
  // go below their source move front to back, then those that go above it
  // back to front (no frame is written over one not moved yet either way),
  // and the bytes the plan holds itself come last.
  std::uint64_t CompactMovingUp() {
    view_.Grow(static_cast<std::uint32_t>(std::max<std::uint64_t>(plan_.OutputSize, view_.size())));
    data_ = view_.data();
    struct Own {
      const std::uint8_t* bytes;
      std::size_t length;
      std::uint64_t at;
    };
    std::vector<Own> own;
    for (const PlanPiece& piece : plan_.Pieces) {
      switch (piece.What) {
        case PlanPiece::Kind::kSourceBytes:  // the leading tag, which stays where it is
          Put(data_ + piece.Offset, piece.Length);
          break;
        case PlanPiece::Kind::kInfoFrame:
          own.push_back({info_.data(), info_.size(), write_position_});
          write_position_ += info_.size();
          break;
        case PlanPiece::Kind::kFrames:
          write_position_ = MoveFramesBothWays(piece, write_position_);
          break;
        case PlanPiece::Kind::kOwnBytes:
          own.push_back({plan_.OwnBytes.data() + piece.Offset, piece.Length, write_position_});
          write_position_ += piece.Length;
          break;
      }
    }
    for (const Own& piece : own) {
      std::memcpy(data_ + piece.at, piece.bytes, piece.length);
      first_changed_ = std::min(first_changed_, piece.at);
    }
    view_.ThrowIfChangedWhileMapped();
    progress_.Update(static_cast<std::uint32_t>(plan_.KeptFrames));
    return write_position_;
  }

  // Returns the end of the frames' new places, which start at `start`.
  std::uint64_t MoveFramesBothWays(const PlanPiece& piece, std::uint64_t start) {
    const FrameRecord* kept = &report_.Frames[piece.Offset];
    const auto count = static_cast<std::int64_t>(piece.Length);
    // A frame's shift (new place less old) never grows along the stream.
    std::int64_t split = 0;
    std::uint64_t at = start;
    while (split < count && at > kept[split].Offset) at += kept[split++].Size;
    const std::uint64_t split_at = at;
    std::int64_t done = 0;
    for (std::int64_t i = split; i < count; ++i, ++done) {
      MoveFrame(kept[i], at, done);
      at += kept[i].Size;
    }
    const std::uint64_t end = at;
    at = split_at;
    for (std::int64_t i = split - 1; i >= 0; --i, ++done) {
      at -= kept[i].Size;
      MoveFrame(kept[i], at, done);
    }
    return end;
  }

  void MoveFrame(const FrameRecord& r, std::uint64_t at, std::int64_t done) {
    if (at != r.Offset) {
      std::memmove(data_ + at, data_ + r.Offset, r.Size);
      first_changed_ = std::min(first_changed_, at);
      moved_ = true;
    }
    std::uint8_t* frame = data_ + at;
    if (plan_.FixCrcs && HasCrcWordAt(frame)) {
      std::memcpy(frame + 4, &r.Crc, 2);
      first_changed_ = std::min(first_changed_, at);
    }
    if (EndsBatch(done)) {
      view_.ThrowIfChangedWhileMapped();
      progress_.Update(static_cast<std::uint32_t>(done));
      progress_.LetEventsThrough();
    }
  }

  // Offsets only grow and pieces do not overlap, so a piece is never written
  // over one that has not been moved yet.
  void Put(const std::uint8_t* bytes, std::uint64_t length) {
    std::uint8_t* to = data_ + write_position_;
    if (bytes != to) {
      std::memmove(to, bytes, length);
      first_changed_ = std::min(first_changed_, write_position_);
      moved_ = true;
    }
    write_position_ += length;
  }

  void PutFrames(const PlanPiece& piece) {
    const FrameRecord* kept = &report_.Frames[piece.Offset];
    const auto count = static_cast<std::int64_t>(piece.Length);
    for (std::int64_t i = 0; i < count; ++i) {
      const FrameRecord& r = kept[i];
      const std::uint64_t at = write_position_;
      Put(data_ + r.Offset, r.Size);
      std::uint8_t* frame = data_ + at;
      if (plan_.FixCrcs && HasCrcWordAt(frame)) {
        std::memcpy(frame + 4, &r.Crc, 2);
        first_changed_ = std::min(first_changed_, at);
      }
      if (EndsBatch(i)) {
        view_.ThrowIfChangedWhileMapped();  // stop moving zeros about
        progress_.Update(static_cast<std::uint32_t>(i));
        progress_.LetEventsThrough();
        if (!moved_) progress_.PauseBetweenReads();
      }
    }
  }

  const AnalysisReport& report_;
  const SavePlan& plan_;
  std::uint8_t* data_;
  MappedFile& view_;
  Progress& progress_;
  std::uint64_t write_position_ = 0;
  std::uint64_t first_changed_ = UINT64_MAX;
  bool moved_ = false;
  std::vector<std::uint8_t> info_;  // the new information frame
};

// Syncs [first, end) of the view to the disk; msync wants a page-aligned start.
void SyncChangedRange(const MappedFile& view, std::uint64_t first, std::uint64_t end,
                      const SystemCalls& calls) {
  if (first >= end) return;
  static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t start = first - first % page;
  if (calls.SyncRange(view.data() + start, end - start) != 0) {
    RaiseSystemError(kErrorWritingMessage, errno);
  }
}

}  // namespace

void WriteNewFile(const AnalysisReport& report, const SavePlan& plan, const MappedFile& view,
                  const std::string& destination, const SystemCalls& calls, Progress& progress) {
  progress.Reset(static_cast<std::uint32_t>(plan.KeptFrames));
  const int fd = calls.Open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) RaiseSystemError(kCantOpenDestinationMessage, errno);
  try {
    NewFileWriter(report, plan, view, fd, calls, progress).Write();
  } catch (...) {
    calls.Close(fd);  // the first error is the one to report
    throw;
  }
  if (calls.Close(fd) != 0) RaiseSystemError(kErrorWritingMessage, errno);
}

void CompactInPlace(const AnalysisReport& report, const SavePlan& plan, MappedFile& view,
                    const SystemCalls& calls, Progress& progress) {
  progress.Reset(static_cast<std::uint32_t>(plan.KeptFrames));
  Compactor compactor(report, plan, view, progress);
  const std::uint64_t length = compactor.Compact();
  SyncChangedRange(view, compactor.FirstChanged(), length, calls);
  if (length > 0 && calls.Truncate(view.descriptor(), static_cast<off_t>(length)) != 0) {
    RaiseSystemError(kCutFailedMessage, errno);
  }
  if (plan.PreserveDate) {
    const timespec modified{static_cast<time_t>(view.stamp().ModifiedSeconds),
                            static_cast<long>(view.stamp().ModifiedNanoseconds)};
    calls.SetModifiedTime(view.descriptor(), modified);  // a failure here is not reported
  }
  view.Release();
}

}  // namespace vestrak
