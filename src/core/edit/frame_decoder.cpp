#include "core/edit/frame_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

float BlockPeak(const unsigned char* audio, std::size_t bytes) {
  float peak = 0.0f;
  for (std::size_t at = 0; at + sizeof(float) <= bytes; at += sizeof(float)) {
    float sample;
    std::memcpy(&sample, audio + at, sizeof sample);
    const float level = std::fabs(sample);
    // A sample that is not a number is as loud as can be.
    peak = (level <= peak) ? peak : (std::isnan(level) ? INFINITY : level);
  }
  return peak;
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
