/*
 * Chooses and reserves output paths for the commands that write files, and runs their batches.
 * Destinations::Claim works out each input's path, either from -o or from the output folder plus
 * the input's relative folder. Under a mutex it records that path, so two inputs of one batch can
 * never claim the same file. RunWritingBatch prepares the output folder once, before any input,
 * then gives one shared Destinations to every job through RunBatch.
 */
#include "cli/outputs.h"

#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "text/display_text.h"

namespace vestrak::cli {
namespace {

namespace fs = std::filesystem;

void CreateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  // Another job may have made it at the same moment.
  if (error && !fs::is_directory(folder)) {
    throw trimException(std::string(kCantCreateFolderMessage) + " " + folder.string() + "\n" +
                        error.message());
  }
}

}  // namespace

std::string SavedExtension(const std::string& source, const Document& document) {
  const AnalysisReport& report = document.Report();
  // A plain stream keeps the source's extension. One inside a RIFF header gets an extension chosen
  // by its layer.
  if (!report.RiffHeader) return fs::path(source).extension().string();
  switch (report.Stream.LayerIndex) {
    case kLayer1:
      return ".mp1";
    case kLayer2:
      return ".mp2";
    default:
      return ".mp3";
  }
}

void PrepareOutputFolder(const std::string& folder) {
  CreateFolder(folder);
  // The folder needs write and search permission for files to be created in it; the errno from
  // access goes into the message.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    RaiseSystemError(std::string(kCantWriteFolderMessage) + " " + folder, errno);
  }
}

std::string Destinations::Claim(const BatchInput& input, const std::string& file_name) {
  fs::path destination;
  if (options_.output) {
    destination = *options_.output;
  } else {
    // When -o is not given, the output folder is used; `relative` is empty for a file named
    // directly, so its output lands in the folder itself.
    const fs::path folder = fs::path(*options_.output_dir) / input.relative;
    CreateFolder(folder);
    destination = folder / file_name;
  }
  const std::string shown = destination.string();
  // Claims are keyed by the weakly canonical path, so different spellings of one destination, such
  // as "./a.mp3" and "a.mp3", collide.
  const fs::path key = fs::weakly_canonical(destination);
  RefuseSourceAsDestination(input.path, shown);
  const std::lock_guard lock(mutex_);
  if (const auto earlier = claimed_.find(key); earlier != claimed_.end()) {
    throw trimException("Not written: " + shown + " is the output of " + earlier->second +
                        " already");
  }
  // The existence test runs under the same lock as the claim, and --overwrite skips it.
  if (!options_.overwrite && fs::exists(destination)) {
    throw trimException("Not written: " + shown + " exists already (--overwrite replaces it)");
  }
  // The claiming input's path is stored for the message a later collision shows.
  claimed_.emplace(key, input.path);
  return shown;
}

int RunWritingBatch(const std::vector<std::string>& files, const OutputOptions& outputs,
                    const BatchOptions& batch,
                    const std::function<FileReport(const BatchInput&, Destinations&)>& work,
                    std::ostream& out, std::ostream& err) {
  if (outputs.output_dir) {
    try {
      PrepareOutputFolder(*outputs.output_dir);
    } catch (const trimException& e) {
      err << "vestrak-cli: " << ShownMessage(e.what()) << '\n';
      return 1;
    }
  }
  Destinations destinations(outputs);
  return RunBatch(
      ExpandInputs(files, batch.recursive), batch,
      [&](const BatchInput& input) { return work(input, destinations); }, out, err);
}

std::string SingleOutputUsageError(const OutputOptions& outputs, const BatchOptions& batch,
                                   const std::vector<std::string>& files) {
  // -o names a single file, so it conflicts with more than one input and with -r. An empty string
  // means no conflict.
  if (outputs.output && (files.size() != 1 || batch.recursive)) {
    return "-o OUT takes exactly one input file";
  }
  return {};
}

}  // namespace vestrak::cli
