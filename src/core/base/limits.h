#pragma once

// Sizes and bounds that more than one part of the program relies on.

#include <cstdint>

namespace vestrak {

// An ID3v1 tag: the last 128 bytes of a file, beginning "TAG".
inline constexpr std::uint32_t kId3v1Size = 128;

// The longest time the time entries (and the command line's times) take:
// 9:59:59.
inline constexpr long kMaxTimeSeconds = 35999;

}  // namespace vestrak
