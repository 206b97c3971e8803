#pragma once

// The frame scanner: walks a block of memory from the first valid MPEG audio
// header to its end and enters every frame it finds in a FrameTable, with
// what is wrong with the stream on the way (missing headers, bad CRCs, an
// incomplete last frame, header fields that change).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/messages.h"
#include "core/base/progress.h"
#include "core/mpeg/mpeg_header.h"

namespace vestrak {

// A plain record with no initialiser of its own, so that a table's unused
// room is never written (and its pages never touched); `FrameRecord{}` is
// all zero.
struct FrameRecord {
  std::uint32_t Offset;         // first header byte: from the block start while
                                // scanning, from the file start once accepted
  std::uint16_t Size;           // whole frame, padding slot included
  bool Silent;                  // every byte after HeaderLength is 0x00, or every one 0xFF
  std::uint16_t Crc;            // computed CRC of a protected frame, in file byte order:
                                // its in-memory bytes belong at frame bytes 4 and 5
  std::uint16_t HeaderLength;   // 4 + 2 with a CRC word + Layer III side-info length
  std::uint16_t MainDataBegin;  // Layer III back-pointer into the bit reservoir
};
static_assert(std::is_trivial_v<FrameRecord>);

// Leaves new elements of trivial types uninitialised instead of zeroing them.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The frames of one stream in file order. The record just after the last
// entered frame is the scanner's working record, so a table that holds at
// most N frames has room for N + 1 records.
class FrameTable {
 public:
  // The window's table: one array of 16384 records, at most 16383 frames.
  static constexpr std::int32_t kWindowMaxFrames = 16383;
  static FrameTable Fixed() { return FrameTable(kWindowMaxFrames, false); }
  // The command line's table: no frame limit worth the name; grows by
  // doubling, so entering a frame allocates nothing on average.
  static FrameTable Growing() { return FrameTable(kGrowingMaxFrames, true); }

  FrameRecord& operator[](std::size_t i) { return records_[i]; }
  const FrameRecord& operator[](std::size_t i) const { return records_[i]; }
  const FrameRecord* begin() const { return records_.data(); }
  const FrameRecord* end() const { return records_.data() + FrameCount; }

  std::int32_t MaxFrames() const { return max_frames_; }

  // A growing table makes room for about `frames` frames at once, so that a
  // long file is not copied from one doubling to the next.
  void Reserve(std::uint64_t frames) {
    if (!growing_ || frames + 1 <= records_.size()) return;
    records_.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(frames + 1, static_cast<std::uint64_t>(max_frames_) + 1)));
  }

  // Makes room for the working record after frame `count`; false when the
  // table cannot hold another frame.
  bool ReserveWorkingRecord(std::int32_t count) {
    if (static_cast<std::size_t>(count) < records_.size()) return true;
    if (!growing_ || count > max_frames_) return false;
    records_.resize(records_.size() * 2);
    return true;
  }

  std::int32_t FrameCount = 0;

 private:
  static constexpr std::int32_t kGrowingMaxFrames = 0x7FFFFFFE;
  FrameTable(std::int32_t max_frames, bool growing)
      : records_(growing ? 16384 : static_cast<std::size_t>(max_frames) + 1),
        max_frames_(max_frames),
        growing_(growing) {}

  std::vector<FrameRecord, DefaultInitAllocator<FrameRecord>> records_;
  std::int32_t max_frames_;
  bool growing_;
};

// The stream parameters, the frame table and everything else one scan finds.
struct ScanResult {
  explicit ScanResult(FrameTable table = FrameTable::Fixed()) : Frames(std::move(table)) {}

  StreamParameters Stream;
  FrameTable Frames;
  std::int32_t MissingHeaders = 0;      // walk steps that did not start on a header
  std::int32_t BadCrcs = 0;             // stored CRC word differs from the computed one
  std::uint16_t StoredCrcOr = 0;        // OR of every stored CRC word; 0 when all are 0
  bool LastFrameIncomplete = false;     // the scan ended on a frame cut short
  std::uint32_t FirstHeaderOffset = 0;  // from the start of the scanned block
  std::uint32_t ConsistencyMask = 0;    // header bits every frame shares with the reference
  std::uint32_t XingFrameSize = 0;      // leading information frame skipped, 0 if none
  std::uint32_t XingFrameOffset = 0;    // where it lies, counted as Frames' offsets are
};

// The first valid header must lie in the first MiB of the block, and a search
// for a lost header looks at most this far ahead.
inline constexpr std::uint32_t kSearchWindow = 1u << 20;

// Scans `length` bytes at `block` into `result`. Reads nothing outside the
// block. When the first header found is a leading information frame, the
// stream's reference header, CRC presence and channel mode are those of the
// first frame entered after it, and the consistency mask compares the
// entered frames with that: encoders write the information frame with other
// mode and flag bits than their audio. Throws trimException with kNoMpegHeaderMessage when no valid header
// lies in the search window, and with kFileTooBigMessage when the table is
// full. After a throw the result is partly written and must not be used.
void ScanFrames(const std::uint8_t* block, std::uint32_t length, Progress& progress,
                ScanResult& result);

// The stream header word `w` would start: its version, layer, channel mode,
// sample rate and CRC word, with `w` as the reference header.
StreamParameters ParametersOf(std::uint32_t w);

// A header that can start a stream: sync, a known version and layer, a usable
// bitrate and a known sample rate.
bool IsUsableHeader(std::uint32_t w);

// True when a frame that ends at `end` leaves no room for another header in a
// block of `length` bytes: four bytes or fewer are left, or none at all.
constexpr bool NoRoomForHeader(std::uint64_t end, std::uint64_t length) {
  return end + 4 >= length;
}

// Junk in front: the usable header `w` at `p` starts the stream only when the
// word where its frame ends (its length and padding worked out with its own
// version and layer) is a usable header with the same stream key, or when
// that end leaves no room for another header.
bool FirstHeaderConfirmed(const std::uint8_t* block, std::uint64_t length, std::uint64_t p,
                          std::uint32_t w);

// After a gap: a key match whose frame ends at `end` is taken only when the
// word there has the stream key `key` too, or when that end leaves no room
// for another header. A false sync inside a foreign stream rarely passes.
bool ResyncConfirmed(const std::uint8_t* block, std::uint64_t length, std::uint64_t end,
                     std::uint32_t key);

// True when each of the `length` bytes at `start` equals `pattern`.
bool IsUniformRegion(const std::uint8_t* start, std::uint32_t length, std::uint8_t pattern);

// Recognises a leading information frame (Xing, Info or VBRI) in the frame of
// `size` bytes at `frame`, whose header and side information end at
// `header_length`.
bool IsInfoFrame(const std::uint8_t* frame, std::uint32_t size, std::uint32_t header_length,
                 bool crc_word);

}  // namespace vestrak
