/*
 * Implements `info`. For each input it opens a Document with no frame limit, proposes the "Auto"
 * silence and, with --smart, the decoded silence. It then writes a JSON object, a brief line or a
 * text block for that file. With --json, all objects are gathered in one array and written once at
 * the end. A failed file becomes an object with just "file" and "error", so the array keeps one
 * entry per input. Failures also go to `err` and make the status 1, while the remaining files are
 * still processed.
 */
#include "cli/info_command.h"

#include <exception>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "cli/batch.h"
#include "core/base/error.h"
#include "core/document/document.h"
#include "core/edit/decoded_silence.h"
#include "core/edit/silence.h"
#include "core/mpeg/id3v1_fields.h"
#include "core/scan/analyse_file.h"
#include "text/display_text.h"

namespace vestrak::cli {
namespace {

using Json = nlohmann::ordered_json;

// The command line is not bound by the window's table: it takes files of any
// length the 32-bit offsets reach.
struct FileInfo {
  std::string path;
  std::optional<Document> document;  // with no frame limit
  SilenceProposal silence;
  std::optional<DecodedSilenceProposal> smart;  // with --smart only
};

std::uint32_t FrameCountOf(const AnalysisReport& report) {
  // Narrowed to 32 bits for the time conversions in the MPEG header code.
  return static_cast<std::uint32_t>(report.Frames.FrameCount);
}

Json TagJson(const TagTexts& tag) {
  return {{"title", tag.Title}, {"artist", tag.Artist},   {"album", tag.Album},
          {"year", tag.Year},   {"comment", tag.Comment}, {"genre", tag.Genre}};
}

Json EndTagsJson(const AnalysisReport& r) {
  Json tags = Json::array();
  for (const EndTag& tag : r.EndTags) {
    tags.push_back(
        {{"type", EndTagTypeText(tag.Type)}, {"offset", tag.Offset}, {"size", tag.Size}});
  }
  return tags;
}

Json Id3v2Json(const AnalysisReport& r) {
  if (!r.Id3v2) return nullptr;
  const Id3v2Contents& tag = *r.Id3v2;
  return {{"version", Id3v2VersionText(tag)},
          {"size", tag.Size},
          {"title", tag.Title},
          {"artist", tag.Artist},
          {"album", tag.Album},
          {"year", tag.Year},
          {"comment", tag.Comment},
          {"genre", tag.Genre},
          {"pictures", tag.Pictures}};
}

// A field the frame does not give is null.
template <typename T>
Json Optional(const std::optional<T>& value) {
  // Yields the value when present and JSON null otherwise, so every key appears in the object even
  // when the frame lacks the field.
  return value ? Json(*value) : Json(nullptr);
}

Json InfoFrameJson(const AnalysisReport& r) {
  if (!r.InfoFrame) return nullptr;
  const SourceInfoFrame& f = *r.InfoFrame;
  Json json;
  json["type"] = InfoFrameTypeText(f.Type);
  json["frames"] = Optional(f.Frames);
  json["bytes"] = Optional(f.Bytes);
  json["encoder"] = f.Lame ? Json(f.Lame->Version()) : Json(nullptr);
  // Uses the LAME tag's delay when there is one, otherwise the VBRI delay, otherwise null.
  json["delay"] = f.Lame ? Json(f.Lame->Delay()) : Optional(f.VbriDelay);
  json["padding"] = f.Lame ? Json(f.Lame->Padding()) : Json(nullptr);
  // Written whenever an info frame is present, whether or not it is stale.
  json["stale"] = r.InfoFrameStale;
  return json;
}

Json ReportJson(const FileInfo& info) {
  // Called only once Document::Open has succeeded, so `document` holds a value here.
  const AnalysisReport& r = info.document->Report();
  const StreamParameters& stream = r.Stream;
  Json json;
  json["file"] = info.path;
  json["file_size"] = r.FileSize;
  json["riff"] = r.RiffHeader;
  json["id3v1"] = r.Id3Present;
  json["id3v2_size"] = r.Id3v2Size;
  json["id3v2"] = Id3v2Json(r);
  json["end_tags"] = EndTagsJson(r);
  // The name tables are indexed by the stream's version, layer and channel mode fields.
  json["version"] = MpegTables::VersionNames[stream.VersionIndex];
  json["layer"] = MpegTables::LayerNames[stream.LayerIndex];
  json["sample_rate"] = stream.SampleRate;
  json["channel_mode"] = MpegTables::ChannelModeNames[stream.ChannelMode];
  json["bitrate_kbps"] = HeaderBitrate(stream, stream.ReferenceHeader);
  json["vbr"] = IsVbr(r);
  json["xing_frame_size"] = r.XingFrameSize;
  json["info_frame"] = InfoFrameJson(r);
  json["crc"] = CrcStateText(CrcStateOf(r));
  json["bad_crcs"] = r.BadCrcs;
  json["frames"] = r.Frames.FrameCount;
  // "duration_seconds" is fractional, while "length" is the same time as truncated text, such as
  // "2:05".
  json["duration_seconds"] = FramesToSeconds(stream, FrameCountOf(r));
  json["length"] = DurationText(stream, FrameCountOf(r));
  json["audio_bytes"] = AudioBytes(r);
  json["first_header_offset"] = r.FirstHeaderOffset;
  json["first_frame_offset"] = r.Frames[0].Offset;
  json["missing_headers"] = r.MissingHeaders;
  json["first_frame_missing"] = FirstFrameMissing(r);
  json["first_frames_invalid"] = r.FirstFramesInvalid;
  json["last_frame_incomplete"] = r.LastFrameIncomplete;
  json["inconsistent_fields"] = InconsistentFieldTexts(r);
  // Begin and end are frame counts to cut at each end.
  json["silence"] = {{"begin", info.silence.Begin}, {"end", info.silence.End}};
  if (info.smart) {
    json["smart_silence"] = {{"begin", info.smart->Begin},
                             {"end", info.smart->End},
                             {"all_silent", info.smart->AllSilent}};
  }
  // Null when the file has no ID3v1 tag.
  json["tag"] = r.Id3Present ? TagJson(TagTextsOf(r.Id3Tag)) : Json(nullptr);
  return json;
}

// Tag bytes come from the file: control characters would reach the terminal.
std::string Printable(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become '?'. Bytes from 0x80 up are left alone, so UTF-8 text passes
    // through unchanged.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

void WriteRows(std::ostream& out, std::initializer_list<std::pair<const char*, std::string>> rows,
               int width, const char* indent = "") {
  for (const auto& [caption, value] : rows) {
    // The caption is left-aligned and padded to `width`, followed by one space. A longer caption
    // is not cut, so it pushes its value to the right.
    out << indent << std::left << std::setw(width) << caption << ' ' << value << '\n';
  }
}

// What the main window and the advanced information dialog show, one block
// per file.
void WriteReportText(const FileInfo& info, const InfoOptions& options, std::ostream& out) {
  const AnalysisReport& r = info.document->Report();
  const StreamParameters& stream = r.Stream;
  WriteRows(out,
            {{"File:", info.path},
             {"Type:", StreamTypeText(r)},
             {"Length:", DurationText(stream, FrameCountOf(r))},
             {"ID3:", FlagText(HasId3Tag(r))},
             {"CRC:", CrcStateText(CrcStateOf(r))}},
            7);
  // Shown only when the file starts with ID3v2 tags.
  if (r.Id3v2Size > 0) WriteRows(out, {{"ID3v2:", std::to_string(r.Id3v2Size) + " bytes"}}, 7);
  if (r.InfoFrame) {
    WriteRows(out, {{"Info frame:", InfoFrameText(*r.InfoFrame)}}, 7);
    const std::string stale = InfoFrameStaleText(r);
    // The stale line appears only when there is stale text to show.
    if (!stale.empty()) out << "  stale: " << stale << '\n';
  }
  if (!r.EndTags.empty()) out << "Tags at the end\n";
  for (const EndTag& tag : r.EndTags) {
    WriteRows(out,
              {{EndTagTypeText(tag.Type),
                std::to_string(tag.Size) + " bytes at " + std::to_string(tag.Offset)}},
              9, "  ");
  }

  out << "Frames\n";
  WriteRows(out,
            {{"Total number of frames:", std::to_string(r.Frames.FrameCount)},
             {"Number of missing frame headers:", std::to_string(r.MissingHeaders)},
             {"First frame(s) invalid:", FlagText(r.FirstFramesInvalid)},
             {"First frame missing:", FlagText(FirstFrameMissing(r))},
             {"Last frame incomplete:", FlagText(r.LastFrameIncomplete)},
             {"WAV embedded mp3 file:", FlagText(r.RiffHeader)}},
            32, "  ");

  out << "Errors\n";
  const std::vector<std::string> fields = InconsistentFieldTexts(r);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Only the first inconsistent field gets the caption; the rest get an empty caption, keeping
    // the values aligned. With no fields, only the "Errors" heading is printed.
    WriteRows(out, {{i == 0 ? "Here's the list of those found:" : "", fields[i]}}, 32, "  ");
  }

  // The ID3 section is skipped when there are no tag texts to show.
  if (const std::optional<TagTexts> tag = ShownTagTexts(r)) {
    out << "ID3\n";
    WriteRows(out,
              {{"Title:", Printable(tag->Title)},
               {"Artist:", Printable(tag->Artist)},
               {"Album:", Printable(tag->Album)},
               {"Genre:", Printable(GenreLineText(*tag))},
               {"Comment:", Printable(tag->Comment)}},
              8, "  ");
  }

  out << "Silence (Auto)\n";
  // For example, 38 frames of 1152 samples at 44100 Hz print as "38 frames (0.99s)".
  const auto seconds = [&](std::int32_t frames) {
    return std::to_string(frames) + " frames (" +
           SecondsText(stream, static_cast<std::uint32_t>(frames)) + ")";
  };
  WriteRows(out,
            {{"from the beginning:", seconds(info.silence.Begin)},
             {"from the end:", seconds(info.silence.End)}},
            19, "  ");

  // The smart section exists only when --smart was given.
  if (!info.smart) return;
  out << "Silence (Smart, " << SmartThresholdText(options.smart.settings.ThresholdDb) << ")\n";
  // When the whole file is silent, no begin or end counts are shown.
  if (info.smart->AllSilent) {
    WriteRows(out, {{"whole file silent:", "Yes, nothing is proposed"}}, 19, "  ");
    return;
  }
  WriteRows(out,
            {{"from the beginning:", seconds(info.smart->Begin)},
             {"from the end:", seconds(info.smart->End)}},
            19, "  ");
}

}  // namespace

int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  int status = 0;
  Json all = Json::array();
  bool first_text = true;
  NullProgress progress;

  // Files are processed one after another here, with no -j; folders are expanded only with -r.
  for (const BatchInput& input : ExpandInputs(options.files, options.recursive)) {
    const std::string& path = input.path;
    FileInfo info;
    info.path = path;
    std::string error;
    try {
      // Thrown so that an input error takes the same reporting path as a failure to open the file.
      if (!input.error.empty()) throw trimException(input.error);
      info.document = Document::Open(path, FrameLimit::kNone, progress);
      info.silence = info.document->ProposeSilence();
      if (options.smart.enabled) {
        info.smart = info.document->ProposeDecodedSilence(options.smart.settings);
      }
    } catch (const std::exception& e) {
      // trimException with the program's own text, or an allocation failure
      // on a file too long for memory.
      error = e.what();
    }

    if (!error.empty()) {
      status = 1;
      err << path << ": " << ShownMessage(error) << '\n';
      if (options.json) all.push_back(Json{{"file", path}, {"error", error}});
      continue;
    }
    if (options.json) {
      all.push_back(ReportJson(info));
    } else if (options.brief) {
      out << BriefLine(path, info.document->Report()) << '\n';
    } else {
      // A blank line separates text blocks, with none before the first.
      if (!first_text) out << '\n';
      first_text = false;
      WriteReportText(info, options, out);
    }
  }

  // Invalid UTF-8 in a file name is replaced rather than thrown at the end.
  if (options.json) out << all.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  out.flush();
  return status;
}

}  // namespace vestrak::cli
