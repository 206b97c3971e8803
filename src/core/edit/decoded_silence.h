#pragma once

// The decoded silence proposal ("Smart"): how many frames to cut at each end
// of the stream so that what goes is the silence a listener hears, not only
// frames of digital zeros. Only the frames at the two ends are decoded.
//
// A frame is loud when the peak of its decoded samples, over all channels,
// lies above the threshold; a frame that cannot be decoded counts as loud.
// From the beginning the scan looks for the first loud frame f1, from the end
// for the last loud frame f2, each within a window of seconds that, with
// recursion, grows by the same again while all of it is quiet. Silence of
// less than kSmartMinimumSilenceSeconds at an end is kept. The cut keeps the
// frames f1 needs to decode exactly as in the whole file (LeadInFrames), and
// one frame after f2.

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/limits.h"
#include "core/scan/frame_scanner.h"

namespace vestrak {

struct DecodedSilenceSettings {
  double ThresholdDb = kSmartThresholdDefaultDb;   // peak level, dBFS
  // Scanned at each end; kept within kSmartWindowMinSeconds and
  // kSmartWindowMaxSeconds.
  int WindowSeconds = kSmartWindowDefaultSeconds;
  bool Recursion = true;  // scan on by WindowSeconds while the window is quiet
};

struct DecodedSilenceProposal {
  std::int32_t Begin = 0;  // frames cut at the beginning
  std::int32_t End = 0;    // frames cut at the end; Begin + End <= FrameCount
  bool AllSilent = false;  // no frame is loud: nothing is proposed
  // The first and last frames judged loud; -1 when the scan from that end
  // stopped before it met one.
  std::int32_t FirstLoud = -1;
  std::int32_t LastLoud = -1;
  friend bool operator==(const DecodedSilenceProposal&, const DecodedSilenceProposal&) = default;
};

// The frames before frame k that must be decoded for k to decode exactly as
// in the whole stream: Layer I and II, 1; Layer III, what the bit reservoir
// of k and of the frames whose overlap k takes over reaches back to (W(k)),
// plus 1 when the frames carry CRC words. Never more than k.
std::int32_t LeadInFrames(const ScanResult& scan, std::int32_t k);

// B(k): the number of frames just before Layer III frame k whose main-data
// areas hold the MainDataBegin bytes k borrows; at most k.
std::int32_t ReservoirFrames(const FrameTable& frames, std::int32_t k);

// Tells which frames are loud. Judge(from, to) decodes frames [from, to) and
// returns one flag per frame, true for a loud one. The frames before `from`
// it needs as lead-in are its own business.
class FrameLoudness {
 public:
  virtual ~FrameLoudness() = default;
  virtual std::vector<bool> Judge(std::int32_t from, std::int32_t to) = 0;
};

// The proposal for the frames of `scan`, asking `loudness` about the frames
// at the ends only.
DecodedSilenceProposal PlanDecodedSilence(const ScanResult& scan,
                                          const DecodedSilenceSettings& settings,
                                          FrameLoudness& loudness);

// The proposal for the stream of `scan` whose frames lie in `file` at the
// offsets of the frame table, decoded with libmpg123. A frame that reaches
// past the end of `file` counts as loud. Throws trimException
// (kDecoderFailedMessage) when the decoder cannot be set up.
DecodedSilenceProposal ProposeDecodedSilence(const ScanResult& scan,
                                             std::span<const std::uint8_t> file,
                                             const DecodedSilenceSettings& settings);

}  // namespace vestrak
