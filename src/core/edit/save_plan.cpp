#include "core/edit/save_plan.h"

#include <algorithm>

namespace vestrak {
namespace {

// CRC words are filled in only when the stream carries them and every one of
// them is zero: encoders that cannot compute them leave them so.
bool RepairsCrcWords(const AnalysisReport& report, const SaveOptions& options) {
  return options.FixMissingCrc && report.StoredCrcOr == 0 &&
         (report.Stream.CrcPresent || (report.ConsistencyMask & kProtectionMask) == 0);
}

std::uint64_t FrameBytes(const FrameTable& frames, std::int64_t first, std::int64_t count) {
  std::uint64_t size = 0;
  for (std::int64_t i = first; i < first + count; ++i) {
    size += frames[static_cast<std::size_t>(i)].Size;
  }
  return size;
}

}  // namespace

SavePlan PlanSave(const AnalysisReport& report, const Selection& selection,
                  const SaveOptions& options) {
  SavePlan plan;
  const std::int64_t frames = report.Frames.FrameCount;
  plan.CutsMoreThanTheStream = selection.Begin + selection.End > frames;
  plan.FirstFrame = std::min(selection.Begin, frames);
  plan.KeptFrames = std::max<std::int64_t>(0, frames - selection.Begin - selection.End);
  plan.FixCrcs = RepairsCrcWords(report, options);
  plan.PreserveDate = options.PreserveDate;

  const auto add = [&plan](PlanPiece::Kind what, std::uint64_t offset, std::uint64_t length,
                           std::uint64_t bytes) {
    plan.Pieces.push_back({what, offset, length});
    plan.OutputSize += bytes;
  };
  if (options.KeepTags && report.Id3v2Size > 0) {
    add(PlanPiece::Kind::kSourceBytes, 0, report.Id3v2Size, report.Id3v2Size);
  }
  if (plan.KeptFrames > 0) {
    add(PlanPiece::Kind::kFrames, static_cast<std::uint64_t>(plan.FirstFrame),
        static_cast<std::uint64_t>(plan.KeptFrames),
        FrameBytes(report.Frames, plan.FirstFrame, plan.KeptFrames));
  }
  if (options.KeepTags && report.Id3Present) {
    const std::uint64_t at = plan.OwnBytes.size();
    plan.OwnBytes.insert(plan.OwnBytes.end(), report.Id3Tag.Bytes.begin(),
                         report.Id3Tag.Bytes.end());
    add(PlanPiece::Kind::kOwnBytes, at, kId3v1Size, kId3v1Size);
  }
  return plan;
}

SaveSummary Summarise(const AnalysisReport& report, const SavePlan& plan) {
  SaveSummary summary;
  summary.FramesBefore = report.Frames.FrameCount;
  summary.FramesAfter = plan.KeptFrames;
  summary.CutBegin = plan.FirstFrame;
  summary.CutEnd = summary.FramesBefore - plan.FirstFrame - plan.KeptFrames;
  summary.BytesSaved =
      static_cast<std::int64_t>(report.FileSize) - static_cast<std::int64_t>(plan.OutputSize);
  return summary;
}

Selection PreviewSelection(const AnalysisReport& report, std::uint64_t start_ms,
                           std::uint64_t length_ms) {
  const auto frames = static_cast<std::uint64_t>(report.Frames.FrameCount);
  const std::uint64_t length = std::min(MillisecondsToFrames(report.Stream, length_ms), frames);
  const std::uint64_t begin =
      std::min(MillisecondsToFrames(report.Stream, start_ms), frames - length);
  return {static_cast<std::int64_t>(begin), static_cast<std::int64_t>(frames - begin - length)};
}

bool PlanKeepsSourceAsItIs(const AnalysisReport& report, const SavePlan& plan) {
  // The pieces are parts of the source in their order: as many bytes as the
  // source has can only be all of it.
  return plan.OutputSize == report.FileSize && !plan.FixCrcs;
}

}  // namespace vestrak
