#pragma once

// What `trim`, `preview` and `info` share when they work through many files:
// the inputs (folders searched with -r), working on several files at once
// (-j) with the output kept in input order, a progress line on a terminal,
// and the batch log (--log).

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vestrak::cli {

struct BatchOptions {
  bool recursive = false;             // -r: folders are searched
  int jobs = 1;                       // -j N: files worked on at once
  std::optional<std::string> log;     // --log FILE
  bool progress_on_terminal = false;  // set by main when standard error is a terminal
};

// Registers -r, -j and --log on `command`; `with_log` only where a batch
// writes files.
void AddBatchOptions(CLI::App& command, BatchOptions& options, bool with_log);

// One input: a file named on the command line or found in a folder.
struct BatchInput {
  std::string path;
  std::string relative;  // its folder below the folder given ("" for a file given itself)
  std::string error;     // why it cannot be worked on (a folder without -r ...), else empty
};

// The inputs in order: files as given; with -r, folders replaced by the
// audio files in them and in the folders below (sorted).
std::vector<BatchInput> ExpandInputs(const std::vector<std::string>& arguments, bool recursive);

// What working on one file gave.
struct FileReport {
  bool failed = false;
  std::string out;  // for standard output
  std::string err;  // for standard error (the message, when failed)
  std::string log;  // the file's line in the batch log
};

// Runs `work` on every input, `options.jobs` at a time; writes each report
// to `out` and `err` in input order, the log lines to the log file. An
// input with an error fails without `work`. Returns 0, or 1 when any file
// failed (or the log could not be written).
int RunBatch(const std::vector<BatchInput>& inputs, const BatchOptions& options,
             const std::function<FileReport(const BatchInput&)>& work, std::ostream& out,
             std::ostream& err);

}  // namespace vestrak::cli
