#pragma once

// The window's batch: the files in order, where each one is (waiting,
// working, done, failed) and what came of it, what the batch window's
// summary says, and where the batch log goes. No Qt and no threads: the
// batch window feeds it what the worker reports and shows it again.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/save_plan.h"

namespace vestrak::ui {

enum class BatchFileState { kWaiting, kWorking, kDone, kFailed };

// "waiting", "working", "done", "failed"
const char* BatchStateText(BatchFileState state);

struct BatchFile {
  std::string path;
  BatchFileState state = BatchFileState::kWaiting;
  std::string result;    // what was done, or the error message as shown
  std::string log_line;  // the file's line in the batch log
  std::int64_t bytes_saved = 0;
};

class BatchModel {
 public:
  explicit BatchModel(std::vector<std::string> paths);

  const std::vector<BatchFile>& Files() const { return files_; }

  // The file worked on next, or none when every file has had its turn or
  // the batch was cancelled.
  std::optional<std::size_t> Next() const;
  void Started(std::size_t index);
  // `all_silent`: the decoded proposal found the whole file silent, which
  // its result and log line then say.
  void Done(std::size_t index, const SaveSummary& summary, bool all_silent = false);
  void Failed(std::size_t index, const std::string& message);

  // "Cancel": the file being worked on is finished, no other starts.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }
  // No file is working and none will start.
  bool Finished() const;

  int DoneCount() const;
  int FailedCount() const;
  // Files that have had their turn, done or failed.
  int FinishedCount() const { return DoneCount() + FailedCount(); }
  std::int64_t BytesSaved() const;

  // "3 files done, 1 failed, 33360 bytes saved", and ", cancelled" when the
  // batch stopped early.
  std::string SummaryText() const;
  // The log's lines, one per file that had its turn, in order.
  std::vector<std::string> LogLines() const;

 private:
  std::vector<BatchFile> files_;
  bool cancelled_ = false;
};

// The batch log's name for a batch started at `local_time`:
// "vestrak-YYYYMMDD-HHMMSS.log".
std::string BatchLogName(const std::tm& local_time);

// Where the batch log may go, in the order to try: the folder of the first
// file, then $XDG_STATE_HOME/Vestrak (`xdg_state_home` when it is an
// absolute path, else `home`/.local/state).
std::vector<std::string> BatchLogFolders(const std::string& first_file,
                                         const std::string& xdg_state_home,
                                         const std::string& home);

}  // namespace vestrak::ui
