#include "ui/unit_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <climits>
#include <thread>

#include "core/base/error.h"
#include "core/document/document.h"
#include "text/display_text.h"
#include "ui/application.h"
#include "ui/batch_work.h"
#include "ui/main_window_texts.h"
#include "ui/spin_edit.h"
#include "ui/time_edit.h"
#include "ui/unit_about.h"
#include "ui/unit_advanced_info.h"
#include "ui/unit_batch.h"
#include "ui/unit_options.h"
#include "ui/wait_cursor.h"

namespace vestrak::ui {

namespace {

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The proposed name of a new file: the extension (the last "." of the name)
// becomes " - trimmed.mp3"; a name without one gets it appended.
QString TrimmedName(const QString& name) {
  const int slash = name.lastIndexOf(QLatin1Char('/'));
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? name.left(dot) : name;
  return stem + QStringLiteral(" - trimmed.mp3");
}

}  // namespace

// ---------------------------------------------------------------------------
// TProgressBarSink

void TProgressBarSink::Reset(std::uint32_t total) {
  shift_ = 0;
  while ((total >> shift_) > static_cast<std::uint32_t>(INT_MAX)) ++shift_;
  if (!bar_) return;
  // A maximum of 0 would turn the bar into a busy indicator.
  bar_->setRange(0, qMax(1, static_cast<int>(total >> shift_)));
  bar_->setValue(0);
}

void TProgressBarSink::Update(std::uint32_t position) {
  if (bar_) bar_->setValue(static_cast<int>(position >> shift_));
}

void TProgressBarSink::LetEventsThrough() {
  TApplication::ProcessMessages();
}

// ---------------------------------------------------------------------------
// TFormMain

// While an open runs, its scan lets the window handle events. Everything that
// would start another open or touch the analysis state waits: "&Open",
// "O&ptions" and "A&bout" are disabled (the file commands are in the no-file
// state anyway), drops and the command line are turned away, and closing the
// window is put off until the open has returned.
class TFormMain::OpenRunningScope {
 public:
  explicit OpenRunningScope(TFormMain* form) : form_(form) {
    form_->open_running_ = true;
    form_->RenderCommands();
  }
  ~OpenRunningScope() {
    form_->open_running_ = false;
    form_->RenderCommands();
    form_->CloseIfPending();
  }
  OpenRunningScope(const OpenRunningScope&) = delete;
  OpenRunningScope& operator=(const OpenRunningScope&) = delete;

 private:
  TFormMain* form_;
};

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent),
      controls_(BuildMainWindowControls(*this)),
      model_([this] { return CurrentSaveOptions(); }),
      progress_(controls_.ProgressBar) {
  run_file_dialog_ = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  ask_yes_no_ = [this](const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };
  ConnectControls();

  // Key preview: Esc is seen before any control of the window gets it.
  qApp->installEventFilter(this);

  FormCreate();

  // The other two long-lived windows, in this order: the advanced
  // information, then the options, whose creation loads the settings.
  advanced_info_ = new TFormAdvancedInfo(this);
  options_ = new TFormOptions(this);
}

TFormMain::~TFormMain() {
  qApp->removeEventFilter(this);
}

void TFormMain::ConnectControls() {
  const MainWindowControls& c = controls_;
  // Every handler runs inside RunHandler: an error it throws ends in the
  // error box.
  const auto forward = [this](auto* sender, auto signal, void (TFormMain::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  };
  forward(c.MenuOpen, &QAction::triggered, &TFormMain::MenuOpenClick);
  forward(c.MenuSave, &QAction::triggered, &TFormMain::MenuSaveClick);
  forward(c.MenuSaveAs, &QAction::triggered, &TFormMain::MenuSaveAsClick);
  forward(c.MenuClose, &QAction::triggered, &TFormMain::MenuCloseClick);
  forward(c.MenuOptions, &QAction::triggered, &TFormMain::MenuOptionsClick);
  forward(c.MenuAbout, &QAction::triggered, &TFormMain::MenuAboutClick);
  forward(c.MenuExit, &QAction::triggered, &TFormMain::MenuExitClick);
  forward(c.ButtonAdvancedInfo, &QPushButton::clicked, &TFormMain::ButtonAdvancedInfoClick);
  forward(c.ButtonTrimSilence, &QPushButton::clicked, &TFormMain::ButtonTrimSilenceClick);
  forward(c.TimeSpinBeginS, &TTimeSpin::OnChange, &TFormMain::SpinEditBeginSChange);
  forward(c.TimeSpinEndS, &TTimeSpin::OnChange, &TFormMain::SpinEditEndSChange);
  forward(c.SpinEditBeginF, &TSpinEdit::OnChange, &TFormMain::SpinEditBeginFChange);
  forward(c.SpinEditEndF, &TSpinEdit::OnChange, &TFormMain::SpinEditEndFChange);
}

SaveOptions TFormMain::CurrentSaveOptions() const {
  SaveOptions options;
  // Before the options dialog exists (while the window is built) nothing
  // asks; the defaults stand in.
  if (!options_) return options;
  options.KeepTags = options_->Options.KeepId3Tag != 0;
  options.FixMissingCrc = options_->Options.FixMissingCrc != 0;
  options.PreserveDate = options_->Options.PreserveDates != 0;
  options.RebuildInfoFrame = options_->Options.CreateVbrSeekInfo != 0;
  return options;
}

void TFormMain::FormCreate() {
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

void TFormMain::FormActivate() {
  EnterNoFileState();
}

bool TFormMain::FormKeyPress(int key) {
  if (key != Qt::Key_Escape) return false;
  if (controls_.MenuClose->isEnabled()) {
    MenuCloseClick();
  } else {
    close();
  }
  return true;
}

void TFormMain::MenuOpenClick() {
  if (open_running_ || model_.HasFile()) return;
  bool chosen = false;
  {
    // The hourglass stays over the window while the dialog is open; the
    // dialog keeps its own cursor.
    setCursor(Qt::WaitCursor);
    struct RestoreCursor {
      QWidget* w;
      ~RestoreCursor() { w->unsetCursor(); }
    } restore{this};
    chosen = run_file_dialog_(*controls_.OpenDialog);
  }
  if (!chosen) return;
  const QStringList files = controls_.OpenDialog->selectedFiles();
  if (files.isEmpty()) return;
  OpenFile(files.front());
}

void TFormMain::OpenFile(const QString& file_name) {
  if (open_running_ || model_.HasFile()) return;
  {
    WaitCursorGuard wait;
    OpenRunningScope running(this);
    Open(file_name);
  }
  if (options_->Options.AutoMode != 0) ButtonTrimSilenceClick();
}

void TFormMain::Open(const QString& file_name) {
  opened_file_name_ = file_name;
  model_.OpenStarting(QFileInfo(file_name).fileName().toStdString());
  RenderInformation();

  // A failed open throws before the model takes anything over.
  model_.Opened(Document::Open(LocalPath(file_name), FrameLimit::kWindow, progress_));
  advanced_info_->FillAdvancedInfo(model_.Report());
  Render();
}

namespace {

// A save's progress on the window's bar. The document resets it when the
// writing starts, after its checks: from then on the window ends in the
// no-file state, whatever happens. The in-place pass that only reads waits
// a millisecond between batches, so that the rest of the desktop gets a
// moment.
class SaveProgress final : public Progress {
 public:
  SaveProgress(Progress& bar, std::function<void()> writing_starts)
      : bar_(bar), writing_starts_(std::move(writing_starts)) {}
  void Reset(std::uint32_t total) override {
    if (!started_) {
      started_ = true;
      writing_starts_();
    }
    bar_.Reset(total);
  }
  void Update(std::uint32_t position) override { bar_.Update(position); }
  void LetEventsThrough() override { bar_.LetEventsThrough(); }
  void PauseBetweenReads() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  bool Started() const { return started_; }

 private:
  Progress& bar_;
  std::function<void()> writing_starts_;
  bool started_ = false;
};

}  // namespace

void TFormMain::MenuSaveClick() {
  if (options_->Options.AskBeforeOverwriting != 0) {
    const QString& source = OpenedFileName();
    const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    const QString question =
        QStringLiteral("'") + name +
        QStringLiteral(
            "' is going to be updated.\nDo you want to continue?\n\nNote: to disable this warning "
            "in the future, uncheck the option 'Ask before overwriting a file'.");
    if (!ask_yes_no_(QStringLiteral("Warning"), question)) return;
  }
  WaitCursorGuard wait;
  Save(false);
}

void TFormMain::MenuSaveAsClick() {
  const QString& source = OpenedFileName();
  QFileDialog* dialog = controls_.SaveDialog;
  dialog->setOption(QFileDialog::DontConfirmOverwrite, options_->Options.AskBeforeOverwriting == 0);
  // The dialog opens where the source lies, as it would after the open.
  dialog->setDirectory(QFileInfo(source).absolutePath());
  dialog->selectFile(TrimmedName(controls_.EditName->text()));
  if (!run_file_dialog_(*dialog)) return;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return;
  RefuseSourceAsDestination(model_.File().Path(), LocalPath(chosen.front()));
  WaitCursorGuard wait;
  Save(true);
}

void TFormMain::Save(bool to_new_file) {
  const std::optional<SavePlan> plan = model_.PlanSave();
  if (!plan) return;  // a frame entry holds no number: nothing to write

  // Closing the window waits for the save, as it waits for an open.
  save_running_ = true;
  struct Finish {
    TFormMain* form;
    ~Finish() {
      form->save_running_ = false;
      form->writing_ = false;
      form->CloseIfPending();
    }
  } finish{this};
  SaveProgress progress(progress_, [this] {
    writing_ = true;
    RenderCommands();
  });
  // The model lets go of its document when the window leaves the file.
  const Document document = model_.File();
  SaveOutcome outcome = SaveOutcome::kUnchanged;
  try {
    if (to_new_file) {
      const QStringList chosen = controls_.SaveDialog->selectedFiles();
      outcome = document.SaveAs(*plan, chosen.isEmpty() ? std::string() : LocalPath(chosen.front()),
                                progress);
    } else {
      outcome = document.SaveInPlace(*plan, progress);
    }
  } catch (...) {
    if (progress.Started()) EnterNoFileState();
    throw;
  }
  // In place with nothing to change, the file is left alone, and the window
  // is done with it all the same.
  if (progress.Started() || outcome == SaveOutcome::kUnchanged) EnterNoFileState();
}

void TFormMain::CloseIfPending() {
  if (!close_pending_) return;
  close_pending_ = false;
  QTimer::singleShot(0, this, &QWidget::close);
}

void TFormMain::MenuCloseClick() {
  model_.Close();
  Render();
}

void TFormMain::MenuOptionsClick() {
  options_->exec();
  UpdateDiskSpaceSavingDisplay();
}

void TFormMain::MenuAboutClick() {
  ShowAboutBox(this);
}

void TFormMain::MenuExitClick() {
  close();
}

void TFormMain::ButtonAdvancedInfoClick() {
  advanced_info_->PageControlInfo->setCurrentWidget(advanced_info_->TabSheetFrames);
  advanced_info_->exec();
}

void TFormMain::ButtonTrimSilenceClick() {
  const std::optional<DecodedSilenceSettings> smart = SmartSilenceOf(options_->Options);
  bool all_silent = false;
  {
    // Decoding the two ends takes a moment.
    WaitCursorGuard wait;
    all_silent = model_.ProposeSilence(smart);
  }
  Render();
  if (all_silent) {
    QMessageBox::information(
        this, QString::fromLatin1(kApplicationTitle),
        FromStd(AllSilentText(smart->ThresholdDb)));
  }
}

void TFormMain::EnterNoFileState() {
  model_.EnterNoFileState();
  Render();
}

// ---- the trim entries ---------------------------------------------------------

int TFormMain::SpinEditBeginFValue() const {
  return static_cast<int>(Reading(controls_.SpinEditBeginF).value_or(-1));
}

int TFormMain::SpinEditEndFValue() const {
  return static_cast<int>(Reading(controls_.SpinEditEndF).value_or(-1));
}

void TFormMain::SpinEditBeginSChange() {
  if (rendering_ != 0) return;
  model_.TimeChanged(TrimEnd::kBegin, controls_.TimeSpinBeginS->GetSeconds());
  Render();
}

void TFormMain::SpinEditEndSChange() {
  if (rendering_ != 0) return;
  model_.TimeChanged(TrimEnd::kEnd, controls_.TimeSpinEndS->GetSeconds());
  Render();
}

void TFormMain::SpinEditBeginFChange() {
  if (rendering_ != 0) return;
  model_.FramesChanged(TrimEnd::kBegin, Reading(controls_.SpinEditBeginF));
  Render();
}

void TFormMain::SpinEditEndFChange() {
  if (rendering_ != 0) return;
  model_.FramesChanged(TrimEnd::kEnd, Reading(controls_.SpinEditEndF));
  Render();
}

bool TFormMain::OpenFromArguments(const QStringList& arguments, QString& error) {
  QStringList files;
  bool options_end = false;
  for (const QString& argument : arguments) {
    if (!options_end && argument == QLatin1String("--")) {
      options_end = true;
    } else if (!options_end && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      error = QStringLiteral("unknown option %1").arg(argument);
      return false;
    } else {
      files << argument;
    }
  }
  QStringList paths;
  for (const QString& file : files) paths << QFileInfo(file).absoluteFilePath();
  if (!paths.isEmpty()) {
    QTimer::singleShot(0, this, [this, paths] { OpenPaths(paths); });
  }
  return true;
}

void TFormMain::OpenPaths(const QStringList& paths) {
  std::vector<std::string> list;
  for (const QString& path : paths) list.push_back(LocalPath(path));
  const OpenRequest request = SortOutPaths(list);
  RunHandler([this, &request] {
    if (!request.error.empty()) throw trimException(request.error);
    if (!request.single.empty()) {
      OpenFile(QString::fromStdString(request.single));
      return;
    }
    QStringList files;
    for (const std::string& file : request.batch) files << QString::fromStdString(file);
    StartBatch(files);
  });
}

void TFormMain::StartBatch(const QStringList& files) {
  const ui::Options& o = options_->Options;
  if (o.AskBeforeOverwriting != 0) {
    const QString question =
        QStringLiteral(
            "%1 files are going to be changed in place.\nDo you want to continue?\n\n"
            "Note: to disable this warning in the future, uncheck the option 'Ask "
            "before overwriting a file'.")
            .arg(files.size());
    if (!ask_yes_no_(QStringLiteral("Warning"), question)) return;
  }
  BatchSettings settings;
  settings.remove_silence = o.BatchRemoveSilence != 0;
  settings.smart = SmartSilenceOf(o);
  settings.save = CurrentSaveOptions();
  settings.make_preview = o.BatchCreateThumbnail != 0;
  settings.preview_start_ms = static_cast<std::uint64_t>(o.ThumbnailStart) * 1000;
  settings.preview_length_ms = static_cast<std::uint64_t>(o.ThumbnailLength) * 1000;
  delete batch_;
  batch_ = new TFormBatch(files, settings, o.BatchCreateLog != 0, o.AskBeforeOverwriting != 0,
                          ask_yes_no_, this);
  batch_->setWindowModality(Qt::ApplicationModal);
  batch_->show();
  batch_->Start();
}

// ---- events ----------------------------------------------------------------

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    bool consumed = false;
    RunHandler([this, key, &consumed] { consumed = FormKeyPress(key); });
    if (consumed) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!activated_ && !event->spontaneous()) {
    activated_ = true;
    RunHandler([this] { FormActivate(); });
  }
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (open_running_ || save_running_) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

QStringList TFormMain::DroppedPaths(const QMimeData* data) const {
  if (open_running_ || model_.HasFile() || !data || !data->hasUrls()) return {};
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() && !info.isDir()) return {};
    paths << info.absoluteFilePath();
  }
  return paths;
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedPaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // Opened once the drop is over, so that the dragging program is not kept
  // waiting by the analysis, a question or an error box.
  QTimer::singleShot(0, this, [this, paths] { OpenPaths(paths); });
}

}  // namespace vestrak::ui
