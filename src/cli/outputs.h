#pragma once

// Where the new files of a batch go, and the rules that keep them from
// overwriting anything by surprise: never the source itself, never the
// output of an earlier input, never an existing file without --overwrite.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"

namespace vestrak {
class Document;
}

namespace vestrak::cli {

struct OutputOptions {
  std::optional<std::string> output;      // -o OUT: one input only
  std::optional<std::string> output_dir;  // --output-dir DIR
  bool overwrite = false;
};

// The extension a saved file gets: the source's own, except that a RIFF/WAV
// wrapper is taken off and the file named for what it now is.
std::string SavedExtension(const std::string& source, const Document& document);

// Creates the output folder when it is missing and checks that files can be
// written in it. Throws trimException naming the folder and the system's
// reason.
void PrepareOutputFolder(const std::string& folder);

// Hands out destinations: one per input, checked against the rules above.
// Safe to use from several threads.
class Destinations {
 public:
  explicit Destinations(const OutputOptions& options) : options_(options) {}

  // The destination of `input`, named `file_name`: -o OUT as it is, or the
  // output folder, the input's sub-folder and `file_name` (the sub-folder is
  // created). Throws trimException when a rule refuses it.
  std::string Claim(const BatchInput& input, const std::string& file_name);

 private:
  const OutputOptions& options_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::string> claimed_;  // destination -> its input
};

// Runs a batch whose files may write into the output folder: makes the
// folder (a failure ends the run with status 1 before any file is read),
// then runs `work` on every input with the destinations it may claim.
int RunWritingBatch(const std::vector<std::string>& files, const OutputOptions& outputs,
                    const BatchOptions& batch,
                    const std::function<FileReport(const BatchInput&, Destinations&)>& work,
                    std::ostream& out, std::ostream& err);

// The usage error of -o OUT given with more than one input, or empty.
std::string SingleOutputUsageError(const OutputOptions& outputs, const BatchOptions& batch,
                                   const std::vector<std::string>& files);

}  // namespace vestrak::cli
