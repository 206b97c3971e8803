#include "core/edit/frame_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "core/base/error.h"
#include "core/base/messages.h"

namespace vestrak {
namespace {

// The library's global set-up, once per process.
bool LibraryReady() {
  static const bool ready = mpg123_init() == MPG123_OK;
  return ready;
}

// A frame decodes to one block; a change of channel count announces itself
// first. More turns than this mean the decoder is going round in circles.
constexpr int kMaxTurnsPerFrame = 8;

// The largest magnitude in a block of floats. Compared as integers with the
// sign bit cleared, magnitudes keep their order and a sample that is not a
// number ranks above infinity. Eight lanes side by side keep the compares
// independent of each other (and let the compiler use vector registers).
float BlockPeak(const unsigned char* audio, std::size_t bytes) {
  constexpr std::uint32_t kMagnitude = 0x7FFFFFFFu;
  constexpr std::uint32_t kInfinity = 0x7F800000u;
  constexpr std::size_t kLanes = 8;
  const auto magnitude = [audio](std::size_t i) {
    std::uint32_t bits;
    std::memcpy(&bits, audio + i * sizeof bits, sizeof bits);
    return bits & kMagnitude;
  };
  const std::size_t samples = bytes / sizeof(float);
  std::uint32_t lanes[kLanes] = {};
  std::size_t i = 0;
  for (; i + kLanes <= samples; i += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane)
      lanes[lane] = std::max(lanes[lane], magnitude(i + lane));
  }
  for (; i < samples; ++i) lanes[0] = std::max(lanes[0], magnitude(i));
  const std::uint32_t peak = *std::max_element(std::begin(lanes), std::end(lanes));
  // A sample that is not a number is as loud as can be.
  if (peak > kInfinity) return INFINITY;
  float level;
  std::memcpy(&level, &peak, sizeof level);
  return level;
}

}  // namespace

void FrameDecoder::Delete::operator()(mpg123_handle_struct* handle) const noexcept {
  mpg123_delete(handle);
}

FrameDecoder::FrameDecoder(long sample_rate) {
  if (!LibraryReady()) throw trimException(kDecoderFailedMessage);
  int error = MPG123_OK;
  handle_.reset(mpg123_new(nullptr, &error));
  mpg123_handle* h = handle_.get();
  // Without NO_READAHEAD a frame's block comes out only after the next frame
  // is fed, and gapless decoding drops the encoder delay.
  const long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD;
  const bool ready = h != nullptr && mpg123_param(h, MPG123_FLAGS, flags, 0.0) == MPG123_OK &&
                     mpg123_format_none(h) == MPG123_OK &&
                     mpg123_format(h, sample_rate, MPG123_MONO | MPG123_STEREO,
                                   MPG123_ENC_FLOAT_32) == MPG123_OK &&
                     mpg123_open_feed(h) == MPG123_OK;
  if (!ready) throw trimException(kDecoderFailedMessage);
}

std::optional<float> FrameDecoder::PeakOf(std::span<const std::uint8_t> frame) {
  mpg123_handle* h = handle_.get();
  if (mpg123_feed(h, frame.data(), frame.size()) != MPG123_OK) return std::nullopt;
  float peak = 0.0f;
  int blocks = 0;
  for (int turn = 0; turn < kMaxTurnsPerFrame; ++turn) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    const int result = mpg123_decode_frame(h, &number, &audio, &bytes);
    if (result == MPG123_NEED_MORE) break;
    if (result == MPG123_NEW_FORMAT) continue;
    if (result != MPG123_OK) return std::nullopt;
    if (audio != nullptr && bytes > 0) {
      peak = std::max(peak, BlockPeak(audio, bytes));
      ++blocks;
    }
  }
  if (blocks == 0) return std::nullopt;
  return peak;
}

}  // namespace vestrak
