#include "core/edit/silence.h"

namespace vestrak {

std::int32_t ReservoirBackoff(const FrameTable& frames, std::int32_t i) {
  const FrameRecord& frame = frames[static_cast<std::size_t>(i)];
  std::int32_t borrowed = frame.MainDataBegin;
  const std::int32_t main_data = frame.Size - frame.HeaderLength;  // at least 1
  std::int32_t j = i;
  while (borrowed > 0) {
    --j;
    borrowed -= main_data;
  }
  return j;
}

SilenceProposal ProposeSilenceTrim(const ScanResult& scan) {
  const FrameTable& frames = scan.Frames;
  const std::int32_t count = frames.FrameCount;
  auto silent = [&](std::int32_t i) { return frames[static_cast<std::size_t>(i)].Silent; };

  SilenceProposal proposal;
  std::int32_t& n = proposal.Begin;
  while (n < count && silent(n)) ++n;
  // The first audible frame's main data may begin in the last silent frame:
  // keep that one.
  if (n > 0 && n < count && scan.Stream.LayerIndex == kLayer3 && ReservoirBackoff(frames, n) < n) {
    --n;
  }

  std::int32_t& m = proposal.End;
  while (m < count - n && silent(count - 1 - m)) ++m;
  return proposal;
}

}  // namespace vestrak
