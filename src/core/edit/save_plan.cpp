/*
 * Turns an analysis report, the frames cut at each end and the save options into a SavePlan: an
 * ordered list of pieces (leading ID3v2 tag, information frame, kept frames, trailing tags, ID3v1
 * tag), with the output size summed as each piece is added. ChooseInfoFrame decides the
 * information frame from facts taken off the report and the plan. A rebuilt frame gets only its
 * layout and recipe here. BuildInfoFrameOfPlan makes its bytes later, walking the kept frames in
 * the mapped source once for their CRC, byte count and seek-table offsets.
 */
#include "core/edit/save_plan.h"

#include <algorithm>
#include <array>

#include "core/mpeg/crc16_arc.h"
#include "core/scan/analyse_file.h"

namespace vestrak {
namespace {

// CRC words are filled in only when the stream carries them and every one of
// them is zero: encoders that cannot compute them leave them so.
bool RepairsCrcWords(const AnalysisReport& report, const SaveOptions& options) {
  return options.FixMissingCrc && report.StoredCrcOr == 0 &&
         (report.Stream.CrcPresent || (report.ConsistencyMask & kProtectionMask) == 0);
}

// Sums the sizes of table records [first, first + count); callers pass a range inside the table.
std::uint64_t FrameBytes(const FrameTable& frames, std::int64_t first, std::int64_t count) {
  std::uint64_t size = 0;
  for (std::int64_t i = first; i < first + count; ++i) {
    size += frames[static_cast<std::size_t>(i)].Size;
  }
  return size;
}

// Length counts frames for a kFrames piece but bytes for the others, so the output size grows by
// `bytes`, which the caller works out.
void AddPiece(SavePlan& plan, PlanPiece::Kind what, std::uint64_t offset, std::uint64_t length,
              std::uint64_t bytes) {
  plan.Pieces.push_back({what, offset, length});
  plan.OutputSize += bytes;
}

// More than one bitrate among the kept frames: their sizes differ by more
// than the padding slot.
bool KeptFramesVaryInRate(const AnalysisReport& report, const SavePlan& plan) {
  // Only reached with at least one kept frame, since ChooseInfoFrame returns kNone otherwise, so
  // the minmax range is never empty.
  const FrameRecord* kept = &report.Frames[static_cast<std::size_t>(plan.FirstFrame)];
  const auto [low, high] = std::minmax_element(
      kept, kept + plan.KeptFrames,
      [](const FrameRecord& a, const FrameRecord& b) { return a.Size < b.Size; });
  // Sizes 417 and 418 differ by 1 and count as one rate; 417 and 522 differ by 105 and count as
  // varying.
  return high->Size - low->Size > 1;
}

// The stream's header with the bitrate of the first kept frame, found from
// its size: the bitrates of one stream give sizes more than a padding slot
// apart.
std::uint32_t FirstKeptHeader(const AnalysisReport& report, const SavePlan& plan) {
  const StreamParameters& stream = report.Stream;
  const std::uint32_t size = report.Frames[static_cast<std::size_t>(plan.FirstFrame)].Size;
  const std::uint32_t slot = MpegTables::SlotSizeTable[stream.LayerIndex];
  // Tries each bitrate index from 1 to 14 in the header's bitrate field; when none gives the
  // frame's size with or without the slot, the reference header is returned as it is.
  for (std::uint32_t index = 1; index < 15; ++index) {
    const std::uint32_t length = FrameLength(stream, index << 20);
    if (size == length || size == length + slot) {
      return (stream.ReferenceHeader & ~kBitrateMask) | (index << 20);
    }
  }
  return stream.ReferenceHeader;
}

InfoFrameFacts FactsOf(const AnalysisReport& report, const Selection& selection,
                       const SaveOptions& options, const SavePlan& plan) {
  InfoFrameFacts facts;
  facts.Wanted = options.RebuildInfoFrame;
  facts.Layer3 = report.Stream.LayerIndex == kLayer3;
  facts.KeepsFrames = plan.KeptFrames > 0;
  facts.VariableRate = IsVbr(report);
  facts.SourceHasOne = report.InfoFrame.has_value();
  facts.SourceIsStale = report.InfoFrameStale;
  // Any cut or any filled-in CRC word means the source's frame no longer describes the output.
  facts.Unchanged = selection.Begin == 0 && selection.End == 0 && !plan.FixCrcs;
  return facts;
}

// The information frame's piece, after the leading tag and before the frames.
void PlanInfoFrame(const AnalysisReport& report, const Selection& selection,
                   const SaveOptions& options, SavePlan& plan) {
  switch (ChooseInfoFrame(FactsOf(report, selection, options, plan))) {
    case InfoFrameChoice::kNone:
      return;
    case InfoFrameChoice::kKeepSource:
      AddPiece(plan, PlanPiece::Kind::kSourceBytes, report.XingFrameOffset, report.XingFrameSize,
               report.XingFrameSize);
      return;
    case InfoFrameChoice::kRebuild:
      break;
  }
  // A rebuild can happen with no source frame (a variable-rate stream), so quality falls back to 0
  // and the LAME part is left out.
  const SourceInfoFrame* source = report.InfoFrame ? &*report.InfoFrame : nullptr;
  const bool lame = source && source->Lame;
  const auto layout =
      LayOutInfoFrame(FirstKeptHeader(report, plan), KeptFramesVaryInRate(report, plan), lame);
  // When no layout fits, the plan gets neither a kInfoFrame piece nor a recipe, and the output has
  // no information frame.
  if (!layout) return;
  InfoFramePlan info;
  info.Layout = *layout;
  info.Quality = source ? source->Quality.value_or(0) : 0;
  if (lame) info.Lame = source->Lame;
  info.HeadCut = static_cast<std::uint64_t>(selection.Begin);
  info.TailCut = static_cast<std::uint64_t>(selection.End);
  plan.InfoFrame = info;
  AddPiece(plan, PlanPiece::Kind::kInfoFrame, 0, layout->Size, layout->Size);
}

bool HasCrcWordAt(const std::uint8_t* frame) {
  // In the MPEG header a clear protection bit (bit 0 of the second byte) means a 16-bit CRC word
  // follows the four header bytes.
  return (frame[1] & 1) == 0;
}

}  // namespace

InfoFrameChoice ChooseInfoFrame(const InfoFrameFacts& facts) {
  if (!facts.Wanted || !facts.Layer3 || !facts.KeepsFrames) return InfoFrameChoice::kNone;
  // Keeping the source's frame also needs the option, Layer III and kept frames, all checked
  // above.
  if (facts.SourceHasOne && facts.Unchanged && !facts.SourceIsStale) {
    return InfoFrameChoice::kKeepSource;
  }
  if (facts.VariableRate || facts.SourceHasOne) return InfoFrameChoice::kRebuild;
  return InfoFrameChoice::kNone;
}

SavePlan PlanSave(const AnalysisReport& report, const Selection& selection,
                  const SaveOptions& options) {
  SavePlan plan;
  const std::int64_t frames = report.Frames.FrameCount;
  // With 100 frames, Begin 70 and End 40 this is true, FirstFrame becomes 70 and KeptFrames
  // becomes max(0, -10) = 0.
  plan.CutsMoreThanTheStream = selection.Begin + selection.End > frames;
  plan.FirstFrame = std::min(selection.Begin, frames);
  plan.KeptFrames = std::max<std::int64_t>(0, frames - selection.Begin - selection.End);
  plan.FixCrcs = RepairsCrcWords(report, options);
  plan.PreserveDate = options.PreserveDate;

  const auto add = [&plan](PlanPiece::Kind what, std::uint64_t offset, std::uint64_t length,
                           std::uint64_t bytes) { AddPiece(plan, what, offset, length, bytes); };
  if (options.KeepTags && report.Id3v2Size > 0) {
    add(PlanPiece::Kind::kSourceBytes, 0, report.Id3v2Size, report.Id3v2Size);
  }
  // A plan that cuts more than the stream is refused anyway, so no information frame is worked out
  // for it.
  if (!plan.CutsMoreThanTheStream) PlanInfoFrame(report, selection, options, plan);
  if (plan.KeptFrames > 0) {
    add(PlanPiece::Kind::kFrames, static_cast<std::uint64_t>(plan.FirstFrame),
        static_cast<std::uint64_t>(plan.KeptFrames),
        FrameBytes(report.Frames, plan.FirstFrame, plan.KeptFrames));
  }
  // The tags after the audio, byte for byte and in their order.
  if (options.KeepTags) {
    for (const EndTag& tag : report.EndTags) {
      add(PlanPiece::Kind::kSourceBytes, tag.Offset, tag.Size, tag.Size);
    }
  }
  if (options.KeepTags && report.Id3Present) {
    // The tag's bytes are appended to the plan's own buffer, and the piece points at where they
    // start.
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
  // Taken from the clamped plan, not the selection: with the numbers above CutEnd is 100 - 70 - 0
  // = 30, not 40.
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
  return plan.OutputSize == report.FileSize && !plan.FixCrcs && !plan.InfoFrame;
}

namespace {

// What the information frame needs from the kept frames as the save writes
// them: their music CRC, their bytes, and the bytes in front of the frame
// each seek-table entry points at.
struct KeptFramesSummary {
  // Starts at the CRC-16/ARC initial value and takes every kept byte in output order.
  std::uint16_t MusicCrc = kCrc16ArcInitial;
  std::uint64_t Bytes = 0;
  std::array<std::uint32_t, kInfoTocSize> TocFrames{};
  std::array<std::uint64_t, kInfoTocSize> TocBytes{};
};

// One pass over the kept frames; the CRC takes runs of frames that lie
// together at once.
KeptFramesSummary SummariseKeptFrames(const AnalysisReport& report, const SavePlan& plan,
                                      const std::uint8_t* source) {
  KeptFramesSummary sum;
  const auto count = static_cast<std::uint32_t>(plan.KeptFrames);
  const FrameRecord* kept = &report.Frames[static_cast<std::size_t>(plan.FirstFrame)];
  for (std::uint32_t i = 0; i < kInfoTocSize; ++i) {
    // Entry i points at kept frame i * count / kInfoTocSize, computed in 64 bits so the product
    // cannot overflow; the entries never decrease and all stay below count.
    sum.TocFrames[i] = static_cast<std::uint32_t>(std::uint64_t{i} * count / kInfoTocSize);
  }
  const std::uint8_t* run = nullptr;
  std::size_t run_length = 0;
  std::uint32_t entry = 0;
  for (std::uint32_t n = 0; n < count; ++n) {
    while (entry < kInfoTocSize && sum.TocFrames[entry] == n) sum.TocBytes[entry++] = sum.Bytes;
    const FrameRecord& r = kept[n];
    const std::uint8_t* frame = source + r.Offset;
    // A frame whose CRC word is filled in is hashed as it will be written: the pending run first,
    // to keep the byte order, then its header, the record's two CRC bytes and the rest of the
    // frame.
    if (plan.FixCrcs && HasCrcWordAt(frame)) {
      sum.MusicCrc = Crc16ArcUpdate(sum.MusicCrc, run, run_length);
      run_length = 0;
      sum.MusicCrc = Crc16ArcUpdate(sum.MusicCrc, frame, 4);
      sum.MusicCrc =
          Crc16ArcUpdate(sum.MusicCrc, reinterpret_cast<const std::uint8_t*>(&r.Crc), 2);
      sum.MusicCrc = Crc16ArcUpdate(sum.MusicCrc, frame + 6, r.Size - 6u);
    } else if (run_length > 0 && run + run_length == frame) {
      run_length += r.Size;
    } else {
      sum.MusicCrc = Crc16ArcUpdate(sum.MusicCrc, run, run_length);
      run = frame;
      run_length = r.Size;
    }
    sum.Bytes += r.Size;
  }
  // The last run is still pending when the loop ends.
  sum.MusicCrc = Crc16ArcUpdate(sum.MusicCrc, run, run_length);
  return sum;
}

}  // namespace

std::vector<std::uint8_t> BuildInfoFrameOfPlan(const AnalysisReport& report, const SavePlan& plan,
                                               const std::uint8_t* source) {
  const InfoFramePlan& recipe = *plan.InfoFrame;
  const KeptFramesSummary sum = SummariseKeptFrames(report, plan, source);
  InfoFrameContents contents;
  contents.Frames = static_cast<std::uint32_t>(plan.KeptFrames);
  contents.AudioBytes = sum.Bytes;
  // The callback gives the bytes before frame n by taking the first seek entry whose frame is not
  // below n; for an n that is one of TocFrames this is exactly the count taken before that frame.
  contents.Toc = MakeInfoToc(contents.Frames, recipe.Layout.Size, sum.Bytes, [&](std::uint32_t n) {
    const auto at = std::lower_bound(sum.TocFrames.begin(), sum.TocFrames.end(), n);
    return sum.TocBytes[static_cast<std::size_t>(at - sum.TocFrames.begin())];
  });
  contents.Quality = recipe.Quality;
  contents.Lame = recipe.Lame;
  contents.HeadCut = recipe.HeadCut;
  contents.TailCut = recipe.TailCut;
  contents.MusicCrc = sum.MusicCrc;
  return BuildInfoFrame(recipe.Layout, contents);
}

}  // namespace vestrak
