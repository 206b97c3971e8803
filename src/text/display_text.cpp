/*
 * Turns scan and analysis results into the short texts the front ends show: stream type, play
 * time, damage lists, tag fields, information-frame details and batch log lines. Each function
 * reads a ScanResult, AnalysisReport, tag or summary and builds its text by string concatenation,
 * with fixed-size snprintf buffers for the numeric parts. BriefLine joins StreamTypeText,
 * DurationText and DamageTexts into one line per file, and BatchLogLine prefixes BatchResultText
 * with the file name.
 */
#include "text/display_text.h"

#include <array>
#include <cstdio>

namespace vestrak {

const char* FlagText(bool flag) {
  static constexpr std::array<const char*, 2> kTexts = {"no", "yes"};
  // false picks index 0 ("no") and true index 1 ("yes").
  return kTexts[flag ? 1 : 0];
}

const char* CrcStateText(CrcState state) {
  switch (state) {
    case CrcState::kYes:
      return "yes";
    case CrcState::kBad:
      return "bad";
    case CrcState::kNo:
      // kNo, and any value outside the enumerators, falls through to "no".
      break;
  }
  return "no";
}

std::string StreamTypeText(const ScanResult& report) {
  const StreamParameters& stream = report.Stream;
  std::string text = "MPEG ";
  text += MpegTables::VersionNames[stream.VersionIndex];
  text += " layer ";
  text += MpegTables::LayerNames[stream.LayerIndex];
  text += " - ";
  // A skipped leading information frame (XingFrameSize above 0) marks the stream "VBR+"; a
  // constant-rate stream shows the reference header's bitrate instead.
  if (IsVbr(report)) {
    text += report.XingFrameSize > 0 ? "VBR+ " : "VBR ";
  } else {
    text += std::to_string(HeaderBitrate(stream, stream.ReferenceHeader));
    text += "kbps ";
  }
  text += std::to_string(stream.SampleRate);
  text += "Hz ";
  text += MpegTables::ChannelModeNames[stream.ChannelMode];
  return text;
}

std::vector<std::string> InconsistentFieldTexts(const ScanResult& report) {
  std::vector<std::string> texts = InconsistentFields(report);
  if (texts.empty()) texts.emplace_back("- none -");
  return texts;
}

std::string SmartThresholdText(double threshold_db) {
  char text[48];
  std::snprintf(text, sizeof text, "below %.1f dBFS peak", threshold_db);
  std::string shown = text;
  // Whole decibels without ".0".
  if (const auto point = shown.find(".0 "); point != std::string::npos) shown.erase(point, 2);
  return shown;
}

std::string AllSilentText(double threshold_db) {
  return "The whole file is silent (" + SmartThresholdText(threshold_db) +
         "), so no silence is proposed.";
}

std::string SecondsText(const StreamParameters& stream, std::uint32_t frames,
                        char decimal_separator) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fs", FramesToSeconds(stream, frames));
  // "%.2fs" writes one point at most, so with ',' a text such as "3.25s" becomes "3,25s".
  if (decimal_separator != '.') {
    for (char* c = text; *c; ++c) {
      if (*c == '.') *c = decimal_separator;
    }
  }
  return text;
}

std::string DurationText(const StreamParameters& stream, std::uint32_t frames) {
  // Whole seconds, truncated; the product is taken in 64 bits so a large frame count cannot
  // overflow. Example: 1000 frames of 1152 samples at 44100 Hz give 1152000 / 44100 = 26, shown as
  // "0:26".
  const std::uint64_t t = std::uint64_t{frames} * SamplesPerFrame(stream) / stream.SampleRate;
  char text[32];
  // From one hour on, seconds are dropped: t = 3725 shows as "1h02" (hours and minutes).
  if (t >= 3600) {
    std::snprintf(text, sizeof text, "%lluh%02llu", static_cast<unsigned long long>(t / 3600),
                  static_cast<unsigned long long>((t % 3600) / 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(t / 60),
                  static_cast<unsigned long long>(t % 60));
  }
  return text;
}

std::vector<std::string> DamageTexts(const AnalysisReport& report) {
  std::vector<std::string> damage;
  // A count adds an entry only when above 0, with the singular wording for exactly 1.
  const auto count = [&damage](std::int64_t n, const char* one, const char* many) {
    if (n > 0) damage.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
  };
  count(report.MissingHeaders, "missing frame header", "missing frame headers");
  count(report.BadCrcs, "bad CRC", "bad CRCs");
  if (FirstFrameMissing(report)) damage.emplace_back("first frame missing");
  if (report.FirstFramesInvalid) damage.emplace_back("first frames invalid");
  if (report.LastFrameIncomplete) damage.emplace_back("last frame incomplete");
  const std::vector<std::string> fields = InconsistentFields(report);
  if (!fields.empty()) {
    std::string text = "changing fields: ";
    // The first field is found by address, so it alone gets no ", " in front of it.
    for (const std::string& field : fields) text += (&field == fields.data() ? "" : ", ") + field;
    damage.push_back(text);
  }
  return damage;
}

std::string BriefLine(const std::string& name, const AnalysisReport& report) {
  std::string line =
      name + ": " + StreamTypeText(report) + ", " +
      DurationText(report.Stream, static_cast<std::uint32_t>(report.Frames.FrameCount)) + ", " +
      std::to_string(report.Frames.FrameCount) + " frames, ";
  const std::vector<std::string> damage = DamageTexts(report);
  // Damage entries follow the frame count, joined by "; ".
  if (damage.empty()) return line + "no damage found";
  for (std::size_t i = 0; i < damage.size(); ++i) line += (i ? "; " : "") + damage[i];
  return line;
}

std::string BatchLogLine(const std::string& name, const SaveSummary& summary) {
  return name + ": " + BatchResultText(summary);
}

std::string BatchResultText(const SaveSummary& summary) {
  // Counts are shown as they stand, with no singular forms.
  return std::to_string(summary.FramesBefore) + " frames, " +
         std::to_string(summary.FramesAfter) + " kept; cut " + std::to_string(summary.CutBegin) +
         " at the start and " + std::to_string(summary.CutEnd) + " at the end; " +
         std::to_string(summary.BytesSaved) + " bytes saved";
}

TagTexts TagTextsOf(const Id3v1Tag& tag) {
  return {TagTextToUtf8(TagFieldText(tag, kId3v1Title)),
          TagTextToUtf8(TagFieldText(tag, kId3v1Artist)),
          TagTextToUtf8(TagFieldText(tag, kId3v1Album)),
          TagTextToUtf8(TagFieldText(tag, kId3v1Year)),
          TagTextToUtf8(TagFieldText(tag, kId3v1Comment)),
          std::string(GenreName(tag.Bytes[kId3v1GenreByte]))};
}

std::optional<TagTexts> ShownTagTexts(const AnalysisReport& report) {
  // An ID3v1 tag wins over ID3v2 contents; neither present gives nullopt.
  if (report.Id3Present) return TagTextsOf(report.Id3Tag);
  if (!report.Id3v2) return std::nullopt;
  const Id3v2Contents& tag = *report.Id3v2;
  return TagTexts{tag.Title, tag.Artist, tag.Album, tag.Year, tag.Comment, tag.Genre};
}

std::string GenreLineText(const TagTexts& texts) {
  // The year follows the genre after " - " only when it is not empty.
  return texts.Year.empty() ? texts.Genre : texts.Genre + " - " + texts.Year;
}

const char* EndTagTypeText(EndTagType type) {
  switch (type) {
    case EndTagType::kApeV2:
      return "APEv2";
    case EndTagType::kLyrics3v1:
      return "Lyrics3v1";
    case EndTagType::kLyrics3v2:
      return "Lyrics3v2";
    case EndTagType::kId3v2:
      return "ID3v2";
    case EndTagType::kId3v1:
      break;
  }
  return "ID3v1";
}

std::string Id3v2VersionText(const Id3v2Contents& contents) {
  return "2." + std::to_string(contents.MajorVersion);
}

std::string ShownMessage(std::string message) {
  // A period is added only when the last byte is above '.', such as a letter or digit; a message
  // ending in '.', a space, '!' or ')' is left as it is, and an empty one stays empty.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

const char* InfoFrameTypeText(InfoFrameType type) {
  switch (type) {
    case InfoFrameType::kXing:
      return "Xing";
    case InfoFrameType::kInfo:
      return "Info";
    case InfoFrameType::kVbri:
      return "VBRI";
  }
  // Any value outside the three enumerators shows as "?".
  return "?";
}

std::string InfoFrameText(const SourceInfoFrame& info) {
  std::string text = InfoFrameTypeText(info.Type);
  if (info.Lame) {
    text += ", " + info.Lame->Version();
    text += ", delay " + std::to_string(info.Lame->Delay());
    text += ", padding " + std::to_string(info.Lame->Padding());
  } else if (info.VbriDelay) {
    text += ", delay " + std::to_string(*info.VbriDelay);
  }
  // Either flag adds one "cut short", never two.
  if (info.FieldsCutShort || info.LameCutShort) text += ", cut short";
  return text;
}

std::string InfoFrameStaleText(const AnalysisReport& report) {
  // An empty text means there is nothing to report: no information frame, or one that agrees with
  // the file.
  if (!report.InfoFrame || !report.InfoFrameStale) return {};
  const SourceInfoFrame& info = *report.InfoFrame;
  const auto frames = static_cast<std::uint32_t>(report.Frames.FrameCount);
  // A frame-count mismatch is reported first, e.g. "says 1200 frames, 1187 found"; only when
  // counts agree or are absent are bytes compared.
  if (info.Frames && *info.Frames != frames) {
    return "says " + std::to_string(*info.Frames) + " frames, " + std::to_string(frames) + " found";
  }
  // The found byte count includes the skipped information frame itself, and an absent stored byte
  // count is shown as 0.
  const std::uint64_t bytes = AudioBytes(report) + report.XingFrameSize;
  return "says " + std::to_string(info.Bytes.value_or(0)) + " bytes, " + std::to_string(bytes) +
         " found";
}

std::string BatchErrorLine(const std::string& name, const std::string& message) {
  return name + ": " + ShownMessage(message);
}

std::string PreviewName(const std::string& stem, const std::string& extension) {
  // The preview suffix goes between stem and extension, so the extension stays last.
  return stem + kPreviewSuffix + extension;
}

}  // namespace vestrak
