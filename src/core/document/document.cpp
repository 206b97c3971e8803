/*
 * Ties analysis, silence proposals, planning and the two writers together, and checks before each
 * step that the file on disk is still the one analysed. Open maps the path read-only and fills a
 * report shared by copies. Later calls map the path again and compare against the report's Source
 * stamp. A save first refuses an oversized cut, then maps the file and checks its stamp, its size
 * and the end of the last kept frame against the report before the writer gets the view.
 */
#include "core/document/document.h"

#include <sys/stat.h>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/edit/plan_writers.h"
#include "core/io/mapped_file.h"
#include "core/scan/analyse_file.h"

namespace vestrak {
namespace {

void Analyse(const std::string& path, Progress& progress, const SystemCalls& calls,
             AnalysisReport& report) {
  MappedFile file = MapFile(path, MapAccess::kReadOnly, calls);
  // Recorded before analysing, so that every later mapping can be compared with the file as it was
  // analysed.
  report.Source = file.stamp();
  try {
    AnalyseData(file.data(), file.size(), progress, report);
  } catch (const trimException&) {
    // Zeros read in place of lost pages explain any failure better than
    // what the analysis made of them.
    file.ThrowIfChangedWhileMapped();
    throw;
  }
  // Checked on success too: zeros read in place of lost pages need not make the analysis fail,
  // only mislead it.
  file.ThrowIfChangedWhileMapped();
}

// The table must still describe the file: writing the frames of another
// layout would corrupt it.
void CheckSourceUnchanged(const AnalysisReport& report, const SavePlan& plan,
                          const MappedFile& view) {
  // The leading tag, whose length the report holds, must also still fit inside the file.
  bool same = view.stamp() == report.Source && view.size() == report.FileSize &&
              report.Id3v2Size <= view.size();
  if (same && plan.KeptFrames > 0) {
    // With FirstFrame 10 and KeptFrames 5 this reads Frames[14], the last kept frame. Its end is
    // summed in 64 bits so that Offset plus Size cannot wrap.
    const FrameRecord& last =
        report.Frames[static_cast<std::size_t>(plan.FirstFrame + plan.KeptFrames - 1)];
    same = std::uint64_t{last.Offset} + last.Size <= view.size();
  }
  if (!same) throw trimException(kSourceChangedMessage);
}

void RefuseCutsMoreThanTheStream(const SavePlan& plan) {
  if (plan.CutsMoreThanTheStream) throw trimException(kSelectionTooLargeMessage);
}

}  // namespace

Document Document::Open(const std::string& path, FrameLimit limit, Progress& progress,
                        const SystemCalls& calls) {
  // A window limit gets a fixed table; kNone gets one that grows with the file.
  auto report = std::make_shared<AnalysisReport>(
      limit == FrameLimit::kWindow ? FrameTable::Fixed() : FrameTable::Growing());
  Analyse(path, progress, calls, *report);
  return Document(path, std::move(report));
}

SilenceProposal Document::ProposeSilence() const {
  return ProposeSilenceTrim(*report_);
}

DecodedSilenceProposal Document::ProposeDecodedSilence(const DecodedSilenceSettings& settings,
                                                       const SystemCalls& calls) const {
  MappedFile file = MapFile(path_, MapAccess::kReadOnly, calls);
  // The frame table must still describe the bytes it points into.
  if (!(file.stamp() == report_->Source)) throw trimException(kChangedSinceAnalysedMessage);
  const DecodedSilenceProposal proposal = vestrak::ProposeDecodedSilence(
      *report_, std::span<const std::uint8_t>(file.data(), file.size()), settings);
  // Zeros read in place of lost pages would have been judged silent.
  file.ThrowIfChangedWhileMapped();
  return proposal;
}

Document::SilenceCut Document::ProposeSilenceCut(
    const std::optional<DecodedSilenceSettings>& smart) const {
  if (smart) {
    const DecodedSilenceProposal proposal = ProposeDecodedSilence(*smart);
    // AllSilent is passed on so a front end can tell "nothing loud" from an empty cut.
    return {{proposal.Begin, proposal.End}, proposal.AllSilent};
  }
  const SilenceProposal proposal = ProposeSilence();
  // The digital proposal never reports the whole stream as silent.
  return {{proposal.Begin, proposal.End}, false};
}

SavePlan Document::Plan(const Selection& selection, const SaveOptions& options) const {
  return PlanSave(*report_, selection, options);
}

SaveOutcome Document::SaveInPlace(const SavePlan& plan, Progress& progress,
                                  const SystemCalls& calls) const {
  // Returns before any mapping, so neither the file nor its date is touched and progress is never
  // reset.
  if (PlanKeepsSourceAsItIs(*report_, plan)) return SaveOutcome::kUnchanged;
  RefuseCutsMoreThanTheStream(plan);
  // Read-write, because compaction moves bytes within the file itself.
  MappedFile view = MapFile(path_, MapAccess::kReadWrite, calls);
  CheckSourceUnchanged(*report_, plan, view);
  CompactInPlace(*report_, plan, view, calls, progress);
  return SaveOutcome::kWritten;
}

SaveOutcome Document::SaveAs(const SavePlan& plan, const std::string& destination,
                             Progress& progress, const SystemCalls& calls) const {
  RefuseCutsMoreThanTheStream(plan);
  // Checked before the destination is opened, since opening it truncates and would empty the
  // source.
  RefuseSourceAsDestination(path_, destination);
  const MappedFile view = MapFile(path_, MapAccess::kReadOnly, calls);
  CheckSourceUnchanged(*report_, plan, view);
  WriteNewFile(*report_, plan, view, destination, calls, progress);
  return SaveOutcome::kWritten;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // A path that cannot be stat'd, such as a destination not yet created, counts as a different
  // file, so a new destination passes.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Comparing device and inode catches hard and symbolic links and differently spelled paths.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void RefuseSourceAsDestination(const std::string& source, const std::string& destination) {
  if (IsSameFile(source, destination)) throw trimException(kCantSaveToSourceMessage);
}

}  // namespace vestrak
