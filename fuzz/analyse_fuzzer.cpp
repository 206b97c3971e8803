// Any block of bytes, through the frame scanner alone and through the whole
// analysis with both kinds of frame table. Nothing may read outside the
// block, throw anything but trimException, or break the table's rules; and
// the window's table and the command line's must agree wherever both hold
// the stream.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/base/error.h"
#include "core/edit/save_plan.h"
#include "core/edit/silence.h"
#include "core/scan/analyse_file.h"
#include "fuzz_checks.h"
#include "text/display_text.h"

using namespace vestrak;

namespace {

// Tables are large; a fresh pair per input would cost more than the scan.
AnalysisReport& WindowReport() {
  static AnalysisReport report(FrameTable::Fixed());
  return report;
}
AnalysisReport& CommandLineReport() {
  static AnalysisReport report(FrameTable::Growing());
  return report;
}

bool Analyse(const std::uint8_t* data, std::uint32_t size, AnalysisReport& report,
             std::string& message) {
  fuzz::CheckedProgress progress;
  try {
    AnalyseData(data, size, progress, report);
  } catch (const trimException& e) {
    message = e.what();
    return false;
  }
  fuzz::CheckReport(report, size);
  return true;
}

bool SameFrames(const AnalysisReport& a, const AnalysisReport& b) {
  if (a.Frames.FrameCount != b.Frames.FrameCount) return false;
  for (std::int32_t i = 0; i < a.Frames.FrameCount; ++i) {
    const FrameRecord& x = a.Frames[i];
    const FrameRecord& y = b.Frames[i];
    if (x.Offset != y.Offset || x.Size != y.Size || x.Silent != y.Silent ||
        x.HeaderLength != y.HeaderLength || x.MainDataBegin != y.MainDataBegin) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) return 0;
  const auto length = static_cast<std::uint32_t>(size);

  // The scanner alone, on the whole block.
  {
    static ScanResult scan(FrameTable::Fixed());
    fuzz::CheckedProgress progress;
    try {
      ScanFrames(data, length, progress, scan);
      fuzz::CheckFrames(scan, 0, length);
    } catch (const trimException& e) {
      VESTRAK_FUZZ_CHECK(std::strcmp(e.what(), kNoMpegHeaderMessage) == 0 ||
                         std::strcmp(e.what(), kFileTooBigMessage) == 0);
    }
  }

  std::string window_message, command_line_message;
  AnalysisReport& window = WindowReport();
  AnalysisReport& command_line = CommandLineReport();
  const bool window_ok = Analyse(data, length, window, window_message);
  const bool command_line_ok = Analyse(data, length, command_line, command_line_message);

  // Only the table's limit may tell the two apart.
  if (window_ok) {
    VESTRAK_FUZZ_CHECK(command_line_ok);
    VESTRAK_FUZZ_CHECK(SameFrames(window, command_line));
    VESTRAK_FUZZ_CHECK(window.MissingHeaders == command_line.MissingHeaders);
    VESTRAK_FUZZ_CHECK(window.ConsistencyMask == command_line.ConsistencyMask);
  } else if (window_message != kFileTooBigMessage) {
    VESTRAK_FUZZ_CHECK(!command_line_ok);
    VESTRAK_FUZZ_CHECK(window_message == command_line_message);
  }
  if (!command_line_ok) {
    VESTRAK_FUZZ_CHECK(command_line_message == kNoMpegHeaderMessage ||
                       command_line_message == kNotMpegFileMessage);
    return 0;
  }

  // What the front ends derive from an accepted report.
  const AnalysisReport& report = command_line;
  (void)StreamTypeText(report);
  (void)InconsistentFieldTexts(report);
  (void)FirstFrameMissing(report);
  const std::int64_t count = report.Frames.FrameCount;
  const SilenceProposal silence = ProposeSilenceTrim(report);
  VESTRAK_FUZZ_CHECK(silence.Begin >= 0 && silence.End >= 0);
  VESTRAK_FUZZ_CHECK(silence.Begin + std::int64_t{silence.End} <= count);
  std::uint64_t audio = 0;
  for (const FrameRecord& r : report.Frames) audio += r.Size;
  VESTRAK_FUZZ_CHECK(AudioBytes(report) == audio);
  const std::uint64_t tags =
      report.Id3v2Size + EndTagBytes(report.EndTags) + (report.Id3Present ? 128u : 0u);
  for (const EndTag& tag : report.EndTags) (void)EndTagTypeText(tag.Type);
  (void)ShownTagTexts(report);
  VESTRAK_FUZZ_CHECK(LeftOutBytesWorthAWarning(report) <= BytesOutsideStream(report));
  SaveOptions frames_alone;
  frames_alone.RebuildInfoFrame = false;
  VESTRAK_FUZZ_CHECK(PlanSave(report, {0, 0}, frames_alone).OutputSize == audio + tags);
  // By default an information frame may come in front: a new one, or the
  // source's own bytes; Layer III only.
  const SavePlan plan = PlanSave(report, {0, 0}, SaveOptions{});
  std::uint64_t info = 0;
  for (const PlanPiece& piece : plan.Pieces) {
    const bool leading_tag = piece.What == PlanPiece::Kind::kSourceBytes && piece.Offset == 0 &&
                             report.Id3v2Size > 0 && piece.Length == report.Id3v2Size;
    const bool end_tag =
        piece.What == PlanPiece::Kind::kSourceBytes &&
        std::any_of(report.EndTags.begin(), report.EndTags.end(), [&](const EndTag& tag) {
          return tag.Offset == piece.Offset && tag.Size == piece.Length;
        });
    if (piece.What == PlanPiece::Kind::kInfoFrame ||
        (piece.What == PlanPiece::Kind::kSourceBytes && !leading_tag && !end_tag)) {
      info += piece.Length;
    }
  }
  VESTRAK_FUZZ_CHECK(plan.OutputSize == audio + tags + info);
  VESTRAK_FUZZ_CHECK(info == 0 || report.Stream.LayerIndex == kLayer3);
  VESTRAK_FUZZ_CHECK(info <= 1440);  // the longest Layer III frame
  if (report.InfoFrame) {
    (void)InfoFrameText(*report.InfoFrame);
    (void)InfoFrameStaleText(report);
  }
  SaveOptions drop_tags;
  drop_tags.KeepTags = false;
  VESTRAK_FUZZ_CHECK(PlanSave(report, {count, 0}, drop_tags).OutputSize == 0);
  VESTRAK_FUZZ_CHECK(PlanSave(report, {1, count}, SaveOptions{}).KeptFrames == 0);
  return 0;
}
