/*
 * Sorts the paths given to the window into one file, a batch or an error, and works on one batch
 * file. A batch file is opened with no frame limit, given an optional silence cut, planned and
 * saved in place, and then optionally previewed from the saved file. Previews are named by
 * PreviewName beside their source, and PreviewSourceOf undoes that naming, so a folder scan can
 * leave out previews an earlier batch made.
 */
#include "ui/batch_work.h"

#include <filesystem>
#include <set>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "core/io/audio_files.h"
#include "text/display_text.h"

namespace vestrak::ui {

namespace {

// The file whose preview `path` is named as, or "" when it is named as none.
std::string PreviewSourceOf(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string stem = file.stem().string();
  const std::string suffix = kPreviewSuffix;
  // E.g. "/m/song - preview.mp3" has the stem "song - preview", 14 characters against the suffix's
  // 10, and gives "/m/song.mp3". A stem that is only the suffix gives "".
  if (stem.size() <= suffix.size() || !stem.ends_with(suffix)) return {};
  return (file.parent_path() / (stem.substr(0, stem.size() - suffix.size()) +
                                file.extension().string()))
      .string();
}

// The preview of the file as it now is, after its own save.
void MakePreview(const std::string& path, const BatchSettings& settings, Progress& progress,
                 const ReplacePreview& replace_preview) {
  const std::string destination = PreviewPathOf(path);
  std::error_code error;
  // If the check itself fails, exists reports false, so replace_preview is not asked and the
  // preview is made.
  if (std::filesystem::exists(destination, error) && !replace_preview(destination)) return;
  // Opened again from disk, so the preview is cut from the file as the in-place save left it.
  const Document document = Document::Open(path, FrameLimit::kNone, progress);
  const Selection selection = PreviewSelection(document.Report(), settings.preview_start_ms,
                                               settings.preview_length_ms);
  SaveOptions options = settings.save;
  // Changes a copy: settings.save stays as it was for the next file.
  options.PreserveDate = false;
  const SavePlan plan = document.Plan(selection, options);
  // A selection that keeps no frame throws here, so no empty preview is written.
  if (plan.KeptFrames == 0) throw trimException(kNothingKeptMessage);
  document.SaveAs(plan, destination, progress);
}

}  // namespace

OpenRequest SortOutPaths(const std::vector<std::string>& paths) {
  OpenRequest request;
  std::error_code error;
  // A lone path that is not a directory, or cannot be checked, opens as a single file without
  // further checks.
  if (paths.size() == 1 && !std::filesystem::is_directory(paths.front(), error)) {
    request.single = paths.front();
    return request;
  }
  for (const std::string& path : paths) {
    if (!std::filesystem::is_directory(path, error)) {
      // Files among several paths join the batch as given, unchecked.
      request.batch.push_back(path);
      continue;
    }
    try {
      const std::vector<FoundFile> found = FindAudioFiles(path, false);
      if (found.empty()) {
        // A single empty folder throws away the batch built so far, and the error names that
        // folder.
        request.error = std::string(kNoAudioFilesMessage) + " " + path;
        request.batch.clear();
        return request;
      }
      std::set<std::string> names;
      // Every found path is collected first, so a preview is skipped only when its source is in
      // the same listing.
      for (const FoundFile& file : found) names.insert(file.path);
      for (const FoundFile& file : found) {
        // The preview an earlier batch made of a file beside it is no song
        // of its own: it would be cut again and get a preview of itself.
        const std::string source = PreviewSourceOf(file.path);
        if (!source.empty() && names.contains(source)) continue;
        request.batch.push_back(file.path);
      }
    } catch (const trimException& e) {
      request.error = e.what();
      request.batch.clear();
      return request;
    }
  }
  return request;
}

std::string PreviewPathOf(const std::string& path) {
  const std::filesystem::path source(path);
  return (source.parent_path() /
          PreviewName(source.stem().string(), source.extension().string()))
      .string();
}

BatchFileResult WorkOnBatchFile(const std::string& path, const BatchSettings& settings,
                                Progress& progress, const ReplacePreview& replace_preview) {
  const Document document = Document::Open(path, FrameLimit::kNone, progress);
  BatchFileResult result;
  Selection selection;
  // Without remove_silence the selection stays default-constructed, so the save only cleans up.
  if (settings.remove_silence) {
    const Document::SilenceCut proposal = document.ProposeSilenceCut(settings.smart);
    selection = proposal.Cut;
    result.all_silent = proposal.AllSilent;
  }
  const SavePlan plan = document.Plan(selection, settings.save);
  // The summary comes from the plan, before the save runs.
  result.summary = Summarise(document.Report(), plan);
  document.SaveInPlace(plan, progress);
  // The preview comes after the save, so it is made from the saved file. If it throws, the file
  // stays saved but no result is returned, and the exception goes to the caller.
  if (settings.make_preview) MakePreview(path, settings, progress, replace_preview);
  return result;
}

}  // namespace vestrak::ui
