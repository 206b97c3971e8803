#pragma once

// What the main window shows and changes, without a widget: the open file
// (or none), the four trim entries, the savings display and the name line,
// and the four rules that keep the entries in step. The window renders this
// model and forwards its events to it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/document/document.h"
#include "core/edit/save_plan.h"
#include "core/mpeg/mpeg_header.h"
#include "core/scan/analysis_report.h"

namespace vestrak::ui {

// ---- the change rules --------------------------------------------------------

// The stream the trim entries measure: its frames, its playing time in whole
// seconds, and the parameters that turn the one into the other.
struct TrimBounds {
  std::int64_t Frames = 0;
  std::int32_t Seconds = 0;
  StreamParameters Stream;
};
TrimBounds BoundsOf(const AnalysisReport& report);

// One end's two entries: the frame entry's reading (none when its text is no
// number, or a negative one) and the seconds its time entry shows. The
// seconds are the time entry's own: after a frame entry lost its number, its
// time entry keeps the time of the last number it had.
struct EndEntries {
  std::optional<std::int64_t> Frames;
  std::int32_t Seconds = 0;
  bool operator==(const EndEntries&) const = default;
};

// What a rule leaves in the end that changed and in the other end, and
// whether the savings display is refreshed from the result.
struct RuleOutcome {
  EndEntries Changed;
  EndEntries Other;
  bool RefreshSavings = false;
  bool operator==(const RuleOutcome&) const = default;
};

// The frame rule: `changed.Frames` holds the frame entry's new reading. Its
// time entry follows (truncated to whole seconds). When the two frame counts
// together exceed the stream the other end gives way; a count above the
// stream on its own is replaced by the stream's length. A reading that is no
// number changes nothing else, and leaves the savings display as it was.
RuleOutcome FrameRule(const TrimBounds& bounds, EndEntries changed, EndEntries other);

// The time rule: `changed.Seconds` holds the time entry's new seconds. Its
// frame entry follows, rounded up to whole frames. When the two times
// together exceed the stream the other time gives way; when both times fit
// but their frames, each rounded up, do not, the other frame count gives way.
RuleOutcome TimeRule(const TrimBounds& bounds, EndEntries changed, EndEntries other);

// ---- the model ----------------------------------------------------------------

enum class TrimEnd { kBegin, kEnd };

// Both ends' entries.
struct TrimEntries {
  EndEntries Begin{0, 0};
  EndEntries End{0, 0};
  bool operator==(const TrimEntries&) const = default;
};

// What the two savings labels show: their first texts until the first
// refresh, "nothing" after a refresh without a file or without two frame
// counts, else the figures of that refresh. A closed file leaves them as
// they were.
struct SavingsNotShownYet {
  bool operator==(const SavingsNotShownYet&) const = default;
};
struct NoSavings {
  bool operator==(const NoSavings&) const = default;
};
struct SavingsFigures {
  StreamParameters Stream;       // of the file the figures belong to
  std::uint32_t KeptFrames = 0;  // for the remaining playing time
  std::uint64_t FileSize = 0;    // the file as it is
  std::uint64_t OutputSize = 0;  // the file as the save would leave it
};
using SavingsShown = std::variant<SavingsNotShownYet, NoSavings, SavingsFigures>;

class MainWindowModel {
 public:
  // `options` is asked whenever a refresh or a save needs the save options,
  // so that it always sees the options as they are now.
  explicit MainWindowModel(std::function<SaveOptions()> options);

  // ---- the file --------------------------------------------------------------

  bool HasFile() const { return file_.has_value(); }
  // The open file and its analysis; only with HasFile().
  const Document& File() const { return file_->File; }
  const AnalysisReport& Report() const { return file_->File.Report(); }

  // An open starts: the name line shows the file's name from now on, also
  // when the open fails.
  void OpenStarting(const std::string& name);
  // The open succeeded: every entry at zero, the savings refreshed.
  void Opened(Document document);
  // The no-file state: the name line says "- no file opened -", or "- done -"
  // when it showed a name.
  void EnterNoFileState();
  // "&Close": the no-file state, with an empty name line.
  void Close();
  const std::string& NameShown() const { return name_shown_; }

  // ---- the selection -----------------------------------------------------------

  // The four entries; only with HasFile().
  const TrimEntries& Entries() const { return file_->Entries; }
  // Frames cut at each end, when a file is open and both frame entries hold
  // a number.
  std::optional<Selection> CurrentSelection() const;
  // The save of the current selection with the options as they are now;
  // none without a selection.
  std::optional<SavePlan> PlanSave() const;

  // A frame entry changed to `reading` (none: no number), or a time entry to
  // `seconds`: the rules run. Nothing happens without a file.
  void FramesChanged(TrimEnd end, std::optional<std::int64_t> reading);
  void TimeChanged(TrimEnd end, std::int32_t seconds);
  // The program writes `frames` into a frame entry (clamped as the entry
  // clamps): the frame rule runs when the reading changes.
  void SetFrames(TrimEnd end, std::int64_t frames);
  // "A&uto": the silence proposal written into the frame entries, begin
  // first: the decoded one with `smart` settings, else the digital one.
  // Returns true when the decoded proposal found the whole file silent (and
  // so proposed nothing). Throws trimException when the file can no longer
  // be decoded (see Document::ProposeDecodedSilence); the entries are then
  // as they were.
  bool ProposeSilence(const std::optional<DecodedSilenceSettings>& smart = std::nullopt);

  // ---- the savings display --------------------------------------------------------

  // Refreshes the savings from the entries and the options as they are now.
  void RefreshSavings();
  const SavingsShown& Savings() const { return savings_; }
  // Bytes the saved file will have (the plan's size), as of the last refresh
  // that had a file and two frame counts.
  std::uint64_t ExpectedOutputSize() const { return expected_output_size_; }

 private:
  struct OpenFile {
    Document File;
    TrimBounds Bounds;
    TrimEntries Entries;
  };
  void Apply(TrimEnd end, const RuleOutcome& outcome);

  std::function<SaveOptions()> options_;
  std::optional<OpenFile> file_;
  std::string name_shown_;
  SavingsShown savings_;
  std::uint64_t expected_output_size_ = 0;
};

}  // namespace vestrak::ui
