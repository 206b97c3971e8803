#include "cli/trim_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "core/scan/analyse_file.h"
#include "text/display_text.h"
#include "core/document/document.h"
#include "core/base/error.h"
#include "core/edit/trim_writer.h"
#include "core/edit/selection.h"
#include "core/edit/silence.h"

namespace vestrak::cli {
namespace {

// The most a time entry holds: 9:59:59.
constexpr long kMaxTimeSeconds = 35999;

// The command line has no event loop and no window: nothing to wait for.
class CommandLineHooks final : public SaveHooks {
 public:
  CommandLineHooks(bool keep_tag, bool preserve_dates)
      : keep_tag_(keep_tag), preserve_dates_(preserve_dates) {}
  void PauseWhileNothingMoved() override {}
  bool KeepId3Tag() override { return keep_tag_; }
  bool PreserveDates() override { return preserve_dates_; }

 private:
  bool keep_tag_;
  bool preserve_dates_;
};

std::string ShownMessage(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

struct Selection {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The selection as the window's entries would hold it: times round up to
// whole frames and clamp as the time entries do (the end giving way to the
// begin), frame counts clamp to the stream, and the two never add up to more
// than the stream holds.
Selection ChooseSelection(const TrimOptions& options, const AnalysisReport& report) {
  const std::int64_t frames = report.Frames.FrameCount;
  if (options.auto_silence) {
    const SilenceProposal proposal = ProposeSilenceTrim(report);
    return {proposal.Begin, proposal.End};
  }
  Selection s;
  const long duration = report.DurationSeconds;
  long begin_seconds = 0;
  if (options.begin_time) {
    begin_seconds = std::min(*ParseTimeText(*options.begin_time), duration);
    s.begin = SecondsToFrames(report.Stream, static_cast<std::uint32_t>(begin_seconds));
  } else if (options.begin_frames) {
    s.begin = *options.begin_frames;
  }
  if (options.end_time) {
    const long end_seconds = std::min(*ParseTimeText(*options.end_time), duration - begin_seconds);
    s.end = SecondsToFrames(report.Stream, static_cast<std::uint32_t>(end_seconds));
  } else if (options.end_frames) {
    s.end = *options.end_frames;
  }
  s.begin = std::clamp<std::int64_t>(s.begin, 0, frames);
  s.end = std::clamp<std::int64_t>(s.end, 0, frames - s.begin);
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

int RunTrim(const TrimOptions& options, std::ostream& out, std::ostream& err) {
  int status = 0;
  NullProgress progress;
  std::map<std::filesystem::path, std::string> written;  // output -> the input that made it

  for (const std::string& path : options.files) {
    try {
      std::string destination;
      if (options.output) destination = *options.output;
      if (options.output_dir) {
        destination =
            (std::filesystem::path(*options.output_dir) / std::filesystem::path(path).filename())
                .string();
      }
      if (!destination.empty()) {
        const std::filesystem::path key = std::filesystem::weakly_canonical(destination);
        if (const auto earlier = written.find(key); earlier != written.end()) {
          throw trimException("Not written: " + destination + " is the output of " +
                              earlier->second + " already");
        }
        if (IsSameFile(path, destination)) throw trimException(kCantSaveToSourceMessage);
        if (!options.overwrite && std::filesystem::exists(destination)) {
          throw trimException("Not written: " + destination +
                              " exists already (--overwrite replaces it)");
        }
      }

      AnalysisReport report(FrameTable::Growing());
      AnalysePath(path, progress, report);
      const Selection selection = ChooseSelection(options, report);
      const bool keep_tag = !options.drop_tag;

      SaveRequest request;
      request.Source = path;
      request.ToNewFile = !options.in_place;
      request.Destination = destination;
      request.Begin = selection.begin;
      request.End = selection.end;
      request.ExpectedOutputSize =
          ExpectedOutputSize(report, selection.begin, selection.end, keep_tag);
      request.FixMissingCrc = !options.no_crc_fix;
      CommandLineHooks hooks(keep_tag, !options.no_preserve_date);
      const SaveOutcome outcome = SaveTrimmed(report, request, hooks);

      if (!destination.empty())
        written.emplace(std::filesystem::weakly_canonical(destination), path);

      const StreamParameters& stream = report.Stream;
      if (outcome == SaveOutcome::kUnchanged) {
        out << path << ": nothing to cut or clean, left as it is\n";
        continue;
      }
      if (options.in_place && request.ExpectedOutputSize == 0) {
        out << path << ": nothing would be left, so the file was left as it is\n";
        continue;
      }
      const auto kept =
          static_cast<std::uint32_t>(KeptFrames(report, selection.begin, selection.end));
      out << path << " -> " << (options.in_place ? std::string("in place") : destination)
          << ": cut " << FramesAndTime(stream, selection.begin) << " at the start and "
          << FramesAndTime(stream, selection.end) << " at the end; new length "
          << DurationText(stream, kept) << "; "
          << static_cast<std::int64_t>(report.FileSize) -
                 static_cast<std::int64_t>(request.ExpectedOutputSize)
          << " bytes saved\n";
    } catch (const std::exception& e) {
      status = 1;
      err << path << ": " << ShownMessage(e.what()) << '\n';
    }
  }
  out.flush();
  return status;
}

}  // namespace vestrak::cli
