// The main window drawn from its model: the information fields, the trim
// entries, the seconds labels, the savings and the commands.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "text/display_text.h"
#include "ui/main_window_texts.h"
#include "ui/spin_edit.h"
#include "ui/time_edit.h"
#include "ui/unit_advanced_info.h"
#include "ui/unit_main.h"

namespace vestrak::ui {

// ---- showing the model ----------------------------------------------------------

void TFormMain::Render() {
  // rendering_ is a counter rather than a flag, so nested renders keep the entries' change events
  // unforwarded until the outermost one ends. The controls' state is switched first, because it
  // sets the entries' maxima before the values are written.
  ++rendering_;
  SetFileControlsState(model_.HasFile());
  RenderCommands();
  RenderInformation();
  RenderEntries();
  SpinEditShowBeginTime();
  SpinEditShowEndTime();
  RenderSavings();
  --rendering_;
}

// Only the savings are recomputed and redrawn; the entries and the other labels stay as they are.
void TFormMain::UpdateDiskSpaceSavingDisplay() {
  model_.RefreshSavings();
  RenderSavings();
}

// Switches the controls between the two states; only on a change, since
// enabling a time entry resets it.
void TFormMain::SetFileControlsState(bool opened) {
  // An empty controls_open_ never compares equal to a bool, so the first call always switches.
  if (controls_open_ == opened) return;
  controls_open_ = opened;
  const MainWindowControls& c = controls_;
  for (QWidget* control : std::initializer_list<QWidget*>{
           c.LabelBegin,        c.LabelEnd,     c.LabelSpaceSaved,    c.LabelTimeRemain,
           c.SpinEditBeginF,    c.SpinEditEndF, c.LabelBeginTime,     c.LabelEndTime,
           c.ButtonTrimSilence, c.EditName,     c.EditProperties,     c.EditLength,
           c.EditID3,           c.EditCRC,      c.ButtonAdvancedInfo, c.LabelFile,
           c.LabelType,         c.LabelLength,  c.LabelID3,           c.LabelCRC})
    control->setEnabled(opened);
  // The time entries are switched through their own SetEnabled.
  c.TimeSpinBeginS->SetEnabled(opened);
  c.TimeSpinEndS->SetEnabled(opened);
  if (opened) {
    // The analysed file's bounds cap both frame entries and both time entries.
    const TrimBounds bounds = BoundsOf(model_.Report());
    for (TSpinEdit* entry : {c.SpinEditBeginF, c.SpinEditEndF})
      entry->SetMaxValue(static_cast<int>(bounds.Frames));
    for (TTimeSpin* time : {c.TimeSpinBeginS, c.TimeSpinEndS}) time->SetMaxSeconds(bounds.Seconds);
  } else {
    // Leaving a file empties the frame entries, so no count from the previous file stays visible.
    c.SpinEditBeginF->clear();
    c.SpinEditEndF->clear();
  }
}

void TFormMain::RenderCommands() {
  const bool opened = model_.HasFile();
  const MainWindowControls& c = controls_;
  // "&Open" stays disabled while a file is open and while an open is still running.
  c.MenuOpen->setEnabled(!opened && !open_running_);
  for (QAction* action : {c.MenuSave, c.MenuSaveAs, c.MenuClose})
    action->setEnabled(opened && !writing_);
  c.MenuOptions->setEnabled(!open_running_);
  c.MenuAbout->setEnabled(!open_running_);
}

void TFormMain::RenderInformation() {
  const MainWindowControls& c = controls_;
  // The name is shown in both states, so a failed open still shows which file was tried.
  SetTextIfOther(c.EditName, FromStd(model_.NameShown()));
  if (!model_.HasFile()) {
    for (QLineEdit* edit : {c.EditProperties, c.EditLength, c.EditID3, c.EditCRC}) edit->clear();
    return;
  }
  const AnalysisReport& report = model_.Report();
  SetTextIfOther(c.EditProperties, FromStd(StreamTypeText(report)));
  SetTextIfOther(c.EditID3, QString::fromLatin1(FlagText(HasId3Tag(report))));
  SetTextIfOther(c.EditCRC, QString::fromLatin1(CrcStateText(CrcStateOf(report))));
  SetTextIfOther(
      c.EditLength,
      FromStd(DurationText(report.Stream, static_cast<std::uint32_t>(report.Frames.FrameCount))));
}

// Writes the model's entries into the controls where they differ. A frame
// entry without a number keeps its text: it is what the user typed.
void TFormMain::RenderEntries() {
  // In the no-file state the entries are left alone; SetFileControlsState has already emptied the
  // frame entries.
  if (!model_.HasFile()) return;
  const TrimEntries& entries = model_.Entries();
  const MainWindowControls& c = controls_;
  const auto show = [](const EndEntries& end, TSpinEdit* frames, TTimeSpin* time) {
    // An empty model value writes nothing, and a value already shown is not written again.
    if (end.Frames && Reading(frames) != end.Frames)
      frames->SetValue(static_cast<int>(*end.Frames));
    if (time->GetSeconds() != end.Seconds) time->SetSeconds(end.Seconds);
  };
  show(entries.Begin, c.SpinEditBeginF, c.TimeSpinBeginS);
  show(entries.End, c.SpinEditEndF, c.TimeSpinEndS);
}

// A seconds label: the playing time of its frame entry's count, or nothing.
void TFormMain::ShowSeconds(TrimEnd end, QLabel* label) {
  // With no file, or a frame entry that is not a number, the label ends up empty.
  std::optional<std::int64_t> frames;
  if (model_.HasFile()) {
    const TrimEntries& entries = model_.Entries();
    frames = (end == TrimEnd::kBegin ? entries.Begin : entries.End).Frames;
  }
  if (!frames) {
    label->clear();
    return;
  }
  const std::string seconds =
      SecondsText(model_.Report().Stream, static_cast<std::uint32_t>(*frames));
  label->setText(QLatin1Char('(') + WithDecimalSeparator(FromStd(seconds)) + QLatin1Char(')'));
}

void TFormMain::SpinEditShowBeginTime() {
  ShowSeconds(TrimEnd::kBegin, controls_.LabelBeginTime);
}

void TFormMain::SpinEditShowEndTime() {
  ShowSeconds(TrimEnd::kEnd, controls_.LabelEndTime);
}

void TFormMain::RenderSavings() {
  const MainWindowControls& c = controls_;
  const SavingsShown& savings = model_.Savings();
  if (std::holds_alternative<NoSavings>(savings)) {
    c.LabelSpaceSaved->setText(QStringLiteral("(0KB)"));
    c.LabelTimeRemain->setText(QStringLiteral("(00:00)"));
  } else if (const auto* figures = std::get_if<SavingsFigures>(&savings)) {
    c.LabelTimeRemain->setText(QLatin1Char('(') +
                               FromStd(DurationText(figures->Stream, figures->KeptFrames)) +
                               QLatin1Char(')'));
    // Saved KiB: a FileSize of 5,242,880 and an OutputSize of 5,140,480 give 102,400 / 1024 =
    // 100.0, shown as "(100.0KB)". The result is negative when the output is larger.
    const double saved =
        (static_cast<double>(figures->FileSize) - static_cast<double>(figures->OutputSize)) /
        1024.0;
    // asprintf prints a dot, and WithDecimalSeparator is applied to the whole text afterwards.
    c.LabelSpaceSaved->setText(WithDecimalSeparator(QString::asprintf("(%.1fKB)", saved)));
  }
}

}  // namespace vestrak::ui
