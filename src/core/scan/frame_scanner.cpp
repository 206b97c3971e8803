#include "core/scan/frame_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/base/error.h"
#include "core/mpeg/frame_crc.h"

namespace vestrak {
namespace {

constexpr std::uint32_t kProgressInterval = 128;
constexpr std::uint64_t kFramesAhead = 8;

bool HasTagAt(const std::uint8_t* frame, std::uint32_t size, std::uint32_t at, const char* tag) {
  return at + 4 <= size && std::memcmp(frame + at, tag, 4) == 0;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

bool IsUniformRegion(const std::uint8_t* start, std::uint32_t length, std::uint8_t pattern) {
  if (length < 8) {
    for (std::uint32_t i = 0; i < length; ++i) {
      if (start[i] != pattern) return false;
    }
    return true;
  }
  // Both ends first, then whole words in between: a frame with sound in it
  // usually differs within the first few bytes.
  const std::uint64_t word = 0x0101010101010101ull * pattern;
  if (Load64(start) != word || Load64(start + length - 8) != word) return false;
  for (std::uint32_t i = 8; i + 8 < length; i += 8) {
    if (Load64(start + i) != word) return false;
  }
  return true;
}

bool IsInfoFrame(const std::uint8_t* frame, std::uint32_t size, std::uint32_t header_length,
                 bool crc_word) {
  // Xing and LAME write "Xing" (variable rate) or "Info" (constant rate) right
  // after the side information, at the same place whether or not the frame
  // carries a CRC word; Fraunhofer's "VBRI" sits 32 bytes after the header.
  constexpr std::uint32_t kVbriOffset = 36;
  for (const char* tag : {"Xing", "Info"}) {
    if (HasTagAt(frame, size, header_length, tag)) return true;
    if (crc_word && HasTagAt(frame, size, header_length - 2, tag)) return true;
  }
  return HasTagAt(frame, size, kVbriOffset, "VBRI");
}

StreamParameters ParametersOf(std::uint32_t w) {
  StreamParameters stream;
  stream.ReferenceHeader = w;
  stream.VersionIndex = static_cast<std::uint8_t>(VersionIndexOf(w));
  stream.LayerIndex = static_cast<std::uint8_t>(LayerIndexOf(w));
  stream.ChannelMode = static_cast<std::uint8_t>(ChannelModeOf(w));
  stream.SampleRate = MpegTables::SampleRateTable[stream.VersionIndex][SampleRateIndexOf(w)];
  stream.CrcPresent = HasCrcWord(w);
  return stream;
}

bool IsUsableHeader(std::uint32_t w) {
  if (!HasSync(w)) return false;
  const StreamParameters stream = ParametersOf(w);
  return stream.VersionIndex != kVersionReserved && stream.LayerIndex != kLayerReserved &&
         HeaderBitrate(stream, w) != 0 && stream.SampleRate != 0;
}

bool FirstHeaderConfirmed(const std::uint8_t* block, std::uint64_t length, std::uint64_t p,
                          std::uint32_t w) {
  const StreamParameters own = ParametersOf(w);
  const std::uint32_t slot = MpegTables::SlotSizeTable[own.LayerIndex];
  const std::uint64_t end = p + FrameLength(own, w) + (HasPadding(w) ? slot : 0);
  if (NoRoomForHeader(end, length)) return true;
  const std::uint32_t next = ReadHeaderWord(block + end);
  return IsUsableHeader(next) && (next & kStreamKeyMask) == (w & kStreamKeyMask);
}

bool ResyncConfirmed(const std::uint8_t* block, std::uint64_t length, std::uint64_t end,
                     std::uint32_t key) {
  return NoRoomForHeader(end, length) || (ReadHeaderWord(block + end) & kStreamKeyMask) == key;
}

namespace {

// The audio's own header stands for the stream, not the information frame's:
// encoders write that with other mode and flag bits than their audio.
void AdoptReferenceHeader(StreamParameters& stream, std::uint32_t header) {
  stream.ReferenceHeader = header;
  stream.CrcPresent = HasCrcWord(header);
  stream.ChannelMode = static_cast<std::uint8_t>(ChannelModeOf(header));
}

// What every frame of the stream is measured with: it depends only on the
// stream and the bitrate index, so it is worked out once per scan.
struct StreamMeasures {
  std::array<std::uint32_t, 16> length_by_bitrate{};  // without the padding slot
  std::uint32_t padding_slot = 0;
  std::uint32_t side_info_bytes = 0;
  bool mpeg1 = false;

  static StreamMeasures Of(const StreamParameters& stream) {
    StreamMeasures measures;
    for (std::uint32_t index = 0; index < 16; ++index)
      measures.length_by_bitrate[index] = FrameLength(stream, index << 20);
    measures.padding_slot = MpegTables::SlotSizeTable[stream.LayerIndex];
    measures.side_info_bytes =
        MpegTables::SideInfoSizeTable[stream.VersionIndex][stream.ChannelMode];
    measures.mpeg1 = stream.VersionIndex == kMpeg1;
    return measures;
  }
};

// The first usable header (see IsUsableHeader) that the word after its frame
// confirms (see FirstHeaderConfirmed), within the search window. Fixes the
// stream from it; returns its offset.
std::uint64_t FindFirstHeader(const std::uint8_t* block, std::uint64_t length,
                              std::uint64_t search_end, StreamParameters& stream) {
  for (std::uint64_t at = 0; at < search_end; ++at) {
    if ((ReadLittleEndian16(block + at) & kSyncMask) != kSyncMask) continue;
    const std::uint32_t header = ReadHeaderWord(block + at);
    if (IsUsableHeader(header) && FirstHeaderConfirmed(block, length, at, header)) {
      stream = ParametersOf(header);
      return at;
    }
  }
  throw trimException(kNoMpegHeaderMessage);
}

// The walk from the first header to the end of the block. It keeps its
// counters in members of its own and writes the result once at the end:
// stores into the result may alias anything, and the compiler would reload
// every output per frame. The steps pass what they measured on as values
// rather than reading it back from the record they wrote.
class FrameWalk {
 public:
  FrameWalk(const std::uint8_t* block, std::uint32_t length, Progress& progress, ScanResult& result)
      : block_(block),
        length_(length),
        window_(length > 4 ? std::min<std::uint64_t>(length - 4, kSearchWindow) : 0),
        progress_(progress),
        result_(result),
        table_(result.Frames) {}

  void Run() {
    table_.FrameCount = 0;
    progress_.Reset(static_cast<std::uint32_t>(length_));
    position_ = FindFirstHeader(block_, length_, window_, result_.Stream);
    result_.FirstHeaderOffset = static_cast<std::uint32_t>(position_);
    key_ = result_.Stream.ReferenceHeader & kStreamKeyMask;
    measures_ = StreamMeasures::Of(result_.Stream);
    // As many frames as the first one's length fits into the rest of the block.
    table_.Reserve((length_ - position_) /
                       measures_.length_by_bitrate[BitrateIndexOf(result_.Stream.ReferenceHeader)] +
                   1);
    while (Step()) {
    }
    StoreOutputs();
    progress_.Update(static_cast<std::uint32_t>(length_));
  }

 private:
  // One step of the walk: from the current position to the next frame
  // entered, or past a false sync. False once the block is done.
  bool Step() {
    FrameRecord& record = table_[static_cast<std::size_t>(count_)];
    record.Offset = static_cast<std::uint32_t>(position_);
    if (position_ + 4 >= length_) return false;  // four bytes or fewer left
    const bool gap = (ReadHeaderWord(block_ + position_) & kStreamKeyMask) != key_;
    if (gap) ++missing_;
    if (!Resynchronise(gap)) {
      record.Offset = static_cast<std::uint32_t>(position_);
      incomplete_ = true;  // nothing but a partial header or junk up to the end
      return false;
    }
    record.Offset = static_cast<std::uint32_t>(position_);
    // Found, or the window ran out: whatever lies here is the candidate,
    // measured with the last computed length.
    const std::uint32_t header = ReadHeaderWord(block_ + position_);
    const std::uint32_t size = last_length_ + (HasPadding(header) ? measures_.padding_slot : 0);
    if (position_ + size > length_) {
      incomplete_ = true;
      return false;
    }
    record.Size = static_cast<std::uint16_t>(size);
    const std::uint8_t* frame = block_ + position_;
    const std::uint32_t crc_bytes = CheckCrc(header, frame, record);
    const std::uint32_t header_length = 4 + crc_bytes + measures_.side_info_bytes;
    record.HeaderLength = static_cast<std::uint16_t>(header_length);

    if (header_length >= size) {  // false sync: no room for a payload
      ++position_;
      return true;
    }
    if (count_ == 0 && IsInfoFrame(frame, size, header_length, crc_bytes != 0)) {
      xing_size_ = size;  // a leading information frame is passed over
      xing_offset_ = static_cast<std::uint32_t>(position_);
      position_ += size;
      return true;
    }
    if (count_ == 0 && xing_size_ != 0) AdoptReferenceHeader(result_.Stream, header);
    Enter(record, header, frame, size, header_length);
    return true;
  }

  // Moves to the first key match with a usable length, looking at every
  // position where a whole header fits, at most the search window ahead;
  // after a gap, only to one that the word after its frame confirms (see
  // ResyncConfirmed). False when none is left before the end of the block.
  bool Resynchronise(bool after_gap) {
    const std::uint64_t last_header_start = length_ - 3;
    const std::uint64_t bound = std::min(position_ + window_, last_header_start);
    for (; position_ < bound; ++position_) {
      const std::uint32_t word = ReadHeaderWord(block_ + position_);
      if ((word & kStreamKeyMask) != key_) continue;
      last_length_ = measures_.length_by_bitrate[BitrateIndexOf(word)];
      if (last_length_ == 0) continue;
      const std::uint64_t end =
          position_ + last_length_ + (HasPadding(word) ? measures_.padding_slot : 0);
      if (!after_gap || ResyncConfirmed(block_, length_, end, key_)) return true;
    }
    return position_ < last_header_start;
  }

  // Checks the CRC word of a protected frame; returns the bytes it takes (0
  // or 2). A CRC whose protected bytes would run past the block is not
  // tested: such a candidate is a false sync that the length test rejects.
  std::uint32_t CheckCrc(std::uint32_t header, const std::uint8_t* frame, FrameRecord& record) {
    if (!HasCrcWord(header)) return 0;
    const auto crc =
        ComputeFrameCrc(result_.Stream, frame, static_cast<std::uint32_t>(length_ - position_));
    if (!crc) {
      record.Crc = 0;
      return 2;
    }
    const std::uint16_t stored = ReadLittleEndian16(frame + 4);
    stored_or_ |= stored;
    record.Crc = static_cast<std::uint16_t>((*crc >> 8) | (*crc << 8));
    if (stored != record.Crc) ++bad_crcs_;
    return 2;
  }

  // Enters the measured frame and moves past it.
  void Enter(FrameRecord& record, std::uint32_t header, const std::uint8_t* frame,
             std::uint32_t size, std::uint32_t header_length) {
    const std::uint32_t payload_bytes = size - header_length;
    record.Silent = IsUniformRegion(frame + header_length, payload_bytes, 0x00) ||
                    IsUniformRegion(frame + header_length, payload_bytes, 0xFF);
    const std::uint8_t* side_info = frame + header_length - measures_.side_info_bytes;
    record.MainDataBegin = measures_.mpeg1
                               ? static_cast<std::uint16_t>(side_info[0] * 2 + (side_info[1] >> 7))
                               : side_info[0];
    consistency_ &= ~(header ^ result_.Stream.ReferenceHeader);

    position_ += size;
    // The walk hops from header to header, each one found only when the
    // previous frame is measured, and a file just read lies in memory, not in
    // the processor's caches. Asking now for the lines a frame eight frames
    // ahead will need (its header, its first payload bytes, and the last
    // bytes of the frame before it, which the silence check reads) keeps the
    // memory busy while this frame is checked. The distance is a guess from
    // this frame's size; a wrong guess costs nothing but the request.
    const std::uint64_t ahead = position_ + kFramesAhead * std::uint64_t{size};
    if (ahead < length_) {
      __builtin_prefetch(block_ + ahead - 8);
      __builtin_prefetch(block_ + ahead);
      __builtin_prefetch(block_ + ahead + 40);
    }
    ++count_;
    if (count_ > table_.MaxFrames() || !table_.ReserveWorkingRecord(count_)) {
      StoreOutputs();
      throw trimException(kFileTooBigMessage);
    }
    if (static_cast<std::uint32_t>(count_) % kProgressInterval == kProgressInterval - 1) {
      progress_.Update(static_cast<std::uint32_t>(position_));
      progress_.LetEventsThrough();
    }
  }

  void StoreOutputs() {
    table_.FrameCount = count_;
    result_.MissingHeaders = missing_;
    result_.BadCrcs = bad_crcs_;
    result_.StoredCrcOr = stored_or_;
    result_.ConsistencyMask = consistency_;
    result_.XingFrameSize = xing_size_;
    result_.XingFrameOffset = xing_offset_;
    result_.LastFrameIncomplete = incomplete_;
  }

  // Positions are 64-bit so that a position plus a length cannot wrap near
  // 4 GiB.
  const std::uint8_t* const block_;
  const std::uint64_t length_;
  const std::uint64_t window_;  // how far the searches look ahead
  Progress& progress_;
  ScanResult& result_;
  FrameTable& table_;
  StreamMeasures measures_;
  std::uint32_t key_ = 0;          // the stream key of the reference header
  std::uint64_t position_ = 0;     // where the walk stands
  std::uint32_t last_length_ = 0;  // length computed at the last key match
  std::int32_t count_ = 0;
  std::int32_t missing_ = 0;
  std::int32_t bad_crcs_ = 0;
  std::uint16_t stored_or_ = 0;
  std::uint32_t consistency_ = 0xFFFFFFFF;
  std::uint32_t xing_size_ = 0;
  std::uint32_t xing_offset_ = 0;
  bool incomplete_ = false;
};

}  // namespace

void ScanFrames(const std::uint8_t* block, std::uint32_t length, Progress& progress,
                ScanResult& result) {
  FrameWalk(block, length, progress, result).Run();
}

}  // namespace vestrak
