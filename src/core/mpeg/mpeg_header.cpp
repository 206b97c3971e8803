#include "core/mpeg/mpeg_header.h"

namespace vestrak {

double FramesToSeconds(const StreamParameters& stream, std::uint32_t frames) {
  // 64-bit so that the unbounded tables of the command line cannot overflow;
  // for the window's 16383 frames this equals the 32-bit product.
  const std::uint64_t samples = std::uint64_t{frames} * SamplesPerFrame(stream);
  return static_cast<double>(samples) / stream.SampleRate;
}

std::uint32_t SecondsToFrames(const StreamParameters& stream, std::uint32_t seconds) {
  const std::uint32_t samples = SamplesPerFrame(stream);
  return (seconds * stream.SampleRate + samples - 1) / samples;
}

std::uint64_t MillisecondsToFrames(const StreamParameters& stream, std::uint64_t milliseconds) {
  const std::uint64_t per_frame = std::uint64_t{1000} * SamplesPerFrame(stream);
  return (milliseconds * stream.SampleRate + per_frame - 1) / per_frame;
}

}  // namespace vestrak
