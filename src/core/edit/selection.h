#pragma once

// Arithmetic of a trim selection: the frames cut at each end of the stream.

#include <cstdint>

#include "core/scan/analysis_report.h"

namespace vestrak {

// Frames kept when `begin` frames are cut at the start and `end` at the end;
// never negative.
std::int64_t KeptFrames(const AnalysisReport& report, std::int64_t begin, std::int64_t end);

// Bytes the saved file will have: every kept frame, plus the tags when they
// are kept (the leading ID3v2 tags and the trailing ID3v1 tag).
std::uint64_t ExpectedOutputSize(const AnalysisReport& report, std::int64_t begin, std::int64_t end,
                                 bool keep_tags);

}  // namespace vestrak
