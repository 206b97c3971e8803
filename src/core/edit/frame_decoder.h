#pragma once

// One libmpg123 decoder in feed mode that turns each frame it is fed into one
// block of float samples, from the first frame on: no read-ahead, no gapless
// trimming, a leading information frame treated as audio. Frames of either
// channel count are taken; the sample rate is fixed when it is made.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct mpg123_handle_struct;

namespace vestrak {

class FrameDecoder {
 public:
  // Throws trimException(kDecoderFailedMessage) when the library or the
  // decoder cannot be set up.
  explicit FrameDecoder(long sample_rate);

  // Feeds one whole frame and returns the peak |sample| of what it decodes
  // to, over all channels (0 to 1 is full scale); empty when the frame
  // decodes to nothing or the decoder reports an error.
  std::optional<float> PeakOf(std::span<const std::uint8_t> frame);

 private:
  struct Delete {
    void operator()(mpg123_handle_struct* handle) const noexcept;
  };
  std::unique_ptr<mpg123_handle_struct, Delete> handle_;
};

}  // namespace vestrak
