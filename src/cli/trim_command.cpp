/*
 * Registers the "trim" subcommand, checks the combination of its options, parses time texts and
 * trims each input. TrimUsageError must accept the options before RunTrim, which hands every input
 * through RunWritingBatch to TrimOne. TrimOne opens the document and picks a selection with
 * ChooseSelection, either a silence proposal or the ends as given. It then plans the save with the
 * flags from SaveOptionsOf and either saves in place or claims a destination and saves as.
 * ParseTimeText is also used by the preview command.
 */
#include "cli/trim_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

#include "core/base/error.h"
#include "core/base/limits.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "core/edit/decoded_silence.h"
#include "text/display_text.h"

namespace vestrak::cli {
namespace {

// The milliseconds of a time option; TrimUsageError has checked the text.
std::uint64_t TimeOption(const std::string& text) {
  // Unlike the preview command, an unchecked text throws trimException here instead of being
  // dereferenced empty.
  const std::optional<long> milliseconds = ParseTimeText(text);
  if (!milliseconds) throw trimException("'" + text + "' is not a time");
  return static_cast<std::uint64_t>(*milliseconds);
}

// Frames for a time option, rounded up to whole frames; a time past the end
// of the stream is the whole stream.
std::int64_t FramesFor(const std::string& text, const StreamParameters& stream,
                       std::int64_t frames) {
  // The min keeps the count within the stream: with 1000 frames, a time worth 1500 frames gives
  // 1000.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(
      MillisecondsToFrames(stream, TimeOption(text)), static_cast<std::uint64_t>(frames)));
}

// The selection: a silence proposal, or the two ends as given. Times round
// up to whole frames, frame counts clamp to the stream, and the two never
// add up to more than the stream holds (the end gives way). With --smart,
// `note` receives the line that says a file is silent throughout.
Selection ChooseSelection(const TrimOptions& options, const Document& document, std::string& note) {
  // --auto and --smart share one proposal; only --smart passes its decoded settings, while --auto
  // passes nullopt.
  if (options.auto_silence || options.smart.enabled) {
    const Document::SilenceCut proposal = document.ProposeSilenceCut(
        options.smart.enabled ? std::optional(options.smart.settings) : std::nullopt);
    // A silent file only adds a note; the proposal's cut is still returned and planned.
    if (proposal.AllSilent) {
      note = document.Path() + ": the whole file is silent (" +
             SmartThresholdText(options.smart.settings.ThresholdDb) + "), so no silence is cut\n";
    }
    return proposal.Cut;
  }
  const AnalysisReport& report = document.Report();
  const std::int64_t frames = report.Frames.FrameCount;
  Selection s;
  // Each frame count is applied after its time, so it would win, but TrimUsageError refuses giving
  // both.
  if (options.begin_time) s.Begin = FramesFor(*options.begin_time, report.Stream, frames);
  if (options.begin_frames) s.Begin = *options.begin_frames;
  if (options.end_time) s.End = FramesFor(*options.end_time, report.Stream, frames);
  if (options.end_frames) s.End = *options.end_frames;
  // Begin is clamped first, so End gives way. With 100 frames, --begin 80 --end 30 gives End 20,
  // the two cuts cover the whole stream, and nothing is kept.
  s.Begin = std::clamp<std::int64_t>(s.Begin, 0, frames);
  s.End = std::clamp<std::int64_t>(s.End, 0, frames - s.Begin);
  return s;
}

std::string FramesAndTime(const StreamParameters& stream, std::int64_t frames) {
  return std::to_string(frames) + " frames (" +
         SecondsText(stream, static_cast<std::uint32_t>(frames)) + ")";
}

// Each no_ flag turns off the matching save step; without any flag all four steps stay on.
SaveOptions SaveOptionsOf(const TrimOptions& options) {
  SaveOptions save;
  save.KeepTags = !options.drop_tag;
  save.FixMissingCrc = !options.no_crc_fix;
  save.RebuildInfoFrame = !options.no_info_frame;
  save.PreserveDate = !options.no_preserve_date;
  return save;
}

// The line that says what a save did.
std::string SavedLine(const std::string& path, const std::string& where, const Document& document,
                      const SavePlan& plan) {
  const StreamParameters& stream = document.Report().Stream;
  // The cut counts come from Summarise of the plan, not from the selection.
  const SaveSummary summary = Summarise(document.Report(), plan);
  std::ostringstream line;
  line << path << " -> " << where << ": cut " << FramesAndTime(stream, summary.CutBegin)
       << " at the start and " << FramesAndTime(stream, summary.CutEnd)
       << " at the end; new length "
       << DurationText(stream, static_cast<std::uint32_t>(plan.KeptFrames)) << "; "
       << summary.BytesSaved << " bytes saved\n";
  return line.str();
}

// The warning a save that left out more than a frame's worth of bytes that
// were not part of the stream prints, or nothing.
std::string LeftOutWarning(const std::string& path, const Document& document) {
  const std::uint64_t left_out = LeftOutBytesWorthAWarning(document.Report());
  // A zero count means there is nothing worth a warning, so no line is printed.
  if (left_out == 0) return {};
  return path + ": warning: left out " + std::to_string(left_out) +
         " bytes that were not part of the MPEG stream (junk, gaps or another stream)\n";
}

// Trims one file.
FileReport TrimOne(const TrimOptions& options, Destinations& destinations,
                   const BatchInput& input) {
  NullProgress progress;
  const Document document = Document::Open(input.path, FrameLimit::kNone, progress);
  // The note stays empty unless ChooseSelection found the whole file silent.
  std::string note;
  const Selection selection = ChooseSelection(options, document, note);
  const SavePlan plan = document.Plan(selection, SaveOptionsOf(options));
  // A plan that keeps nothing throws before either kind of save, so the source is never cut to
  // nothing in place.
  if (plan.KeptFrames == 0) throw trimException(kNothingKeptMessage);
  FileReport report;
  // The note goes first so it comes before the save line in this file's output.
  report.out = note;
  report.log = BatchLogLine(input.path, Summarise(document.Report(), plan));
  // An in-place save never calls Claim, so the destination rules do not apply; TrimUsageError
  // ensures -o and --output-dir are absent here.
  if (options.in_place) {
    // An unchanged file gets its own line and no left-out warning.
    if (document.SaveInPlace(plan, progress) == SaveOutcome::kUnchanged) {
      report.out += input.path + ": nothing to cut or clean, left as it is\n";
    } else {
      report.out += SavedLine(input.path, "in place", document, plan);
      report.err = LeftOutWarning(input.path, document);
    }
    return report;
  }
  const std::filesystem::path source(input.path);
  const std::string name = source.stem().string() + SavedExtension(input.path, document);
  // The destination is claimed before SaveAs, so a refused one throws and nothing is written.
  const std::string destination = destinations.Claim(input, name);
  document.SaveAs(plan, destination, progress);
  report.out += SavedLine(input.path, destination, document, plan);
  report.err = LeftOutWarning(input.path, document);
  return report;
}

// Accepts only the ASCII digits '0' to '9', whatever the locale, and takes a plain char without
// the unsigned cast std::isdigit needs.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

CLI::App* AddTrimCommand(CLI::App& app, TrimOptions& o) {
  CLI::App* trim = app.add_subcommand(
      "trim",
      "Write the kept frames of each file, whole and in order: to -o OUT, into --output-dir DIR "
      "under the same name, or over the file itself with --in-place. Without a selection only "
      "the clean-up is done (junk, wrappers, an incomplete last frame go). A Layer III file "
      "gets a new information frame (Xing/Info with LAME's delay and padding) in front of the "
      "kept frames, so that players show the right length, seek right and play gapless; "
      "--no-info-frame leaves it out.");
  // The option functions set the optionals only when an option is given, so TrimUsageError can
  // tell a given option from an absent one.
  trim->add_option_function<long long>(
          "--begin", [&o](const long long& v) { o.begin_frames = v; },
          "Frames to cut at the beginning")
      ->type_name("N");
  trim->add_option_function<std::string>(
          "--begin-time", [&o](const std::string& v) { o.begin_time = v; },
          "Time to cut at the beginning, [[H:]MM:]SS[.fff], rounded up to whole frames")
      ->type_name("TIME");
  trim->add_option_function<long long>(
          "--end", [&o](const long long& v) { o.end_frames = v; }, "Frames to cut at the end")
      ->type_name("N");
  trim->add_option_function<std::string>(
          "--end-time", [&o](const std::string& v) { o.end_time = v; },
          "Time to cut at the end, [[H:]MM:]SS[.fff], rounded up to whole frames")
      ->type_name("TIME");
  trim->add_flag("--auto", o.auto_silence,
                 "Cut the frames of digital silence at both ends: frames whose data is all 0x00 "
                 "or all 0xFF, as editors write them (nothing is decoded)");
  AddSmartOptions(*trim, o.smart,
                  "Cut the silence a listener hears at both ends: the ends are decoded, and "
                  "frames whose peak stays below the threshold go, if at least half a second; "
                  "the frames the first sound needs to decode right are kept, and one after the "
                  "last");
  trim->add_flag("--drop-tag", o.drop_tag, "Leave out every tag (ID3v2, APEv2, Lyrics3, ID3v1)");
  trim->add_flag("--no-crc-fix", o.no_crc_fix, "Leave CRC words that are all zero as they are");
  trim->add_flag("--no-info-frame", o.no_info_frame,
                 "Write the frames alone: no new Xing/Info frame, which players read for the "
                 "length, seeking and gapless playback");
  trim->add_flag("--no-preserve-date", o.no_preserve_date,
                 "Do not put the source's modification time back after saving in place");
  trim->add_option_function<std::string>(
          "-o,--output", [&o](const std::string& v) { o.outputs.output = v; },
          "The new file (one input only)")
      ->type_name("OUT");
  trim->add_option_function<std::string>(
          "--output-dir", [&o](const std::string& v) { o.outputs.output_dir = v; },
          "Folder for the new files, each keeping its file name (a RIFF/WAV input gets the "
          "extension of what it now is); made when missing, with the sub-folders of -r")
      ->type_name("DIR");
  trim->add_flag("--in-place", o.in_place,
                 "Compact each file in place and cut it to its new length");
  trim->add_flag("--overwrite", o.outputs.overwrite,
                 "Replace a destination file that exists already");
  AddBatchOptions(*trim, o.batch, /*with_log=*/true);
  trim->add_option("FILE", o.files, "MPEG audio files, or folders of them")
      ->required()
      ->type_name("");
  return trim;
}

// Splits off the fraction first, then reads up to three colon-separated parts, each under six
// digits.
std::optional<long> ParseTimeText(const std::string& text) {
  // The fraction of a second, after the last part.
  std::string whole = text;
  long fraction_ms = 0;
  // Only the first dot splits; in "1.2.3" the fraction is "2.3", and the digit check rejects it.
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
    const std::string fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3 ||
        !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
      return std::nullopt;
    }
    // The fraction is padded to three digits, so "5" gives 500 ms and "25" gives 250 ms.
    fraction_ms = std::stol((fraction + "00").substr(0, 3));
    whole = text.substr(0, dot);
  }
  std::vector<long> parts;
  std::string part;
  // getline yields an empty part for "1::2", which is rejected, but no part for a trailing ':',
  // which is why the check below looks at whole.back().
  std::istringstream in(whole);
  while (std::getline(in, part, ':')) {
    // The five-digit limit keeps stol and the sums below from overflowing a long.
    if (part.empty() || part.size() > 5 || !std::all_of(part.begin(), part.end(), IsDigit)) {
      return std::nullopt;
    }
    parts.push_back(std::stol(part));
  }
  // An empty whole part, as in ".5", gives no parts and is refused here.
  if (whole.empty() || whole.back() == ':' || parts.empty() || parts.size() > 3) {
    return std::nullopt;
  }
  // Minutes and seconds behind a larger unit stay below 60.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Only the first part may exceed 59: "90" is 90 seconds, but "1:90" is refused.
    if (parts[i] > 59) return std::nullopt;
  }
  long seconds = 0;
  // Folds the parts in base 60: "1:02" gives 62 seconds and "1:02:03" gives 3723.
  for (long value : parts) seconds = seconds * 60 + value;
  // The limit applies to whole seconds before the fraction is added, so 9:59:59.999 is accepted.
  if (seconds > kMaxTimeSeconds) return std::nullopt;
  return seconds * 1000 + fraction_ms;
}

std::string TrimUsageError(const TrimOptions& o) {
  // The checks run in order and the first failing one gives the message.
  if (o.begin_frames && o.begin_time) return "--begin and --begin-time cannot be given together";
  if (o.end_frames && o.end_time) return "--end and --end-time cannot be given together";
  const bool explicit_selection = o.begin_frames || o.begin_time || o.end_frames || o.end_time;
  if (o.auto_silence && explicit_selection) {
    return "--auto cannot be given with --begin, --begin-time, --end or --end-time";
  }
  if (o.smart.enabled && o.auto_silence) return "--smart and --auto cannot be given together";
  if (o.smart.enabled && explicit_selection) {
    return "--smart cannot be given with --begin, --begin-time, --end or --end-time";
  }
  // Counts larger than the stream are not refused here; ChooseSelection clamps them.
  if ((o.begin_frames && *o.begin_frames < 0) || (o.end_frames && *o.end_frames < 0)) {
    return "frame counts cannot be negative";
  }
  for (const auto& time : {o.begin_time, o.end_time}) {
    if (time && !ParseTimeText(*time)) {
      return "'" + *time + "' is not a time of the form [[H:]MM:]SS[.fff] up to 9:59:59";
    }
  }
  // --in-place counts as a destination, so it cannot be combined with -o or --output-dir.
  const int destinations =
      (o.outputs.output ? 1 : 0) + (o.outputs.output_dir ? 1 : 0) + (o.in_place ? 1 : 0);
  if (destinations != 1) return "give exactly one of -o OUT, --output-dir DIR or --in-place";
  return SingleOutputUsageError(o.outputs, o.batch, o.files);
}

int RunTrim(const TrimOptions& options, std::ostream& out, std::ostream& err) {
  // RunWritingBatch makes the output folder before any file is read and returns the batch's exit
  // status.
  return RunWritingBatch(
      options.files, options.outputs, options.batch,
      [&](const BatchInput& input, Destinations& destinations) {
        return TrimOne(options, destinations, input);
      },
      out, err);
}

}  // namespace vestrak::cli
