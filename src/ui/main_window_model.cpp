#include "ui/main_window_model.h"

#include <algorithm>
#include <utility>


namespace vestrak::ui {

namespace {

constexpr const char* kNoFileOpened = "- no file opened -";
constexpr const char* kDone = "- done -";

// A frame entry's reading: negative numbers count as none.
std::optional<std::int64_t> Reading(std::optional<std::int64_t> number) {
  if (number && *number < 0) return std::nullopt;
  return number;
}

// A count the program writes into a frame entry is held to [0, stream],
// except while the two bounds are equal: then the entry takes it as it is.
std::int64_t ClampFrames(const TrimBounds& bounds, std::int64_t frames) {
  if (bounds.Frames == 0) return frames;
  return std::clamp<std::int64_t>(frames, 0, bounds.Frames);
}

// A time entry holds [0, the stream's whole seconds].
std::int32_t ClampSeconds(const TrimBounds& bounds, std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, bounds.Seconds));
}

// One run of a rule, with the changes it causes in turn. Writing into an
// entry raises that entry's rule as the controls raise their change events:
// a frame entry only when its reading changes, a time entry on every write.
// While a rule writes its own end's other entry, the guard holds the rule
// that write would raise.
class RuleRun {
 public:
  RuleRun(const TrimBounds& bounds, EndEntries changed, EndEntries other)
      : bounds_(bounds), ends_{std::move(changed), std::move(other)} {}

  void FramesChanged(int x);
  void TimeChanged(int x);
  RuleOutcome Outcome() const { return {ends_[0], ends_[1], refreshed_}; }

 private:
  void WriteFrames(int x, std::int64_t frames);
  void WriteSeconds(int x, std::int64_t seconds);

  const TrimBounds& bounds_;
  EndEntries ends_[2];
  int guard_ = 0;
  bool refreshed_ = false;
};

void RuleRun::WriteFrames(int x, std::int64_t frames) {
  const std::optional<std::int64_t> reading = Reading(ClampFrames(bounds_, frames));
  if (ends_[x].Frames == reading) return;
  ends_[x].Frames = reading;
  FramesChanged(x);
}

void RuleRun::WriteSeconds(int x, std::int64_t seconds) {
  ends_[x].Seconds = ClampSeconds(bounds_, seconds);
  TimeChanged(x);
}

void RuleRun::TimeChanged(int x) {
  if (guard_ != 0) return;
  const int y = 1 - x;
  ++guard_;
  WriteFrames(x, SecondsToFrames(bounds_.Stream, static_cast<std::uint32_t>(ends_[x].Seconds)));
  --guard_;

  if (std::int64_t{ends_[x].Seconds} + ends_[y].Seconds > bounds_.Seconds) {
    WriteSeconds(y, std::int64_t{bounds_.Seconds} - ends_[x].Seconds);
    return;
  }
  // Both times fit the stream, but each was rounded up to whole frames: 1 s
  // + 1 s of a 77-frame stream asks for 39 + 39 frames. The other end gives
  // way here too.
  const std::optional<std::int64_t> v = ends_[x].Frames;
  const std::optional<std::int64_t> e = ends_[y].Frames;
  if (v && e && *v + *e > bounds_.Frames) {
    WriteFrames(y, bounds_.Frames - *v);
    return;
  }
  refreshed_ = true;
}

void RuleRun::FramesChanged(int x) {
  if (guard_ != 0) return;
  const int y = 1 - x;
  const std::optional<std::int64_t> v = ends_[x].Frames;
  ++guard_;
  if (v) {
    WriteSeconds(x, static_cast<std::int64_t>(
                        FramesToSeconds(bounds_.Stream, static_cast<std::uint32_t>(*v))));
  }
  --guard_;
  if (!v) return;

  const std::optional<std::int64_t> e = ends_[y].Frames;
  if (e && *v + *e > bounds_.Frames) {
    WriteFrames(y, bounds_.Frames - *v);
    // The other end already read 0: nothing ran, and this entry would keep
    // a count the stream does not have.
    if (ends_[y].Frames == e && *v > bounds_.Frames) WriteFrames(x, bounds_.Frames);
    return;
  }
  if (*v > bounds_.Frames) {
    WriteFrames(x, bounds_.Frames);
    return;
  }
  refreshed_ = true;
}

}  // namespace

TrimBounds BoundsOf(const AnalysisReport& report) {
  return {report.Frames.FrameCount, report.DurationSeconds, report.Stream};
}

RuleOutcome FrameRule(const TrimBounds& bounds, EndEntries changed, EndEntries other) {
  changed.Frames = Reading(changed.Frames);
  RuleRun run(bounds, std::move(changed), std::move(other));
  run.FramesChanged(0);
  return run.Outcome();
}

RuleOutcome TimeRule(const TrimBounds& bounds, EndEntries changed, EndEntries other) {
  RuleRun run(bounds, std::move(changed), std::move(other));
  run.TimeChanged(0);
  return run.Outcome();
}

// ---------------------------------------------------------------------------
// MainWindowModel

MainWindowModel::MainWindowModel(std::function<SaveOptions()> options)
    : options_(std::move(options)) {}

void MainWindowModel::OpenStarting(const std::string& name) {
  name_shown_ = name;
}

void MainWindowModel::Opened(Document document) {
  const TrimBounds bounds = BoundsOf(document.Report());
  file_.emplace(OpenFile{std::move(document), bounds, TrimEntries{}});
  RefreshSavings();
}

void MainWindowModel::EnterNoFileState() {
  file_.reset();
  name_shown_ = name_shown_.empty() ? kNoFileOpened : kDone;
}

void MainWindowModel::Close() {
  EnterNoFileState();
  name_shown_.clear();
}

std::optional<Selection> MainWindowModel::CurrentSelection() const {
  if (!file_) return std::nullopt;
  const TrimEntries& entries = file_->Entries;
  if (!entries.Begin.Frames || !entries.End.Frames) return std::nullopt;
  return Selection{*entries.Begin.Frames, *entries.End.Frames};
}

std::optional<SavePlan> MainWindowModel::PlanSave() const {
  const std::optional<Selection> selection = CurrentSelection();
  if (!selection) return std::nullopt;
  return file_->File.Plan(*selection, options_());
}

void MainWindowModel::Apply(TrimEnd end, const RuleOutcome& outcome) {
  TrimEntries& entries = file_->Entries;
  const bool begin = end == TrimEnd::kBegin;
  (begin ? entries.Begin : entries.End) = outcome.Changed;
  (begin ? entries.End : entries.Begin) = outcome.Other;
  if (outcome.RefreshSavings) RefreshSavings();
}

void MainWindowModel::FramesChanged(TrimEnd end, std::optional<std::int64_t> reading) {
  if (!file_) return;
  const bool begin = end == TrimEnd::kBegin;
  EndEntries changed = begin ? file_->Entries.Begin : file_->Entries.End;
  changed.Frames = reading;
  Apply(end, FrameRule(file_->Bounds, changed, begin ? file_->Entries.End : file_->Entries.Begin));
}

void MainWindowModel::TimeChanged(TrimEnd end, std::int32_t seconds) {
  if (!file_) return;
  const bool begin = end == TrimEnd::kBegin;
  EndEntries changed = begin ? file_->Entries.Begin : file_->Entries.End;
  changed.Seconds = seconds;
  Apply(end, TimeRule(file_->Bounds, changed, begin ? file_->Entries.End : file_->Entries.Begin));
}

void MainWindowModel::SetFrames(TrimEnd end, std::int64_t frames) {
  if (!file_) return;
  const std::optional<std::int64_t> reading = Reading(ClampFrames(file_->Bounds, frames));
  const EndEntries& now = end == TrimEnd::kBegin ? file_->Entries.Begin : file_->Entries.End;
  if (now.Frames != reading) FramesChanged(end, reading);
}

bool MainWindowModel::ProposeSilence(const std::optional<DecodedSilenceSettings>& smart) {
  if (!file_) return false;
  const Document::SilenceCut proposal = file_->File.ProposeSilenceCut(smart);
  SetFrames(TrimEnd::kBegin, proposal.Cut.Begin);
  SetFrames(TrimEnd::kEnd, proposal.Cut.End);
  return proposal.AllSilent;
}

void MainWindowModel::RefreshSavings() {
  const std::optional<SavePlan> plan = PlanSave();
  if (!plan) {
    savings_ = NoSavings{};
    return;
  }
  expected_output_size_ = plan->OutputSize;
  const AnalysisReport& report = Report();
  savings_ = SavingsFigures{report.Stream, static_cast<std::uint32_t>(plan->KeptFrames),
                            report.FileSize, plan->OutputSize};
}

}  // namespace vestrak::ui
