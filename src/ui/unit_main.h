#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/base/progress.h"
#include "core/edit/save_plan.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_model.h"

class QFileDialog;
class QLabel;
class QMimeData;
class QProgressBar;

namespace vestrak::ui {

class TFormAdvancedInfo;
class TFormBatch;
class TFormOptions;

// Hands the scanner's (and the writer's) progress to a progress bar, and
// lets the window handle pending events between steps. Positions are bytes
// of up to 4 GiB; the bar counts in int, so large totals are scaled down.
class TProgressBarSink final : public Progress {
 public:
  explicit TProgressBarSink(QProgressBar* bar = nullptr) : bar_(bar) {}
  void SetBar(QProgressBar* bar) { bar_ = bar; }
  QProgressBar* Bar() const { return bar_; }
  void Reset(std::uint32_t total) override;
  void Update(std::uint32_t position) override;
  void LetEventsThrough() override;

 private:
  QProgressBar* bar_;
  int shift_ = 0;
};

// The main window: what the open file holds, how much to cut from either
// end, and the commands. Its state lives in a MainWindowModel; the window
// builds its controls (main_window_layout.h), forwards their events to the
// model and shows the model again. It creates the advanced information and
// options dialogs right after itself.
//
// Two states: with no file open only "&Open", "O&ptions", "A&bout" and
// "E&xit!" work; with a file open its information, the trim entries, "A&uto",
// "&Save!", "Save &As" and "&Close" work and "&Open" does not.
class TFormMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  // ---- the commands -------------------------------------------------------

  // Sets the window caption and the program's title.
  void FormCreate();
  // Enters the no-file state, once: when the window is first shown.
  void FormActivate();
  // Esc closes the open file, or with none open the window. Returns whether
  // the key was consumed.
  bool FormKeyPress(int key);
  // "&Open": the file dialog, then OpenFile with the chosen path.
  void MenuOpenClick();
  // The rest of "&Open" once a file is chosen (also the command line and a
  // dropped file): Open, then the silence proposal when AutoMode is on. The
  // hourglass shows throughout, and nothing else that touches the analysis
  // can start until it returns.
  void OpenFile(const QString& file_name);
  // Analyses the file and shows it; throws trimException with the step's
  // message, leaving the window in the no-file state with the file's name.
  void Open(const QString& file_name);
  // "&Save!": asks first when AskBeforeOverwriting is on, then compacts the
  // opened file in place.
  void MenuSaveClick();
  // "Save &As": proposes "<name> - trimmed.mp3", refuses the opened file
  // itself (by any path), then writes a new file.
  void MenuSaveAsClick();
  // Writes the selection of the opened file: in place, or to the file chosen
  // in the save dialog. From the moment it starts writing, the window ends
  // in the no-file state ("- done -"), whatever happens.
  void Save(bool to_new_file);
  void MenuCloseClick();
  void MenuOptionsClick();
  void MenuAboutClick();
  void MenuExitClick();
  void ButtonAdvancedInfoClick();
  // "A&uto": writes the silence proposal into the frame entries, begin first.
  void ButtonTrimSilenceClick();

  // Frames cut at the beginning / end as the entries read, or -1 when the
  // text is no number. Any negative reading means "no valid value".
  int SpinEditBeginFValue() const;
  int SpinEditEndFValue() const;

  // Whether an open is running (its scan lets events through).
  bool OpenRunning() const { return open_running_; }
  // Whether a save is running (it lets events through every 256 frames).
  bool SaveRunning() const { return save_running_; }
  // The full path of the file opened last (or tried last).
  const QString& OpenedFileName() const { return opened_file_name_; }

  // Several files, or the files of a folder: asks once when
  // AskBeforeOverwriting is on, then works on them in the batch window with
  // the settings of the "Batch" and "Thumbnail" pages.
  void StartBatch(const QStringList& files);
  // Opens one file, or starts the batch of several (see SortOutPaths); a
  // folder without audio files shows the error box.
  void OpenPaths(const QStringList& paths);

  // The command line, without the program name: files (or folders), opened
  // once the event loop runs. Returns false, with a message in `error`, for
  // an unknown option.
  bool OpenFromArguments(const QStringList& arguments, QString& error);

  // ---- what tests and the screenshot tool look at ---------------------------

  const MainWindowControls& Controls() const { return controls_; }
  const MainWindowModel& Model() const { return model_; }
  TFormAdvancedInfo* AdvancedInfo() const { return advanced_info_; }
  TFormOptions* OptionsDialog() const { return options_; }
  // The batch window of the last batch, or none.
  TFormBatch* BatchWindow() const { return batch_; }

  // Runs a file dialog modally; true when the user chose a file. Tests put
  // their own answer here.
  using FileDialogRunner = std::function<bool(QFileDialog&)>;
  void SetFileDialogRunner(FileDialogRunner run) { run_file_dialog_ = std::move(run); }
  // Shows the Save question (caption, text) modally; true for Yes. Tests put
  // their own answer here.
  using YesNoQuestion = std::function<bool(const QString&, const QString&)>;
  void SetYesNoQuestion(YesNoQuestion ask) { ask_yes_no_ = std::move(ask); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class OpenRunningScope;

  void ConnectControls();
  // The options as a save uses them, read from the options dialog now.
  SaveOptions CurrentSaveOptions() const;

  // The entries' change events, forwarded to the model's rules.
  void SpinEditBeginSChange();
  void SpinEditEndSChange();
  void SpinEditBeginFChange();
  void SpinEditEndFChange();

  // Shows the model: the two states, the information, the four entries, the
  // seconds labels and the savings display.
  void Render();
  // Switches the controls between the no-file (false) and the file-open
  // (true) state.
  void SetFileControlsState(bool opened);
  void RenderCommands();
  void RenderInformation();
  void RenderEntries();
  void SpinEditShowBeginTime();
  void SpinEditShowEndTime();
  void ShowSeconds(TrimEnd end, QLabel* label);
  void RenderSavings();
  // Refreshes the model's savings and shows them.
  void UpdateDiskSpaceSavingDisplay();

  // Leaves the file: the model's no-file state, shown.
  void EnterNoFileState();
  // Closes the window now when a close was put off while an open or a save ran.
  void CloseIfPending();
  // The paths a drop carries, when they are local files or folders and the
  // window takes them now; empty otherwise.
  QStringList DroppedPaths(const QMimeData* data) const;

  MainWindowControls controls_;
  MainWindowModel model_;
  TProgressBarSink progress_;
  TFormAdvancedInfo* advanced_info_ = nullptr;
  TFormOptions* options_ = nullptr;
  TFormBatch* batch_ = nullptr;
  FileDialogRunner run_file_dialog_;
  YesNoQuestion ask_yes_no_;

  // While rendering writes into the entries, their change events are the
  // window's own and are not forwarded.
  int rendering_ = 0;
  // Which state the controls show (none before the first showing);
  // switching runs only on a change, as enabling a time entry resets it.
  std::optional<bool> controls_open_;
  // From the moment a save starts writing until it returns: the save
  // commands are disabled.
  bool writing_ = false;
  bool activated_ = false;
  bool open_running_ = false;
  bool save_running_ = false;
  bool close_pending_ = false;
  QString opened_file_name_;
};

}  // namespace vestrak::ui
