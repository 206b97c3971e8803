#pragma once

// Writes the result of a trim: the kept frames, whole and in stream order,
// with CRC words filled in when the repair applies, then the kept tags. Either
// to a new file, or over the source by moving the kept frames down inside a
// read-write mapping and cutting the file at the end of the kept data.

#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/scan/analysis_report.h"
#include "core/base/messages.h"
#include "core/io/mapped_file.h"

namespace vestrak {

// What the writer asks of the window (or of whatever stands in for it), in
// the order a save calls them.
class SaveHooks {
 public:
  virtual ~SaveHooks() = default;
  // Saving again and closing are disabled from here until the file is opened again.
  virtual void DisableSaveCommands() {}
  virtual void ProgressReset(std::uint32_t maximum) { (void)maximum; }
  virtual void ProgressUpdate(std::uint32_t position) { (void)position; }
  // Lets the user interface handle pending events; called every 256 frames.
  virtual void ProcessMessages() {}
  // The window returns to its no-file state ("- done -").
  virtual void EnterNoFileState() {}
  // In place, every 256 frames while no frame has had to move yet: gives the
  // rest of the desktop a moment during a long pass that only reads. A front
  // end without an event loop has no reason to wait.
  virtual void PauseWhileNothingMoved() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read when they are needed: the tags' fate at the start (leading tag) and
  // after the frames (trailing tag), the date at the very end.
  virtual bool KeepId3Tag() = 0;
  virtual bool PreserveDates() = 0;
};

struct SaveRequest {
  std::string Source;                    // the analysed file
  bool ToNewFile = false;                // false: compact the source in place
  std::string Destination;               // the new file, when ToNewFile
  std::int64_t Begin = 0;                // frames cut at the start; negative: no valid number
  std::int64_t End = 0;                  // frames cut at the end; negative: no valid number
  std::uint64_t ExpectedOutputSize = 0;  // as the selection arithmetic gave it
  bool FixMissingCrc = true;
};

enum class SaveOutcome {
  kNothingDone,  // a frame count was not a number; the window stays as it was
  kUnchanged,    // in place, and the file would not change: nothing touched
  kWritten,
};

// The system calls the writer makes, gathered so that tests can make any
// one of them fail.
struct WriterCalls {
  std::function<MappedFile(const std::string& path, MapAccess access)> Map;
  std::function<int(const char* path, int flags, mode_t mode)> Open;
  std::function<ssize_t(int fd, const struct iovec* pieces, int count)> Writev;
  // Copies `length` bytes of the source from `*offset` on to the
  // destination's position, as copy_file_range does. Empty: never used, all
  // bytes go through Writev.
  std::function<ssize_t(int in_fd, off_t* offset, int out_fd, std::size_t length)> CopyRange;
  std::function<int(int fd)> Close;
  std::function<int(const char* path, off_t length)> Truncate;
  std::function<int(const char* path, const struct timespec& modified)> SetModifiedTime;
};
const WriterCalls& SystemWriterCalls();

// True when both paths name one existing file (same device and inode),
// whatever the spelling: a symbolic or hard link, "./", another case.
bool IsSameFile(const std::string& a, const std::string& b);

// Carries out the save. Throws trimException with the program's message; what
// is left on disk and which hooks ran by then follow the save's failure rules.
SaveOutcome SaveTrimmed(const AnalysisReport& report, const SaveRequest& request, SaveHooks& hooks,
                        const WriterCalls& calls = SystemWriterCalls());

}  // namespace vestrak
