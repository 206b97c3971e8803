#include "core/scan/analyse_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/base/limits.h"
#include "core/base/messages.h"
#include "core/base/error.h"

namespace vestrak {
namespace {

constexpr std::uint32_t kRiffMinSize = 70;
// "RIFF" as a little-endian word.
constexpr std::uint32_t kRiffWord = 0x46464952;
// Where MP3-in-WAV writers put the data chunk, and so the stream, when the
// chunks cannot be walked to it.
constexpr std::uint32_t kRiffStreamOffsets[] = {70, 72};
// "RIFF", the size of the rest, "WAVE"; then chunks of an id, a 32-bit
// little-endian payload size, the payload and a pad byte when that is odd.
constexpr std::uint32_t kRiffFormOffset = 8;
constexpr std::uint32_t kRiffChunksOffset = 12;
constexpr std::uint32_t kRiffChunkHeaderSize = 8;

// ID3v2 (id3.org, ID3 tag version 2.2, 2.3 and 2.4, section 3.1):
//
//   "ID3"  major  revision  flags  size (4 bytes, 7 bits each: synchsafe)
//
// The size counts what follows the 10-byte header, not the header itself
// and not the 10-byte footer that 2.4 adds when flag bit 4 is set.
constexpr std::uint32_t kId3v2HeaderSize = 10;
constexpr std::uint32_t kId3v2FooterSize = 10;
constexpr std::uint8_t kId3v2FooterFlag = 0x10;

// One 64 KiB unit of block length asks for one more frame.
constexpr std::uint32_t kBytesPerRequiredFrame = 65536;
constexpr std::int32_t kMinFrames = 10;

struct FieldTest {
  std::uint32_t group;
  const char* text;
};
constexpr std::array<FieldTest, 8> kFieldTests = {{
    {kEmphasisMask, "Emphasis setting"},
    {kOriginalMask, "Original music"},
    {kCopyrightMask, "Copyright bit"},
    {kChannelModeMask, "Channel Mode"},
    {kPrivateMask, "Private bit"},
    {kProtectionMask, "CRC protection"},
    {kLayerMask, "MPEG layer"},
    {kSampleRateMask, "Sampling freq."},
}};

// Length of the ID3v2 tag at `tag`, of which `available` bytes exist; 0 when
// there is no complete tag there.
std::uint32_t Id3v2TagLength(const std::uint8_t* tag, std::uint32_t available) {
  if (available < kId3v2HeaderSize || std::memcmp(tag, "ID3", 3) != 0) return 0;
  const std::uint8_t major = tag[3];
  const std::uint8_t revision = tag[4];
  if (major < 2 || major > 4 || revision == 0xFF) return 0;
  std::uint64_t length = 0;
  for (int i = 6; i < 10; ++i) {
    if (tag[i] & 0x80) return 0;  // not synchsafe
    length = (length << 7) | tag[i];
  }
  length += kId3v2HeaderSize;
  if (major == 4 && (tag[5] & kId3v2FooterFlag)) length += kId3v2FooterSize;
  return length <= available ? static_cast<std::uint32_t>(length) : 0;
}

// The ID3v2 tag whose contents the report shows: the first in front, else
// the last at the end.
std::optional<Id3v2Contents> ShownId3v2Contents(const std::uint8_t* data, std::uint32_t size,
                                                const AnalysisReport& report) {
  std::uint32_t offset = 0;
  std::uint32_t length = report.Id3v2Size > 0 ? Id3v2TagLength(data, size) : 0;
  if (length == 0) {
    for (const EndTag& tag : report.EndTags) {
      if (tag.Type != EndTagType::kId3v2) continue;
      offset = tag.Offset;
      length = tag.Size;
    }
  }
  if (length == 0) return std::nullopt;
  std::optional<Id3v2Contents> contents = ReadId3v2Contents(data + offset, length);
  if (contents) contents->Size = length;
  return contents;
}

bool Accepted(const ScanResult& scan, std::uint32_t length) {
  // 64-bit: a growing table may hold more frames than 8 x count fits in 32.
  const std::int64_t count = scan.Frames.FrameCount;
  return count > length / kBytesPerRequiredFrame && count > kMinFrames &&
         9 * std::int64_t{scan.MissingHeaders} < 8 * count;
}

}  // namespace

bool DetectRiffHeader(const std::uint8_t* data, std::uint32_t size, AnalysisReport& report) {
  std::uint32_t first_word = 0;
  if (size >= kRiffMinSize) first_word = ReadHeaderWord(data);
  report.RiffHeader = first_word == kRiffWord;
  report.RiffDataOffset = report.RiffHeader ? FindRiffDataOffset(data, size) : 0;
  return report.RiffHeader;
}

std::uint32_t FindRiffDataOffset(const std::uint8_t* data, std::uint32_t size) {
  if (size < kRiffChunksOffset || std::memcmp(data, "RIFF", 4) != 0 ||
      std::memcmp(data + kRiffFormOffset, "WAVE", 4) != 0) {
    return 0;
  }
  // 64-bit: a chunk size near 4 GiB must not wrap the position.
  std::uint64_t at = kRiffChunksOffset;
  while (at + kRiffChunkHeaderSize <= size) {
    const std::uint64_t payload = at + kRiffChunkHeaderSize;
    if (std::memcmp(data + at, "data", 4) == 0) return static_cast<std::uint32_t>(payload);
    const std::uint32_t length = ReadHeaderWord(data + at + 4);
    at = payload + length + (length & 1u);
  }
  return 0;
}

void CaptureId3v1Tag(const std::uint8_t* data, std::uint32_t& size, AnalysisReport& report) {
  report.Id3Present = false;
  if (size < kId3v1Size) return;
  std::memcpy(report.Id3Tag.Bytes.data(), data + size - kId3v1Size, kId3v1Size);
  // "TAG" inside another tag that ends the file, such as the "APETAGEX" of
  // an APEv2 footer 131 bytes from the end, begins no ID3v1 tag.
  const EndTag last = MatchEndTag(data, 0, size);
  if (last && last.Type != EndTagType::kId3v1) return;
  if (std::memcmp(report.Id3Tag.Bytes.data(), "TAG", 3) == 0) {
    report.Id3Present = true;
    size -= kId3v1Size;
  }
}

std::uint32_t MeasureId3v2Tags(const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t total = 0;
  while (const std::uint32_t length = Id3v2TagLength(data + total, size - total)) total += length;
  return total;
}

void AnalyseFile(const std::uint8_t* data, std::uint32_t size, Progress& progress,
                 AnalysisReport& report) {
  // Leading ID3v2 tags are set apart like the trailing ID3v1 tag: the scan
  // starts after them, and the offsets still count from the file's start.
  std::uint32_t skip = std::min(report.Id3v2Size, size);
  const std::uint8_t* block = data + skip;
  std::uint32_t length = size - skip;

  for (int attempt = 1;; ++attempt) {
    report.FirstFramesInvalid = attempt > 1;
    ScanFrames(block, length, progress, report);
    if (Accepted(report, length)) {
      if (skip > 0) {
        for (std::int32_t i = 0; i < report.Frames.FrameCount; ++i) report.Frames[i].Offset += skip;
        if (report.XingFrameSize > 0) report.XingFrameOffset += skip;
      }
      return;
    }
    // Start again 4 bytes into the first frame entered (or where the scan
    // stopped), passing over a stray sync pattern that led the walk astray.
    const std::uint64_t step = std::uint64_t{report.Frames[0].Offset} + 4;
    const std::uint64_t left = step < length ? length - step : 0;
    if (left < kMinRetryBytes || attempt == kMaxScanAttempts) {
      throw trimException(kNotMpegFileMessage);
    }
    block += step;
    length = static_cast<std::uint32_t>(left);
    skip += static_cast<std::uint32_t>(step);
  }
}

void ReadLeadingInfoFrame(const std::uint8_t* data, std::uint32_t size, AnalysisReport& report) {
  report.InfoFrame.reset();
  report.InfoFrameStale = false;
  const std::uint64_t end = std::uint64_t{report.XingFrameOffset} + report.XingFrameSize;
  if (report.XingFrameSize == 0 || end > size) return;
  report.InfoFrame = ReadInfoFrame(data + report.XingFrameOffset, report.XingFrameSize);
  if (report.InfoFrame) {
    report.InfoFrameStale =
        InfoFrameIsStale(*report.InfoFrame, static_cast<std::uint32_t>(report.Frames.FrameCount),
                         AudioBytes(report), report.XingFrameSize);
  }
}

void AnalyseData(const std::uint8_t* data, std::uint32_t size, Progress& progress,
                 AnalysisReport& report) {
  report.FileSize = size;
  report.Id3Tag = {};
  DetectRiffHeader(data, size, report);
  CaptureId3v1Tag(data, size, report);
  report.Id3v2Size = MeasureId3v2Tags(data, size);
  report.EndTags = FindEndTags(data, report.Id3v2Size, size);
  report.Id3v2 = ShownId3v2Contents(data, size, report);
  if (!report.EndTags.empty()) size = report.EndTags.front().Offset;
  AnalyseFile(data, size, progress, report);
  ReadLeadingInfoFrame(data, size, report);
  report.DurationSeconds = static_cast<std::int32_t>(
      FramesToSeconds(report.Stream, static_cast<std::uint32_t>(report.Frames.FrameCount)));
}

bool IsVbr(const ScanResult& report) {
  return (report.ConsistencyMask & kBitrateMask) != kBitrateMask;
}

bool FirstFrameMissing(const AnalysisReport& report) {
  if (!report.RiffHeader) return report.FirstHeaderOffset != 0;
  if (report.RiffDataOffset != 0) return report.FirstHeaderOffset != report.RiffDataOffset;
  return std::find(std::begin(kRiffStreamOffsets), std::end(kRiffStreamOffsets),
                   report.FirstHeaderOffset) == std::end(kRiffStreamOffsets);
}

bool HasId3Tag(const AnalysisReport& report) {
  if (report.Id3Present || report.Id3v2Size > 0) return true;
  return std::any_of(report.EndTags.begin(), report.EndTags.end(), [](const EndTag& tag) {
    return tag.Type == EndTagType::kId3v2 || tag.Type == EndTagType::kId3v1;
  });
}

CrcState CrcStateOf(const ScanResult& report) {
  if (report.BadCrcs > 0) return CrcState::kBad;
  return report.Stream.CrcPresent ? CrcState::kYes : CrcState::kNo;
}

std::vector<std::string> InconsistentFields(const ScanResult& report) {
  std::vector<std::string> texts;
  for (const FieldTest& test : kFieldTests) {
    if ((report.ConsistencyMask & test.group) != test.group) texts.emplace_back(test.text);
  }
  return texts;
}

std::uint64_t AudioBytes(const ScanResult& report) {
  std::uint64_t total = 0;
  for (const FrameRecord& frame : report.Frames) total += frame.Size;
  return total;
}

std::uint64_t BytesOutsideStream(const AnalysisReport& report) {
  std::uint64_t start = report.Id3v2Size;
  if (report.RiffHeader) start = std::max<std::uint64_t>(start, report.RiffDataOffset);
  const std::uint64_t end = !report.EndTags.empty() ? report.EndTags.front().Offset
                            : report.Id3Present     ? report.FileSize - kId3v1Size
                                                    : report.FileSize;
  const std::uint64_t held = AudioBytes(report) + report.XingFrameSize;
  return end > start + held ? end - start - held : 0;
}

std::uint64_t LeftOutBytesWorthAWarning(const AnalysisReport& report) {
  const StreamParameters& stream = report.Stream;
  if (stream.SampleRate == 0) return 0;
  const std::uint64_t frame = FrameLength(stream, stream.ReferenceHeader) +
                              MpegTables::SlotSizeTable[stream.LayerIndex];
  const std::uint64_t outside = BytesOutsideStream(report);
  return outside > frame ? outside : 0;
}

}  // namespace vestrak
