#pragma once

// The analysis of one file: what the scanner found in the accepted block,
// plus what the driver learnt about the file around it.

#include <array>
#include <cstdint>

#include "analysis/frame_scanner.h"

namespace vestrak {

// A copy of the last 128 bytes of the file, laid out as ID3v1:
// "TAG", title 30, artist 30, album 30, year 4, comment 30, genre 1.
struct Id3v1Tag {
  std::array<std::uint8_t, 128> Bytes{};
};

// What the file looked like when it was analysed, so that a writer can
// refuse a source that changed in between.
struct FileStamp {
  std::uint64_t Length = 0;
  std::int64_t ModifiedSeconds = 0;
  std::int64_t ModifiedNanoseconds = 0;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct AnalysisReport : ScanResult {
  explicit AnalysisReport(FrameTable table = FrameTable::Fixed()) : ScanResult(std::move(table)) {}

  std::uint32_t FileSize = 0;       // the whole file, tags included
  bool RiffHeader = false;          // the file starts with a RIFF header
  bool Id3Present = false;          // the last 128 bytes are an ID3v1 tag
  Id3v1Tag Id3Tag;                  // copy of the last 128 bytes
  std::uint32_t Id3v2Size = 0;      // bytes of ID3v2 tags at the start of the file
  bool FirstFramesInvalid = false;  // the accepted scan was not the first attempt
  std::int32_t DurationSeconds = 0;  // playing time of all frames, truncated
  FileStamp Source;                 // the file as it was analysed
};

}  // namespace vestrak
