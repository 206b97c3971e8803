#include "core/scan/frame_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/mpeg/frame_crc.h"
#include "core/base/error.h"

namespace vestrak {
namespace {

constexpr std::uint32_t kProgressInterval = 128;
constexpr std::uint64_t kPrefetchDistance = 2048;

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

void ScanFrames(const std::uint8_t* block, std::uint32_t length, Progress& progress,
                ScanResult& result) {
  FrameTable& table = result.Frames;
  StreamParameters& stream = result.Stream;
  table.FrameCount = 0;

  // Positions are 64-bit so that q + W and q + s cannot wrap near 4 GiB.
  const std::uint64_t L = length;
  const std::uint64_t W = L > 4 ? std::min<std::uint64_t>(L - 4, kSearchWindow) : 0;
  progress.Reset(length);

  // The first valid header: sync, a known version and layer, a usable
  // bitrate and a known sample rate.
  std::uint64_t p = 0;
  std::uint32_t H = 0;
  for (;; ++p) {
    if (p >= W) throw trimException(kNoMpegHeaderMessage);
    if ((ReadLittleEndian16(block + p) & kSyncMask) != kSyncMask) continue;
    H = ReadHeaderWord(block + p);
    stream.VersionIndex = static_cast<std::uint8_t>(VersionIndexOf(H));
    stream.LayerIndex = static_cast<std::uint8_t>(LayerIndexOf(H));
    stream.SampleRate = MpegTables::SampleRateTable[stream.VersionIndex][SampleRateIndexOf(H)];
    if (stream.VersionIndex != kVersionReserved && stream.LayerIndex != kLayerReserved &&
        HeaderBitrate(stream, H) != 0 && stream.SampleRate != 0) {
      break;
    }
  }
  stream.ReferenceHeader = H;
  stream.CrcPresent = HasCrcWord(H);
  stream.ChannelMode = static_cast<std::uint8_t>(ChannelModeOf(H));
  result.FirstHeaderOffset = static_cast<std::uint32_t>(p);
  const std::uint32_t key = H & kStreamKeyMask;

  // Everything the walk measures depends only on the stream and the
  // bitrate index, so it is worked out once.
  std::array<std::uint32_t, 16> lengths{};
  for (std::uint32_t index = 0; index < 16; ++index)
    lengths[index] = FrameLength(stream, index << 20);
  const std::uint32_t slot = MpegTables::SlotSizeTable[stream.LayerIndex];
  const std::uint32_t side_info =
      MpegTables::SideInfoSizeTable[stream.VersionIndex][stream.ChannelMode];
  const bool mpeg1 = stream.VersionIndex == kMpeg1;
  // As many frames as the first one's length fits into the rest of the block.
  table.Reserve((L - p) / lengths[BitrateIndexOf(H)] + 1);

  // The walk keeps its counters in locals: stores into the records may alias
  // anything, and the compiler would otherwise reload every output per frame.
  std::int32_t count = 0;
  std::int32_t missing = 0;
  std::int32_t bad_crcs = 0;
  std::uint16_t stored_or = 0;
  std::uint32_t mask = 0xFFFFFFFF;
  std::uint32_t xing_size = 0;
  bool incomplete = false;
  const auto store_outputs = [&] {
    table.FrameCount = count;
    result.MissingHeaders = missing;
    result.BadCrcs = bad_crcs;
    result.StoredCrcOr = stored_or;
    result.ConsistencyMask = mask;
    result.XingFrameSize = xing_size;
    result.LastFrameIncomplete = incomplete;
  };

  std::uint64_t q = p;
  std::uint32_t e = 0;  // length computed at the last key match
  for (;;) {
    FrameRecord& record = table[static_cast<std::size_t>(count)];
    record.Offset = static_cast<std::uint32_t>(q);
    if (q + 4 >= L) break;  // four bytes or fewer left
    if ((ReadHeaderWord(block + q) & kStreamKeyMask) != key) ++missing;

    // Resynchronise: the first key match with a usable length, looking at
    // every position where a whole header fits, at most W bytes ahead.
    const std::uint64_t end_bound = L - 3;
    const std::uint64_t bound = std::min(q + W, end_bound);
    bool found = false;
    for (; q < bound; ++q) {
      const std::uint32_t w = ReadHeaderWord(block + q);
      if ((w & kStreamKeyMask) == key) {
        e = lengths[BitrateIndexOf(w)];
        if (e != 0) {
          found = true;
          break;
        }
      }
    }
    record.Offset = static_cast<std::uint32_t>(q);
    if (!found && q >= end_bound) {
      // Nothing but a partial header or junk up to the end of the block.
      incomplete = true;
      break;
    }
    // Found, or the window ran out: whatever lies here is the candidate,
    // measured with the last computed length.
    const std::uint32_t w = ReadHeaderWord(block + q);
    const std::uint32_t s = e + (HasPadding(w) ? slot : 0);
    if (q + s > L) {
      incomplete = true;
      break;
    }
    record.Size = static_cast<std::uint16_t>(s);
    const std::uint8_t* frame = block + q;

    // A CRC whose protected bytes would run past the block is not tested:
    // such a candidate is a false sync that the length test below rejects.
    std::uint32_t c = 0;
    if (HasCrcWord(w)) {
      c = 2;
      if (const auto crc = ComputeFrameCrc(stream, frame, static_cast<std::uint32_t>(L - q))) {
        const std::uint16_t stored = ReadLittleEndian16(frame + 4);
        stored_or |= stored;
        record.Crc = static_cast<std::uint16_t>((*crc >> 8) | (*crc << 8));
        if (stored != record.Crc) ++bad_crcs;
      } else {
        record.Crc = 0;
      }
    }
    const std::uint32_t h = 4 + c + side_info;
    record.HeaderLength = static_cast<std::uint16_t>(h);

    if (h >= s) {  // false sync: no room for a payload
      ++q;
      continue;
    }
    if (count == 0 && IsInfoFrame(frame, s, h, c != 0)) {
      xing_size = s;
      q += s;
      continue;
    }

    record.Silent =
        IsUniformRegion(frame + h, s - h, 0x00) || IsUniformRegion(frame + h, s - h, 0xFF);
    const std::uint8_t* m = frame + 4 + c;
    record.MainDataBegin = mpeg1 ? static_cast<std::uint16_t>(m[0] * 2 + (m[1] >> 7)) : m[0];
    mask &= ~(w ^ stream.ReferenceHeader);

    q += s;
    // The walk hops from header to header, each one found only when the
    // previous frame is measured: asking for the bytes a few frames ahead
    // keeps the memory busy while this frame is checked.
    if (q + kPrefetchDistance < L) __builtin_prefetch(block + q + kPrefetchDistance);
    ++count;
    if (count > table.MaxFrames() || !table.ReserveWorkingRecord(count)) {
      store_outputs();
      throw trimException(kFileTooBigMessage);
    }
    if (static_cast<std::uint32_t>(count) % kProgressInterval == kProgressInterval - 1) {
      progress.Update(static_cast<std::uint32_t>(q));
      progress.LetEventsThrough();
    }
  }
  store_outputs();
  progress.Update(length);
}

}  // namespace vestrak
