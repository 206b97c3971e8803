#pragma once

// Sizes and bounds that more than one part of the program relies on.

#include <cstdint>

namespace vestrak {

// An ID3v1 tag: the last 128 bytes of a file, beginning "TAG".
inline constexpr std::uint32_t kId3v1Size = 128;

// The longest time the time entries (and the command line's times) take:
// 9:59:59.
inline constexpr long kMaxTimeSeconds = 35999;

// The decoded silence proposal ("Smart"): a frame is loud when its peak
// sample, over all channels, lies above the threshold.
inline constexpr double kSmartThresholdMinDb = -100.0;
inline constexpr double kSmartThresholdMaxDb = 0.0;
inline constexpr double kSmartThresholdDefaultDb = -60.0;
// Seconds decoded at each end before the scan stops or, with recursion, goes
// on by as many again.
inline constexpr int kSmartWindowMinSeconds = 1;
inline constexpr int kSmartWindowMaxSeconds = 99;
inline constexpr int kSmartWindowDefaultSeconds = 1;
// Silence shorter than this at an end is left alone: noise near the
// threshold would otherwise move the cut by frames.
inline constexpr double kSmartMinimumSilenceSeconds = 0.5;

}  // namespace vestrak
