#pragma once

// One file of the window's batch, worked on from start to end: analysed with
// no frame limit, saved in place with the silence proposal or no cut, and
// given a preview beside it. Qt-free and safe to run on a worker thread, one
// file per call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/progress.h"
#include "core/edit/decoded_silence.h"
#include "core/edit/save_plan.h"

namespace vestrak::ui {

struct BatchSettings {
  bool remove_silence = false;  // cut the silence proposal, else clean up only
  // With remove_silence: the decoded proposal with these settings, else the
  // digital one.
  std::optional<DecodedSilenceSettings> smart;
  SaveOptions save;
  bool make_preview = false;
  std::uint64_t preview_start_ms = 0;
  std::uint64_t preview_length_ms = 30000;
};

// Asked with a preview's path when a file of that name exists: true to
// replace it, false to leave it (and make no preview).
using ReplacePreview = std::function<bool(const std::string&)>;

// What the window makes of the paths dropped on it or given on its command
// line: one file opens as ever; several, or any folder (its audio files,
// sorted), make a batch; a folder that cannot be read or holds no audio
// file gives an error instead.
struct OpenRequest {
  std::string single;              // the one file to open
  std::vector<std::string> batch;  // the files of a batch
  std::string error;               // why nothing opens
};
OpenRequest SortOutPaths(const std::vector<std::string>& paths);

// The path of the preview of `path`, beside it.
std::string PreviewPathOf(const std::string& path);

struct BatchFileResult {
  SaveSummary summary;      // what the in-place save did (all zero when nothing changed)
  bool all_silent = false;  // the decoded proposal found no loud frame, so cut nothing
};

// Works on the file at `path`. Throws trimException (or another
// std::exception) with the message of the step that failed; the file is
// then untouched, or completely saved when only its preview failed.
BatchFileResult WorkOnBatchFile(const std::string& path, const BatchSettings& settings,
                            Progress& progress, const ReplacePreview& replace_preview);

}  // namespace vestrak::ui
