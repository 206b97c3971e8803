/*
 * Keeps each batch file's state and texts. Started moves a file from waiting to working, and Done
 * or Failed then settles it. Next offers the first waiting file but none while one is working, so
 * files run one at a time and in list order. The counts, byte total, summary and log lines are
 * worked out again from the file list on every call; only the cancel flag is kept beside it.
 */
#include "ui/batch_model.h"

#include <cstdio>
#include <filesystem>

#include "text/display_text.h"

namespace vestrak::ui {

const char* BatchStateText(BatchFileState state) {
  switch (state) {
    case BatchFileState::kWaiting:
      return "waiting";
    case BatchFileState::kWorking:
      return "working";
    case BatchFileState::kDone:
      return "done";
    case BatchFileState::kFailed:
      return "failed";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

BatchModel::BatchModel(std::vector<std::string> paths) {
  files_.reserve(paths.size());
  for (std::string& path : paths) {
    BatchFile file;
    file.path = std::move(path);
    files_.push_back(std::move(file));
  }
}

std::optional<std::size_t> BatchModel::Next() const {
  if (cancelled_) return std::nullopt;
  // A working file met before any waiting one stops the search: with done, working, waiting the
  // answer is none; with done, failed, waiting it is 2.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].state == BatchFileState::kWorking) return std::nullopt;
    if (files_[i].state == BatchFileState::kWaiting) return i;
  }
  return std::nullopt;
}

void BatchModel::Started(std::size_t index) {
  // at() throws std::out_of_range for an index past the list.
  files_.at(index).state = BatchFileState::kWorking;
}

void BatchModel::Done(std::size_t index, const SaveSummary& summary, bool all_silent) {
  BatchFile& file = files_.at(index);
  file.state = BatchFileState::kDone;
  // The result holds only the text without the name; the log line adds the path in front.
  file.result = BatchResultText(summary);
  file.log_line = BatchLogLine(file.path, summary);
  if (all_silent) {
    file.result += kAllSilentBatchNote;
    file.log_line += kAllSilentBatchNote;
  }
  file.bytes_saved = summary.BytesSaved;
}

void BatchModel::Failed(std::size_t index, const std::string& message) {
  BatchFile& file = files_.at(index);
  file.state = BatchFileState::kFailed;
  // The shown result gets ShownMessage's full stop, while the log line is built from the message
  // as it came.
  file.result = ShownMessage(message);
  file.log_line = BatchErrorLine(file.path, message);
}

bool BatchModel::Finished() const {
  for (const BatchFile& file : files_) {
    // Checked here because Next also gives none while a file is working, and that must not count
    // as finished.
    if (file.state == BatchFileState::kWorking) return false;
  }
  // With nothing working, the batch is finished once it is cancelled or no waiting file is left.
  return !Next().has_value();
}

int BatchModel::DoneCount() const {
  int count = 0;
  for (const BatchFile& file : files_) count += file.state == BatchFileState::kDone ? 1 : 0;
  return count;
}

int BatchModel::FailedCount() const {
  int count = 0;
  for (const BatchFile& file : files_) count += file.state == BatchFileState::kFailed ? 1 : 0;
  return count;
}

std::int64_t BatchModel::BytesSaved() const {
  std::int64_t bytes = 0;
  // Only Done sets bytes_saved, so failed and unstarted files add their default 0.
  for (const BatchFile& file : files_) bytes += file.bytes_saved;
  return bytes;
}

std::string BatchModel::SummaryText() const {
  const int done = DoneCount();
  // E.g. one done and nothing saved gives "1 file done, 0 failed, 0 bytes saved".
  std::string text = std::to_string(done) + (done == 1 ? " file" : " files") + " done, " +
                     std::to_string(FailedCount()) + " failed, " + std::to_string(BytesSaved()) +
                     " bytes saved";
  // A cancel that comes while the last file is working, which then settles, leaves every file
  // finished and adds nothing.
  if (cancelled_ && FinishedCount() < static_cast<int>(files_.size())) text += ", cancelled";
  return text;
}

std::vector<std::string> BatchModel::LogLines() const {
  std::vector<std::string> lines;
  for (const BatchFile& file : files_) {
    // Files that never had their turn have an empty log line and are left out.
    if (!file.log_line.empty()) lines.push_back(file.log_line);
  }
  return lines;
}

std::string BatchLogName(const std::tm& t) {
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the finished name is far
  // shorter than the 64-byte buffer.
  std::snprintf(name, sizeof name, "vestrak-%04d%02d%02d-%02d%02d%02d.log", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

std::vector<std::string> BatchLogFolders(const std::string& first_file,
                                         const std::string& xdg_state_home,
                                         const std::string& home) {
  std::vector<std::string> folders;
  std::string folder = std::filesystem::path(first_file).parent_path().string();
  // A bare file name has an empty parent path, so the log goes to the current folder.
  folders.push_back(folder.empty() ? "." : folder);
  // A relative $XDG_STATE_HOME counts as unset, as the XDG base directory rules say.
  const std::string state = !xdg_state_home.empty() && xdg_state_home.front() == '/'
                                ? xdg_state_home
                                : home + "/.local/state";
  folders.push_back(state + "/Vestrak");
  return folders;
}

}  // namespace vestrak::ui
