/*
 * Registers the "preview" subcommand, checks its options and writes a short excerpt of each input.
 * AddPreviewCommand fills a PreviewOptions, and PreviewUsageError must accept it before RunPreview
 * runs, because later steps dereference the parsed times unchecked. RunPreview hands every input
 * to PreviewOne through RunWritingBatch, which makes the output folder first. PreviewOne opens the
 * document, turns the start and length texts into a selection, plans the save, and only then
 * claims a destination and writes.
 */
#include "cli/preview_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>

#include "cli/trim_command.h"
#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "text/display_text.h"

namespace vestrak::cli {
namespace {

FileReport PreviewOne(const PreviewOptions& options, Destinations& destinations,
                      const BatchInput& input) {
  NullProgress progress;
  const Document document = Document::Open(input.path, FrameLimit::kNone, progress);
  // Both times are dereferenced without a check, which relies on PreviewUsageError having accepted
  // them; they arrive as milliseconds, so "1:02.25" becomes 62250.
  const Selection selection =
      PreviewSelection(document.Report(), static_cast<std::uint64_t>(*ParseTimeText(options.start)),
                       static_cast<std::uint64_t>(*ParseTimeText(options.length)));
  SaveOptions save;
  save.KeepTags = !options.drop_tag;
  const SavePlan plan = document.Plan(selection, save);
  // An excerpt that keeps no frames throws here, before a destination is claimed or a file is
  // written.
  if (plan.KeptFrames == 0) throw trimException(kNothingKeptMessage);
  const std::filesystem::path source(input.path);
  // Claiming after planning means an input that fails above takes no destination, and a refused
  // destination throws before SaveAs writes anything.
  const std::string destination = destinations.Claim(
      input, PreviewName(source.stem().string(), SavedExtension(input.path, document)));
  document.SaveAs(plan, destination, progress);
  const StreamParameters& stream = document.Report().Stream;
  FileReport report;
  // Both frame counts are narrowed to 32 bits for SecondsText: the kept frames give the excerpt's
  // length and the first frame gives where it starts.
  report.out = input.path + " -> " + destination + ": " +
               SecondsText(stream, static_cast<std::uint32_t>(plan.KeptFrames)) + " from " +
               SecondsText(stream, static_cast<std::uint32_t>(plan.FirstFrame)) + " on\n";
  report.log = BatchLogLine(input.path, Summarise(document.Report(), plan));
  return report;
}

}  // namespace

CLI::App* AddPreviewCommand(CLI::App& app, PreviewOptions& o) {
  CLI::App* preview = app.add_subcommand(
      "preview",
      "Write a short excerpt of each file, whole frames from --start on for --length, as "
      "\"<name> - preview.<ext>\" into --output-dir DIR, or to -o OUT. A file too short for that "
      "gives its last --length seconds, or all of it.");
  preview->add_option("--start", o.start, "Where the excerpt starts, [[H:]MM:]SS[.fff] (default 0)")
      ->type_name("SECONDS");
  preview->add_option("--length", o.length, "How long it lasts, [[H:]MM:]SS[.fff]")
      ->type_name("SECONDS")
      ->required();
  preview->add_flag("--drop-tag", o.drop_tag, "Leave out the ID3 tags (ID3v1 and ID3v2)");
  preview
      ->add_option_function<std::string>(
          "-o,--output", [&o](const std::string& v) { o.outputs.output = v; },
          "The new file (one input only)")
      ->type_name("OUT");
  preview
      ->add_option_function<std::string>(
          "--output-dir", [&o](const std::string& v) { o.outputs.output_dir = v; },
          "Folder for the previews; made when missing, with the sub-folders of -r")
      ->type_name("DIR");
  preview->add_flag("--overwrite", o.outputs.overwrite,
                    "Replace a destination file that exists already");
  AddBatchOptions(*preview, o.batch, /*with_log=*/true);
  preview->add_option("FILE", o.files, "MPEG audio files, or folders of them")
      ->required()
      ->type_name("");
  return preview;
}

std::string PreviewUsageError(const PreviewOptions& o) {
  // --start is checked before --length, so the message names the first bad text.
  for (const std::string* time : {&o.start, &o.length}) {
    if (!ParseTimeText(*time)) {
      return "'" + *time + "' is not a time of the form [[H:]MM:]SS[.fff] up to 9:59:59";
    }
  }
  // The loop above has already rejected unparsable text, so this dereference is defined; a zero
  // length such as "0.000" is refused.
  if (*ParseTimeText(o.length) == 0) return "--length must be more than 0";
  // Previews have no in-place mode, so exactly one of the two destinations must be given.
  if ((o.outputs.output ? 1 : 0) + (o.outputs.output_dir ? 1 : 0) != 1) {
    return "give exactly one of -o OUT or --output-dir DIR";
  }
  // Checked last: -o OUT with more than one input.
  return SingleOutputUsageError(o.outputs, o.batch, o.files);
}

int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err) {
  return RunWritingBatch(
      options.files, options.outputs, options.batch,
      [&](const BatchInput& input, Destinations& destinations) {
        return PreviewOne(options, destinations, input);
      },
      out, err);
}

}  // namespace vestrak::cli
