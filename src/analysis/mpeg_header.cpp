/*
 * Converts between frame counts and playing time using the stream's samples per frame and sample
 * rate, and formats times as text for reports. FramesToSeconds and DurationText multiply in 64
 * bits before dividing. SecondsToFrames rounds up, so the frames it returns always cover at least
 * the seconds asked for.
 */
#include "analysis/mpeg_header.h"

#include <cstdio>

namespace vestrak {

double FramesToSeconds(const StreamParameters& stream, std::uint32_t frames) {
  // 64-bit so that the unbounded tables of the command line cannot overflow;
  // for the window's 16383 frames this equals the 32-bit product.
  const std::uint64_t samples = std::uint64_t{frames} * SamplesPerFrame(stream);
  return static_cast<double>(samples) / stream.SampleRate;
}

std::string SecondsText(const StreamParameters& stream, std::uint32_t frames,
                        char decimal_separator) {
  char text[32];
  // Two decimals. For example, 100 frames of 1152 samples at 44100 Hz give 115200 / 44100 = 2.612,
  // shown as "2.61s".
  std::snprintf(text, sizeof text, "%.2fs", FramesToSeconds(stream, frames));
  if (decimal_separator != '.') {
    for (char* c = text; *c; ++c) {
      if (*c == '.') *c = decimal_separator;
    }
  }
  return text;
}

std::uint32_t SecondsToFrames(const StreamParameters& stream, std::uint32_t seconds) {
  const std::uint32_t samples = SamplesPerFrame(stream);
  // Rounded up. For example, 1 second at 44100 Hz with 1152 samples per frame is (44100 + 1151) /
  // 1152 = 39 frames, where plain division would give 38.
  return (seconds * stream.SampleRate + samples - 1) / samples;
}

std::string DurationText(const StreamParameters& stream, std::uint32_t frames) {
  const std::uint64_t t = std::uint64_t{frames} * SamplesPerFrame(stream) / stream.SampleRate;
  char text[32];
  // Seconds are truncated, not rounded. From an hour up, only hours and minutes show: 3725 s gives
  // "1h02". Below an hour it is minutes and seconds: 125 s gives "2:05".
  if (t >= 3600) {
    std::snprintf(text, sizeof text, "%lluh%02llu", static_cast<unsigned long long>(t / 3600),
                  static_cast<unsigned long long>((t % 3600) / 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(t / 60),
                  static_cast<unsigned long long>(t % 60));
  }
  return text;
}

}  // namespace vestrak
