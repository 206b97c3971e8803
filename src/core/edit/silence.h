#pragma once

// The digital-silence proposal: how many frames of pure digital silence to
// cut at each end of the stream. No audio is decoded: the scanner has marked
// each frame whose payload is all 0x00 or all 0xFF as Silent.

#include <cstdint>

#include "core/scan/frame_scanner.h"

namespace vestrak {

struct SilenceProposal {
  std::int32_t Begin = 0;  // frames cut at the beginning
  std::int32_t End = 0;    // frames cut at the end; Begin + End <= FrameCount
};

// For Layer III frame i, the index reached by walking back over the bytes its
// main data borrows from earlier frames (the bit reservoir), taking frame i's
// own main-data length for every step back. May be negative.
std::int32_t ReservoirBackoff(const FrameTable& frames, std::int32_t i);

// The leading and trailing runs of silent frames. When the first audible
// frame of a Layer III stream borrows from the frames before it, one more
// leading frame is kept. Silence inside the stream is never proposed.
SilenceProposal ProposeSilenceTrim(const ScanResult& scan);

}  // namespace vestrak
