#include "text/display_text.h"

#include <array>
#include <cstdio>

namespace vestrak {

const char* FlagText(bool flag) {
  static constexpr std::array<const char*, 2> kTexts = {"no", "yes"};
  return kTexts[flag ? 1 : 0];
}

const char* CrcStateText(CrcState state) {
  switch (state) {
    case CrcState::kYes:
      return "yes";
    case CrcState::kBad:
      return "bad";
    case CrcState::kNo:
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

std::string SecondsText(const StreamParameters& stream, std::uint32_t frames,
                        char decimal_separator) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fs", FramesToSeconds(stream, frames));
  if (decimal_separator != '.') {
    for (char* c = text; *c; ++c) {
      if (*c == '.') *c = decimal_separator;
    }
  }
  return text;
}

std::string DurationText(const StreamParameters& stream, std::uint32_t frames) {
  const std::uint64_t t = std::uint64_t{frames} * SamplesPerFrame(stream) / stream.SampleRate;
  char text[32];
  if (t >= 3600) {
    std::snprintf(text, sizeof text, "%lluh%02llu", static_cast<unsigned long long>(t / 3600),
                  static_cast<unsigned long long>((t % 3600) / 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(t / 60),
                  static_cast<unsigned long long>(t % 60));
  }
  return text;
}

std::string ShownMessage(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

}  // namespace vestrak
