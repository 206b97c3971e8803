#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/document/document.h"
#include "core/scan/analysis_report.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QMimeData;
class QWidget;

namespace vestrak::ui {

class TFormAdvancedInfo;
class TFormOptions;
class TSpinEdit;
class TTimeSpin;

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
// end, and the commands. It owns the program's analysis state, and creates
// the advanced information and options dialogs right after itself.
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
  // Writes the selection of the opened `source`: in place, or to the file
  // chosen in SaveDialog. From the moment it starts writing, the window ends
  // in the no-file state ("- done -"), whatever happens.
  void Save(const QString& source, bool to_new_file);
  void MenuCloseClick();
  void MenuOptionsClick();
  void MenuAboutClick();
  void MenuExitClick();
  void ButtonAdvancedInfoClick();
  // "A&uto": writes the silence proposal into the frame entries, begin first.
  void ButtonTrimSilenceClick();

  // ---- the trim entries -----------------------------------------------------

  // Frames cut at the beginning / end as the entries read, or -1 when the
  // text is no number. Any negative reading means "no valid value".
  int SpinEditBeginFValue() const;
  int SpinEditEndFValue() const;
  void SpinEditShowBeginTime();
  void SpinEditShowEndTime();
  void SpinEditBeginSChange();
  void SpinEditEndSChange();
  void SpinEditBeginFChange();
  void SpinEditEndFChange();
  // The remaining length and the space saving shows, and ExpectedOutputSize.
  void UpdateDiskSpaceSavingDisplay();

  // Switches between the no-file (false) and the file-open (true) state.
  void SetFileControlsState(bool opened);

  // Whether an open is running (its scan lets events through).
  bool OpenRunning() const { return open_running_; }
  // Whether a save is running (it lets events through every 256 frames).
  bool SaveRunning() const { return save_running_; }
  // The full path of the file opened last (or tried last), the source of
  // every save.
  const QString& OpenedFileName() const { return opened_file_name_; }

  // The command line, without the program name: at most one file, opened
  // once the event loop runs. Returns false, with a message in `error`, for
  // anything else.
  bool OpenFromArguments(const QStringList& arguments, QString& error);

  // ---- the state of the program -------------------------------------------

  AnalysisReport Report;
  // While not 0, the four change rules of the entries do nothing.
  int SyncGuard = 0;
  // Bytes the saved file will have; changed only by a display update with
  // two valid frame readings.
  std::uint64_t ExpectedOutputSize = 0;

  TFormAdvancedInfo* FormAdvancedInfo;
  TFormOptions* FormOptions;

  // Runs a file dialog modally; true when the user chose a file. Tests put
  // their own answer here.
  std::function<bool(QFileDialog&)> RunFileDialog;
  // Shows the Save question (caption, text) modally; true for Yes. Tests put
  // their own answer here.
  std::function<bool(const QString&, const QString&)> AskYesNo;
  QFileDialog* OpenDialog;
  QFileDialog* SaveDialog;

  // ---- controls --------------------------------------------------------------

  QAction* MenuOpen;
  QAction* MenuSave;
  QAction* MenuSaveAs;
  QAction* MenuClose;
  QAction* MenuOptions;
  QAction* MenuAbout;
  QAction* MenuExit;

  QProgressBar* ProgressBar;
  TProgressBarSink Progress;

  QGroupBox* GroupBoxInfo;
  QLabel* LabelFile;
  QLabel* LabelType;
  QLabel* LabelLength;
  QLabel* LabelID3;
  QLabel* LabelCRC;
  QLineEdit* EditName;
  QLineEdit* EditProperties;
  QLineEdit* EditLength;
  QLineEdit* EditID3;
  QLineEdit* EditCRC;
  QPushButton* ButtonAdvancedInfo;

  QGroupBox* GroupBoxTrim;
  QLabel* LabelBegin;
  QLabel* LabelEnd;
  QTabWidget* PageControlTrim;
  QWidget* TabSheetTime;
  TTimeSpin* TimeSpinBeginS;
  TTimeSpin* TimeSpinEndS;
  QWidget* TabSheetFrame;
  TSpinEdit* SpinEditBeginF;
  TSpinEdit* SpinEditEndF;
  QLabel* LabelBeginTime;
  QLabel* LabelEndTime;
  QPushButton* ButtonTrimSilence;
  QLabel* LabelTimeRemain;
  QLabel* LabelSpaceSaved;

  static constexpr int kClientWidth = 321;
  static constexpr int kClientHeight = 241;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class OpenRunningScope;

  // The frame rule and the time rule, written once for both ends.
  void FramesChanged(TSpinEdit* entry, TTimeSpin* time, QLabel* seconds, TSpinEdit* other);
  void TimeChanged(TTimeSpin* time, TSpinEdit* entry, QLabel* seconds, TTimeSpin* other_time,
                   TSpinEdit* other);
  void ShowSeconds(const TSpinEdit* entry, QLabel* label);
  int FrameCount() const { return Report.Frames.FrameCount; }
  // The file a drop carries, when it is one local file and the window takes
  // it now; empty otherwise.
  QString DroppedFile(const QMimeData* data) const;

  SaveOptions CurrentSaveOptions() const;

  std::optional<Document> document_;
  bool activated_ = false;
  bool file_open_ = false;
  bool open_running_ = false;
  bool save_running_ = false;
  bool close_pending_ = false;
  QString opened_file_name_;
};

}  // namespace vestrak::ui
