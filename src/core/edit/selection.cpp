/*
 * Works out, from the frame table alone, how many frames a trim keeps and how many bytes its
 * output has.
 */
#include "core/edit/selection.h"

namespace vestrak {

std::int64_t KeptFrames(const AnalysisReport& report, std::int64_t begin, std::int64_t end) {
  const std::int64_t kept = std::int64_t{report.Frames.FrameCount} - begin - end;
  return kept > 0 ? kept : 0;
}

std::uint64_t ExpectedOutputSize(const AnalysisReport& report, std::int64_t begin, std::int64_t end,
                                 bool keep_tags) {
  std::uint64_t size = 0;
  const std::int64_t last = std::int64_t{report.Frames.FrameCount} - end;
  // A negative begin counts from frame 0; kept frames are those from begin up to FrameCount - end.
  for (std::int64_t i = begin < 0 ? 0 : begin; i < last; ++i) {
    size += report.Frames[static_cast<std::size_t>(i)].Size;
  }
  if (keep_tags) {
    size += report.Id3v2Size;
    // The ID3v1 tag adds its fixed 128 bytes.
    if (report.Id3Present) size += 128;
  }
  return size;
}

}  // namespace vestrak
