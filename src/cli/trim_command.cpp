#include "cli/trim_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "core/base/error.h"
#include "core/base/limits.h"
#include "core/document/document.h"
#include "core/edit/silence.h"
#include "core/scan/analyse_file.h"
#include "text/display_text.h"

namespace vestrak::cli {
namespace {

// The selection as the window's entries would hold it: times round up to
// whole frames and clamp as the time entries do (the end giving way to the
// begin), frame counts clamp to the stream, and the two never add up to more
// than the stream holds.
// The seconds of a time option; TrimUsageError has checked the text.
long TimeOption(const std::string& text) {
  const std::optional<long> seconds = ParseTimeText(text);
  if (!seconds) throw trimException("'" + text + "' is not a time");
  return *seconds;
}

Selection ChooseSelection(const TrimOptions& options, const Document& document) {
  const AnalysisReport& report = document.Report();
  const std::int64_t frames = report.Frames.FrameCount;
  if (options.auto_silence) {
    const SilenceProposal proposal = document.ProposeSilence();
    return {proposal.Begin, proposal.End};
  }
  Selection s;
  const long duration = report.DurationSeconds;
  long begin_seconds = 0;
  if (options.begin_time) {
    begin_seconds = std::min(TimeOption(*options.begin_time), duration);
    s.Begin = SecondsToFrames(report.Stream, static_cast<std::uint32_t>(begin_seconds));
  } else if (options.begin_frames) {
    s.Begin = *options.begin_frames;
  }
  if (options.end_time) {
    const long end_seconds = std::min(TimeOption(*options.end_time), duration - begin_seconds);
    s.End = SecondsToFrames(report.Stream, static_cast<std::uint32_t>(end_seconds));
  } else if (options.end_frames) {
    s.End = *options.end_frames;
  }
  s.Begin = std::clamp<std::int64_t>(s.Begin, 0, frames);
  s.End = std::clamp<std::int64_t>(s.End, 0, frames - s.Begin);
  return s;
}

std::string FramesAndTime(const StreamParameters& stream, std::int64_t frames) {
  return std::to_string(frames) + " frames (" +
         SecondsText(stream, static_cast<std::uint32_t>(frames)) + ")";
}

}  // namespace

CLI::App* AddTrimCommand(CLI::App& app, TrimOptions& o) {
  CLI::App* trim = app.add_subcommand(
      "trim",
      "Write the kept frames of each file, whole and in order: to -o OUT, into --output-dir DIR "
      "under the same name, or over the file itself with --in-place. Without a selection only "
      "the clean-up is done (junk, wrappers, an incomplete last frame go).");
  trim->add_option_function<long long>(
          "--begin", [&o](const long long& v) { o.begin_frames = v; },
          "Frames to cut at the beginning")
      ->type_name("N");
  trim->add_option_function<std::string>(
          "--begin-time", [&o](const std::string& v) { o.begin_time = v; },
          "Time to cut at the beginning, [[H:]MM:]SS, rounded up to whole frames")
      ->type_name("TIME");
  trim->add_option_function<long long>(
          "--end", [&o](const long long& v) { o.end_frames = v; }, "Frames to cut at the end")
      ->type_name("N");
  trim->add_option_function<std::string>(
          "--end-time", [&o](const std::string& v) { o.end_time = v; },
          "Time to cut at the end, [[H:]MM:]SS, rounded up to whole frames")
      ->type_name("TIME");
  trim->add_flag("--auto", o.auto_silence, "Cut the leading and trailing digital silence");
  trim->add_flag("--drop-tag", o.drop_tag, "Leave out the ID3 tags (ID3v1 and ID3v2)");
  trim->add_flag("--no-crc-fix", o.no_crc_fix, "Leave CRC words that are all zero as they are");
  trim->add_flag("--no-preserve-date", o.no_preserve_date,
                 "Do not put the source's modification time back after saving in place");
  trim->add_option_function<std::string>(
          "-o,--output", [&o](const std::string& v) { o.output = v; },
          "The new file (one input only)")
      ->type_name("OUT");
  trim->add_option_function<std::string>(
          "--output-dir", [&o](const std::string& v) { o.output_dir = v; },
          "Folder for the new files, each keeping its file name")
      ->type_name("DIR");
  trim->add_flag("--in-place", o.in_place,
                 "Compact each file in place and cut it to its new length");
  trim->add_flag("--overwrite", o.overwrite, "Replace a destination file that exists already");
  trim->add_option("FILE", o.files, "MPEG audio files")->required()->type_name("");
  return trim;
}

std::optional<long> ParseTimeText(const std::string& text) {
  std::vector<long> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ':')) {
    if (part.empty() || part.size() > 5 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    parts.push_back(std::stol(part));
  }
  if (text.empty() || text.back() == ':' || parts.empty() || parts.size() > 3) return std::nullopt;
  // Minutes and seconds behind a larger unit stay below 60.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] > 59) return std::nullopt;
  }
  long seconds = 0;
  for (long value : parts) seconds = seconds * 60 + value;
  if (seconds > kMaxTimeSeconds) return std::nullopt;
  return seconds;
}

std::string TrimUsageError(const TrimOptions& o) {
  if (o.begin_frames && o.begin_time) return "--begin and --begin-time cannot be given together";
  if (o.end_frames && o.end_time) return "--end and --end-time cannot be given together";
  if (o.auto_silence && (o.begin_frames || o.begin_time || o.end_frames || o.end_time)) {
    return "--auto cannot be given with --begin, --begin-time, --end or --end-time";
  }
  if ((o.begin_frames && *o.begin_frames < 0) || (o.end_frames && *o.end_frames < 0)) {
    return "frame counts cannot be negative";
  }
  for (const auto& time : {o.begin_time, o.end_time}) {
    if (time && !ParseTimeText(*time)) {
      return "'" + *time + "' is not a time of the form [[H:]MM:]SS up to 9:59:59";
    }
  }
  const int destinations = (o.output ? 1 : 0) + (o.output_dir ? 1 : 0) + (o.in_place ? 1 : 0);
  if (destinations != 1) return "give exactly one of -o OUT, --output-dir DIR or --in-place";
  if (o.output && o.files.size() != 1) return "-o OUT takes exactly one input file";
  return {};
}

namespace {

// Where the new file goes, or empty in place.
std::string DestinationFor(const TrimOptions& options, const std::string& path) {
  if (options.output) return *options.output;
  if (options.output_dir) {
    return (std::filesystem::path(*options.output_dir) / std::filesystem::path(path).filename())
        .string();
  }
  return {};
}

// Refuses a destination before anything is read: the source itself, the
// output of an earlier input, or a file that exists without --overwrite.
void CheckDestination(const TrimOptions& options, const std::string& path,
                      const std::string& destination,
                      const std::map<std::filesystem::path, std::string>& written) {
  const std::filesystem::path key = std::filesystem::weakly_canonical(destination);
  if (const auto earlier = written.find(key); earlier != written.end()) {
    throw trimException("Not written: " + destination + " is the output of " + earlier->second +
                        " already");
  }
  RefuseSourceAsDestination(path, destination);
  if (!options.overwrite && std::filesystem::exists(destination)) {
    throw trimException("Not written: " + destination +
                        " exists already (--overwrite replaces it)");
  }
}

SaveOptions SaveOptionsOf(const TrimOptions& options) {
  SaveOptions save;
  save.KeepTags = !options.drop_tag;
  save.FixMissingCrc = !options.no_crc_fix;
  save.PreserveDate = !options.no_preserve_date;
  return save;
}

// The line that says what a save did.
std::string SavedLine(const TrimOptions& options, const std::string& path,
                      const std::string& destination, const Document& document,
                      const Selection& selection, const SavePlan& plan) {
  const AnalysisReport& report = document.Report();
  const StreamParameters& stream = report.Stream;
  std::ostringstream line;
  line << path << " -> " << (options.in_place ? std::string("in place") : destination) << ": cut "
       << FramesAndTime(stream, selection.Begin) << " at the start and "
       << FramesAndTime(stream, selection.End) << " at the end; new length "
       << DurationText(stream, static_cast<std::uint32_t>(plan.KeptFrames)) << "; "
       << static_cast<std::int64_t>(report.FileSize) - static_cast<std::int64_t>(plan.OutputSize)
       << " bytes saved\n";
  return line.str();
}

// Trims one file; returns the line to print.
std::string TrimOne(const TrimOptions& options, const std::string& path,
                    const std::string& destination) {
  NullProgress progress;
  const Document document = Document::Open(path, FrameLimit::kNone, progress);
  const Selection selection = ChooseSelection(options, document);
  const SavePlan plan = document.Plan(selection, SaveOptionsOf(options));
  const SaveOutcome outcome = options.in_place ? document.SaveInPlace(plan, progress)
                                               : document.SaveAs(plan, destination, progress);
  if (outcome == SaveOutcome::kUnchanged)
    return path + ": nothing to cut or clean, left as it is\n";
  if (options.in_place && plan.OutputSize == 0) {
    return path + ": nothing would be left, so the file was left as it is\n";
  }
  return SavedLine(options, path, destination, document, selection, plan);
}

}  // namespace

int RunTrim(const TrimOptions& options, std::ostream& out, std::ostream& err) {
  int status = 0;
  std::map<std::filesystem::path, std::string> written;  // output -> the input that made it
  for (const std::string& path : options.files) {
    try {
      const std::string destination = DestinationFor(options, path);
      if (!destination.empty()) CheckDestination(options, path, destination, written);
      out << TrimOne(options, path, destination);
      if (!destination.empty()) {
        written.emplace(std::filesystem::weakly_canonical(destination), path);
      }
    } catch (const std::exception& e) {
      status = 1;
      err << path << ": " << ShownMessage(e.what()) << '\n';
    }
  }
  out.flush();
  return status;
}

}  // namespace vestrak::cli
