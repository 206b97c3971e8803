#pragma once

// One analysed file, as both front ends work with it: open a path into a
// document, ask it for a silence proposal, turn a selection and options into
// a save plan, and save that plan in place or to a new file. The checks that
// protect a save (the source is not the destination, the source has not
// changed since it was analysed) live here once.

#include <memory>
#include <optional>
#include <string>

#include "core/base/progress.h"
#include "core/edit/decoded_silence.h"
#include "core/edit/save_plan.h"
#include "core/edit/silence.h"
#include "core/io/system_calls.h"
#include "core/scan/analysis_report.h"

namespace vestrak {

enum class FrameLimit {
  kWindow,  // at most FrameTable::kWindowMaxFrames frames, else "File too big"
  kNone,    // as many as the file holds
};

enum class SaveOutcome {
  kUnchanged,  // in place, and the file would not change: nothing touched
  kWritten,
};

class Document {
 public:
  // Maps the file read-only, analyses it and releases the mapping. Throws
  // trimException with the message of the step that failed, or
  // kChangedWhileMappedMessage when another program cut the file short
  // during the analysis.
  static Document Open(const std::string& path, FrameLimit limit, Progress& progress,
                       const SystemCalls& calls = RealSystemCalls());

  const std::string& Path() const { return path_; }
  const AnalysisReport& Report() const { return *report_; }

  // The digital-silence proposal: frames whose payload is all 0x00 or 0xFF.
  SilenceProposal ProposeSilence() const;

  // The decoded silence proposal ("Smart"): maps the file read-only again
  // while the frames at its two ends are decoded; see ProposeDecodedSilence.
  // Throws trimException with the mapping's message,
  // kChangedSinceAnalysedMessage when the file is no longer the one
  // analysed, kChangedWhileMappedMessage, or kDecoderFailedMessage.
  DecodedSilenceProposal ProposeDecodedSilence(const DecodedSilenceSettings& settings,
                                               const SystemCalls& calls = RealSystemCalls()) const;

  // The silence to cut: the decoded proposal with `smart` settings, else the
  // digital one. Throws as ProposeDecodedSilence does.
  struct SilenceCut {
    Selection Cut;
    bool AllSilent = false;  // the decoded proposal found no loud frame, so cuts nothing
  };
  SilenceCut ProposeSilenceCut(const std::optional<DecodedSilenceSettings>& smart) const;

  // The save of `selection` with `options`; see PlanSave.
  SavePlan Plan(const Selection& selection, const SaveOptions& options) const;

  // Writes `plan` over the source, compacting it in place; see
  // CompactInPlace. When the file would not change nothing is touched, not
  // even its date. Progress is reset when the writing starts (after the
  // checks), so a front end can tell a refused save from one that began.
  SaveOutcome SaveInPlace(const SavePlan& plan, Progress& progress,
                          const SystemCalls& calls = RealSystemCalls()) const;

  // Writes `plan` to a new file at `destination`, replacing one that exists.
  // Refuses the source itself, by whatever path.
  SaveOutcome SaveAs(const SavePlan& plan, const std::string& destination, Progress& progress,
                     const SystemCalls& calls = RealSystemCalls()) const;

 private:
  Document(std::string path, std::shared_ptr<const AnalysisReport> report)
      : path_(std::move(path)), report_(std::move(report)) {}
  std::string path_;
  std::shared_ptr<const AnalysisReport> report_;  // shared by copies: it never changes
};

// Throws trimException(kCantSaveToSourceMessage) when `destination` names the
// file `source` by whatever path (a symbolic or hard link, "./"): creating it
// would destroy the source while it is read.
void RefuseSourceAsDestination(const std::string& source, const std::string& destination);

// True when both paths name one existing file (same device and inode).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace vestrak
