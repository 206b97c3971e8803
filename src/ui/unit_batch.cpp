/*
 * Runs a batch of files on one worker thread and shows its progress in a dialog. The constructor
 * copies the paths into a BatchModel and makes one list row per file. Start opens the log and
 * launches the thread, which calls WorkOnBatchFile for each file and posts FileStarted,
 * FileFinished and finally WorkerEnded to the window's thread; the model and the widgets change
 * only there. Across threads the two sides share only WorkerProgress's atomic counters and the
 * cancel flag, and a 50 ms timer polls the counters. EndBatch stops the timer, closes the log,
 * offers "Close" and emits Finished; until then the window refuses to close.
 */
#include "ui/unit_batch.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ui/window_font.h"

namespace vestrak::ui {

// The worker's progress, read by the window's timer: plain numbers, safe to
// write on one thread and read on another.
class TFormBatch::WorkerProgress final : public Progress {
 public:
  void Reset(std::uint32_t total) override {
    position_ = 0;
    total_ = total;
  }
  void Update(std::uint32_t position) override { position_ = position; }
  void LetEventsThrough() override {}
  // How far the current step is, in thousandths.
  int Permille() const {
    const std::uint64_t total = total_;
    // The position is widened to 64 bits before it is multiplied by 1000, so the product cannot
    // overflow. For example, 3,000,000 of 4,000,000 gives 750, and a total of 0 gives 0.
    return total == 0 ? 0 : static_cast<int>(std::uint64_t{position_} * 1000 / total);
  }

 private:
  std::atomic<std::uint32_t> total_{0};
  std::atomic<std::uint32_t> position_{0};
};

namespace {

// The column indices follow the order of the header labels set in the constructor.
enum Column { kColumnFile, kColumnState, kColumnResult };

QProgressBar* NewProgressBar(QWidget* parent, int top, int maximum) {
  auto* bar = new QProgressBar(parent);
  // The bar spans the client width less an 8-pixel margin on each side.
  bar->setGeometry(8, top, TFormBatch::kClientWidth - 16, 16);
  bar->setRange(0, maximum);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

QLabel* NewLine(QWidget* parent, int top) {
  auto* label = new QLabel(parent);
  label->setGeometry(8, top, TFormBatch::kClientWidth - 16, 15);
  return label;
}

}  // namespace

TFormBatch::TFormBatch(const QStringList& files, const BatchSettings& settings, bool create_log,
                       bool ask_before_replacing, YesNoQuestion ask, QWidget* parent)
    : QDialog(parent),
      model_([&files] {
        // Each QString is converted with toStdString, which gives UTF-8, for the model.
        std::vector<std::string> paths;
        for (const QString& file : files) paths.push_back(file.toStdString());
        return paths;
      }()),
      settings_(settings),
      create_log_(create_log),
      ask_before_replacing_(ask_before_replacing),
      ask_(std::move(ask)),
      progress_(std::make_unique<WorkerProgress>()) {
  setWindowTitle(QStringLiteral("Batch"));
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);

  ListFiles = new QTreeWidget(this);
  ListFiles->setGeometry(8, 8, kClientWidth - 16, 185);
  ListFiles->setRootIsDecorated(false);
  ListFiles->setHeaderLabels(
      {QStringLiteral("File"), QStringLiteral("State"), QStringLiteral("Result")});
  ListFiles->setColumnWidth(kColumnFile, 140);
  ListFiles->setColumnWidth(kColumnState, 55);
  ListFiles->header()->setStretchLastSection(true);
  // One row is made per model file, in the same order, so a row's index is the model's index;
  // RenderRow depends on this.
  for (const BatchFile& file : model_.Files()) {
    auto* item = new QTreeWidgetItem(ListFiles);
    const QString path = QString::fromStdString(file.path);
    item->setText(kColumnFile, QFileInfo(path).fileName());
    item->setToolTip(kColumnFile, path);
  }
  for (std::size_t i = 0; i < model_.Files().size(); ++i) RenderRow(i);

  LabelCurrent = NewLine(this, 200);
  // The file bar counts in thousandths. The batch bar gives 1000 to each file, so with three
  // files, one done and the current one at 500, it shows 1500 of 3000.
  ProgressBarFile = NewProgressBar(this, 217, 1000);
  ProgressBarBatch = NewProgressBar(this, 237, static_cast<int>(model_.Files().size()) * 1000);
  LabelSummary = NewLine(this, 258);
  LabelLog = NewLine(this, 274);
  // Making the label selectable lets the log path be copied.
  LabelLog->setTextInteractionFlags(Qt::TextSelectableByMouse);

  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setGeometry(kClientWidth - 152, 290, 69, 25);
  ButtonClose = new QPushButton(QStringLiteral("Close"), this);
  ButtonClose->setGeometry(kClientWidth - 77, 290, 69, 25);
  // Close stays disabled until EndBatch enables it.
  ButtonClose->setEnabled(false);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormBatch::ButtonCancelClick);
  connect(ButtonClose, &QPushButton::clicked, this, &TFormBatch::ButtonCloseClick);

  progress_timer_ = new QTimer(this);
  progress_timer_->setInterval(50);
  connect(progress_timer_, &QTimer::timeout, this, &TFormBatch::RenderProgress);

  // The start time is taken when the window is built and later names the log file.
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &started_at_);
  LabelSummary->setText(QString::fromStdString(model_.SummaryText()));
}

TFormBatch::~TFormBatch() {
  cancel_requested_ = true;  // the file being worked on ends whole, no other starts
  // Joining here waits for the worker's current file to end before the members it uses are
  // destroyed.
  if (worker_.joinable()) worker_.join();
}

void TFormBatch::Start() {
  progress_timer_->start();
  if (create_log_) OpenLog();
  if (model_.Finished()) {  // cancelled before it began
    // When Cancel before Start has already ended the batch and enabled Close, this check keeps
    // EndBatch from running a second time.
    if (!ButtonClose->isEnabled()) EndBatch();
    return;
  }
  // The worker gets its own copy of the paths, so it never reads the model, which changes on the
  // window's thread.
  std::vector<std::string> paths;
  for (const BatchFile& file : model_.Files()) paths.push_back(file.path);
  worker_ = std::thread([this, paths = std::move(paths)] { WorkThrough(paths); });
}

// On the worker's thread: the files one after the other, each handed to the
// window as it starts and ends, until all are done or "Cancel" was pressed.
// The worker does not wait for the window between files.
void TFormBatch::WorkThrough(const std::vector<std::string>& paths) {
  // The cancel flag is checked only before each file, so a file that has begun always runs to its
  // end.
  for (std::size_t index = 0; index < paths.size() && !cancel_requested_; ++index) {
    // Resetting to 0 makes Permille read 0 until the file's work sets its own total.
    progress_->Reset(0);
    // Queued means the call runs later on the window's thread, and the worker goes on without
    // waiting.
    QMetaObject::invokeMethod(
        this, [this, index] { FileStarted(index); }, Qt::QueuedConnection);
    bool ok = true;
    BatchFileResult result;
    std::string message;
    try {
      result =
          WorkOnBatchFile(paths[index], settings_, *progress_, [this](const std::string& preview) {
            bool replace = false;
            // A blocking queued call runs the question on the window's thread and holds the worker
            // until the answer comes, so capturing `preview` by reference stays valid.
            QMetaObject::invokeMethod(
                this, [this, &preview] { return AskReplacePreview(preview); },
                Qt::BlockingQueuedConnection, &replace);
            return replace;
          });
    } catch (const std::exception& e) {
      ok = false;
      message = e.what();
    }
    // The result and the message are captured by value because the worker's locals are gone before
    // the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, index, ok, result, message] { FileFinished(index, ok, result, message); },
        Qt::QueuedConnection);
  }
  // This is posted after every FileFinished, and queued calls from one thread to the same object
  // run in order, so WorkerEnded sees every file finished.
  QMetaObject::invokeMethod(
      this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
}

void TFormBatch::FileStarted(std::size_t index) {
  // The model is changed only here on the window's thread, never from the worker.
  model_.Started(index);
  RenderRow(index);
  LabelCurrent->setText(QString::fromStdString(model_.Files()[index].path));
}

bool TFormBatch::AskReplacePreview(const std::string& path) {
  // With the question turned off, every existing preview is replaced.
  if (!ask_before_replacing_) return true;
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  return ask_(QStringLiteral("Warning"),
              QStringLiteral("'%1' already exists.\nDo you want to replace it?").arg(name));
}

void TFormBatch::FileFinished(std::size_t index, bool ok, const BatchFileResult& result,
                              const std::string& message) {
  if (ok) {
    model_.Done(index, result.summary, result.all_silent);
  } else {
    model_.Failed(index, message);
  }
  // The log line is the one the model has just made for this file.
  AppendToLog(model_.Files()[index].log_line);
  RenderRow(index);
  // The bars are updated at once instead of waiting for the next timer tick.
  RenderProgress();
}

void TFormBatch::WorkerEnded() {
  // The worker posted this as its last act, so the join returns almost at once.
  worker_.join();
  EndBatch();
}

void TFormBatch::EndBatch() {
  // With the timer stopped and the model finished, the final RenderProgress sets the file bar to 0
  // and the batch bar to the finished count times 1000.
  progress_timer_->stop();
  LabelCurrent->clear();
  CloseLog();
  RenderProgress();
  ButtonCancel->setEnabled(false);
  ButtonClose->setEnabled(true);
  // With Close made the default and given focus, Enter closes the window.
  ButtonClose->setDefault(true);
  ButtonClose->setFocus();
  emit Finished();
}

void TFormBatch::OpenLog() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::string reason;
  // The candidate folders come from the first file's path and the two variables, with an unset
  // variable passed as empty; the first folder where the log opens is used.
  for (const std::string& folder : BatchLogFolders(
           model_.Files().front().path, state_home ? state_home : "", home ? home : "")) {
    std::error_code error;
    // Errors from create_directories are ignored, because the open that follows reports any
    // failure.
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/" + BatchLogName(started_at_);
    // Truncating means an earlier log with the same name is overwritten.
    log_.open(path, std::ios::out | std::ios::trunc);
    if (!log_.is_open()) {
      // The reason keeps the errno text of the latest failure only.
      reason = std::strerror(errno);
      continue;
    }
    log_path_ = QString::fromStdString(path);
    LabelLog->setText(QStringLiteral("Log: %1").arg(log_path_));
    return;
  }
  // This is reached only when no folder took the log; with no folders at all, the reason is empty.
  LogFailed(reason);
}

void TFormBatch::AppendToLog(const std::string& line) {
  if (!log_.is_open()) return;
  // Line by line, so that what was done is on record even if the batch
  // never gets to its end.
  log_ << line << '\n' << std::flush;
  // After a failed write, LogFailed closes the stream, so every later line is dropped.
  if (!log_) LogFailed("error writing " + log_path_.toStdString());
}

void TFormBatch::CloseLog() {
  if (!log_.is_open()) return;
  log_.close();
  // Closing flushes the stream, and that flush can fail, so the state is checked after the close.
  if (!log_) LogFailed("error writing " + log_path_.toStdString());
}

void TFormBatch::LogFailed(const std::string& reason) {
  log_.close();
  // This text replaces the "Log: …" line.
  LabelLog->setText(
      QStringLiteral("The log could not be written: %1.").arg(QString::fromStdString(reason)));
}

void TFormBatch::RenderRow(std::size_t index) {
  const BatchFile& file = model_.Files()[index];
  QTreeWidgetItem* item = ListFiles->topLevelItem(static_cast<int>(index));
  item->setText(kColumnState, QString::fromLatin1(BatchStateText(file.state)));
  item->setText(kColumnResult, QString::fromStdString(file.result));
  item->setToolTip(kColumnResult, QString::fromStdString(file.result));
  // Scrolling keeps the file being worked on in view.
  if (file.state == BatchFileState::kWorking) ListFiles->scrollToItem(item);
}

bool TFormBatch::Over() const {
  // Only EndBatch enables Close, so this is true only once the batch has ended.
  return ButtonClose->isEnabled();
}

void TFormBatch::RenderProgress() {
  const bool working = !model_.Finished();
  // When the batch is over the file bar falls back to 0, whatever the worker's last count was.
  const int current = working ? progress_->Permille() : 0;
  ProgressBarFile->setValue(current);
  ProgressBarBatch->setValue(model_.FinishedCount() * 1000 + current);
  LabelSummary->setText(QString::fromStdString(model_.SummaryText()));
}

void TFormBatch::ButtonCancelClick() {
  model_.Cancel();
  // The atomic flag is what the worker reads before each next file; the model's Cancel updates the
  // states the window shows.
  cancel_requested_ = true;
  ButtonCancel->setEnabled(false);
  // Before the first file starts the batch ends here; once the worker runs,
  // it ends when the worker has let its file finish.
  if (!worker_.joinable() && !ButtonClose->isEnabled()) EndBatch();
}

void TFormBatch::ButtonCloseClick() {
  // accept closes the dialog with the Accepted result.
  accept();
}

void TFormBatch::closeEvent(QCloseEvent* event) {
  if (!Over()) {
    // While the batch is running, the title-bar close button does nothing.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormBatch::reject() {
  // Esc cancels like the button; the window closes only once the batch is over.
  if (!Over()) {
    // ButtonCancelClick ends the batch right away only before the worker starts; otherwise the
    // window stays open until WorkerEnded.
    ButtonCancelClick();
    return;
  }
  QDialog::reject();
}

}  // namespace vestrak::ui
