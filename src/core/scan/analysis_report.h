#pragma once

// The analysis of one file: what the scanner found in the accepted block,
// plus what the driver learnt about the file around it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/file_stamp.h"
#include "core/mpeg/id3v1_fields.h"
#include "core/mpeg/info_frame.h"
#include "core/mpeg/tag_contents.h"
#include "core/scan/end_tags.h"
#include "core/scan/frame_scanner.h"

namespace vestrak {

struct AnalysisReport : ScanResult {
  explicit AnalysisReport(FrameTable table = FrameTable::Fixed()) : ScanResult(std::move(table)) {}

  std::uint32_t FileSize = 0;       // the whole file, tags included
  bool RiffHeader = false;          // the file starts with a RIFF header
  std::uint32_t RiffDataOffset = 0;  // its data chunk's payload; 0 when not found
  bool Id3Present = false;          // the last 128 bytes are an ID3v1 tag
  Id3v1Tag Id3Tag;                  // copy of the last 128 bytes
  std::uint32_t Id3v2Size = 0;      // bytes of ID3v2 tags at the start of the file
  std::vector<EndTag> EndTags;      // tags after the audio, before the ID3v1 tag, in order
  std::optional<Id3v2Contents> Id3v2;  // the first ID3v2 tag in front, else the last at the end
  bool FirstFramesInvalid = false;  // the accepted scan was not the first attempt
  std::int32_t DurationSeconds = 0;  // playing time of all frames, truncated
  FileStamp Source;                 // the file as it was analysed
  // The leading information frame as read (XingFrameSize > 0 and its name
  // recognised), and whether its frame or byte count disagrees with the
  // frames the scan found.
  std::optional<SourceInfoFrame> InfoFrame;
  bool InfoFrameStale = false;
};

}  // namespace vestrak
