#include "core/edit/decoded_silence.h"

#include <algorithm>
#include <cmath>

#include "core/edit/frame_decoder.h"

namespace vestrak {
namespace {

// Whole frames that last at least `seconds`; at least 1.
std::int32_t FramesOfSeconds(const StreamParameters& stream, double seconds) {
  const double frames = std::ceil(seconds * stream.SampleRate / SamplesPerFrame(stream));
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(frames));
}

// Where the scan from the beginning stopped: at the first loud frame, or at
// the first frame it did not judge (FrameCount once every frame was quiet).
struct BeginScan {
  std::int32_t boundary = 0;
  bool loud = false;
};

BeginScan ScanFromBeginning(std::int32_t count, std::int32_t window, bool recursion,
                            FrameLoudness& loudness) {
  std::int32_t from = 0;
  for (;;) {
    const std::int32_t to = std::min(count, from + window);
    const std::vector<bool> flags = loudness.Judge(from, to);
    for (std::int32_t i = from; i < to; ++i) {
      if (flags[static_cast<std::size_t>(i - from)]) return {i, true};
    }
    from = to;
    if (!recursion || from == count) return {from, false};
  }
}

// Where the scan from the end stopped: at the last loud frame, or at the
// last frame it did not judge (lowest - 1 once every frame down to `lowest`
// was quiet).
struct EndScan {
  std::int32_t boundary = 0;
  bool loud = false;
};

// Judges frames downwards from the last one to `lowest` at most, a chunk at a
// time, each chunk decoded forwards.
EndScan ScanFromEnd(std::int32_t count, std::int32_t lowest, std::int32_t window,
                    std::int32_t chunk, bool recursion, FrameLoudness& loudness) {
  std::int32_t to = count;
  std::int32_t stop = std::max(lowest, count - window);
  for (;;) {
    while (to > stop) {
      const std::int32_t from = std::max(stop, to - chunk);
      const std::vector<bool> flags = loudness.Judge(from, to);
      for (std::int32_t i = to - 1; i >= from; --i) {
        if (flags[static_cast<std::size_t>(i - from)]) return {i, true};
      }
      to = from;
    }
    if (!recursion || to == lowest) return {to - 1, false};
    stop = std::max(lowest, to - window);
  }
}

// Judges frames by decoding them with libmpg123, each run of frames with a
// fresh decoder fed from the lead-in its frames need.
class DecodedLoudness final : public FrameLoudness {
 public:
  DecodedLoudness(const ScanResult& scan, std::span<const std::uint8_t> file, double threshold_db)
      : scan_(scan),
        file_(file),
        threshold_(static_cast<float>(std::pow(10.0, threshold_db / 20))) {}

  std::vector<bool> Judge(std::int32_t from, std::int32_t to) override {
    std::int32_t start = from;
    for (std::int32_t k = from; k < to; ++k) start = std::min(start, k - LeadInFrames(scan_, k));
    FrameDecoder decoder(static_cast<long>(scan_.Stream.SampleRate));
    for (std::int32_t k = start; k < from; ++k) Peak(decoder, k);
    std::vector<bool> loud;
    loud.reserve(static_cast<std::size_t>(to - from));
    for (std::int32_t k = from; k < to; ++k) {
      const std::optional<float> peak = Peak(decoder, k);
      // Not decoded, not judged: such a frame stays.
      loud.push_back(!peak || !(*peak <= threshold_));
    }
    return loud;
  }

 private:
  std::optional<float> Peak(FrameDecoder& decoder, std::int32_t k) const {
    const FrameRecord& frame = scan_.Frames[static_cast<std::size_t>(k)];
    if (frame.Offset > file_.size() || frame.Size > file_.size() - frame.Offset) {
      return std::nullopt;
    }
    return decoder.PeakOf(file_.subspan(frame.Offset, frame.Size));
  }

  const ScanResult& scan_;
  std::span<const std::uint8_t> file_;
  float threshold_;  // linear peak
};

}  // namespace

std::int32_t ReservoirFrames(const FrameTable& frames, std::int32_t k) {
  std::int32_t borrowed = frames[static_cast<std::size_t>(k)].MainDataBegin;
  std::int32_t j = k;
  while (borrowed > 0 && j > 0) {
    --j;
    const FrameRecord& earlier = frames[static_cast<std::size_t>(j)];
    borrowed -= std::max(0, earlier.Size - earlier.HeaderLength);
  }
  return k - j;
}

std::int32_t LeadInFrames(const ScanResult& scan, std::int32_t k) {
  if (k <= 0) return 0;
  if (scan.Stream.LayerIndex != kLayer3) return 1;
  // Frame k takes over the overlap of the granules before it: those frames
  // must decode right too, the one before (MPEG-1, two granules a frame) or
  // the two before (MPEG-2 and 2.5, one granule).
  const std::int32_t overlapped = scan.Stream.VersionIndex == kMpeg1 ? 1 : 2;
  std::int32_t needed = ReservoirFrames(scan.Frames, k);
  for (std::int32_t back = 1; back <= overlapped && back <= k; ++back) {
    needed = std::max(needed, back + ReservoirFrames(scan.Frames, k - back));
  }
  // Decoders check the CRC word of a frame they need whole once more.
  if (scan.Stream.CrcPresent) ++needed;
  return std::min(needed, k);
}

DecodedSilenceProposal PlanDecodedSilence(const ScanResult& scan,
                                          const DecodedSilenceSettings& settings,
                                          FrameLoudness& loudness) {
  const std::int32_t count = scan.Frames.FrameCount;
  const StreamParameters& stream = scan.Stream;
  if (count <= 0 || stream.SampleRate == 0 || SamplesPerFrame(stream) == 0) return {};
  const int seconds =
      std::clamp(settings.WindowSeconds, kSmartWindowMinSeconds, kSmartWindowMaxSeconds);
  const std::int32_t window = FramesOfSeconds(stream, seconds);
  const std::int32_t chunk = std::min(window, FramesOfSeconds(stream, 1.0));
  const std::int32_t minimum = FramesOfSeconds(stream, kSmartMinimumSilenceSeconds);

  const BeginScan begin = ScanFromBeginning(count, window, settings.Recursion, loudness);
  DecodedSilenceProposal proposal;
  proposal.AllSilent = true;
  if (!begin.loud && begin.boundary == count) return proposal;
  const std::int32_t lowest = begin.loud ? begin.boundary + 1 : begin.boundary;
  const EndScan end = ScanFromEnd(count, lowest, window, chunk, settings.Recursion, loudness);
  // Quiet from both ends until the scans met.
  if (!begin.loud && !end.loud && end.boundary == lowest - 1) return proposal;

  proposal.AllSilent = false;
  if (begin.loud) proposal.FirstLoud = begin.boundary;
  if (end.loud) proposal.LastLoud = end.boundary;
  // The scan from the end stopped just above the first loud frame.
  if (begin.loud && !end.loud && end.boundary == lowest - 1) proposal.LastLoud = begin.boundary;
  const std::int32_t f1 = begin.boundary;
  if (f1 >= minimum) proposal.Begin = f1 - LeadInFrames(scan, f1);
  const std::int32_t f2 = std::max(end.boundary, f1);
  const std::int32_t after = count - 1 - f2;
  if (after >= minimum) proposal.End = after - 1;
  return proposal;
}

DecodedSilenceProposal ProposeDecodedSilence(const ScanResult& scan,
                                             std::span<const std::uint8_t> file,
                                             const DecodedSilenceSettings& settings) {
  DecodedLoudness loudness(scan, file, settings.ThresholdDb);
  return PlanDecodedSilence(scan, settings, loudness);
}

}  // namespace vestrak
