#pragma once

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/batch_model.h"
#include "ui/batch_work.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace vestrak::ui {

// The batch window: the files of a batch as a list, each with its state and
// result, a progress bar for the current file and one for the batch, and a
// summary line. One thread works through the files one after the other, so
// the window keeps answering; "Cancel" lets the current file finish and
// starts no other, "Close" closes once the batch is over. The state lives in
// a BatchModel, changed on the window's thread only.
class TFormBatch : public QDialog {
  Q_OBJECT

 public:
  // Asked (caption, text) on the window's thread; true for Yes.
  using YesNoQuestion = std::function<bool(const QString&, const QString&)>;

  TFormBatch(const QStringList& files, const BatchSettings& settings, bool create_log,
             bool ask_before_replacing, YesNoQuestion ask, QWidget* parent = nullptr);
  ~TFormBatch() override;

  // Starts the first file.
  void Start();
  void ButtonCancelClick();
  void ButtonCloseClick();

  const BatchModel& Model() const { return model_; }
  // Where the batch log was written; empty before the end or without one.
  const QString& LogPath() const { return log_path_; }

  QTreeWidget* ListFiles;
  QLabel* LabelCurrent;
  QProgressBar* ProgressBarFile;
  QProgressBar* ProgressBarBatch;
  QLabel* LabelSummary;
  QLabel* LabelLog;
  QPushButton* ButtonCancel;
  QPushButton* ButtonClose;

  static constexpr int kClientWidth = 620;
  static constexpr int kClientHeight = 320;

 signals:
  // The batch is over: every file had its turn, or it was cancelled.
  void Finished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  class WorkerProgress;

  void WorkThrough(const std::vector<std::string>& paths);
  void FileStarted(std::size_t index);
  void FileFinished(std::size_t index, bool ok, const BatchFileResult& result,
                    const std::string& message);
  void WorkerEnded();
  void EndBatch();
  // "Close" is offered: the worker is gone and the batch ended.
  bool Over() const;
  // The batch log ("&Create a LOG file"): opened when the batch starts, in
  // the first folder that takes it, a line added as each file ends.
  void OpenLog();
  void AppendToLog(const std::string& line);
  void CloseLog();
  void LogFailed(const std::string& reason);
  void RenderRow(std::size_t index);
  void RenderProgress();
  bool AskReplacePreview(const std::string& path);

  BatchModel model_;
  BatchSettings settings_;
  bool create_log_;
  bool ask_before_replacing_;
  YesNoQuestion ask_;
  std::tm started_at_{};
  std::unique_ptr<WorkerProgress> progress_;
  std::thread worker_;
  std::atomic<bool> cancel_requested_{false};  // read by the worker between files
  QTimer* progress_timer_;
  std::ofstream log_;
  QString log_path_;
};

}  // namespace vestrak::ui
