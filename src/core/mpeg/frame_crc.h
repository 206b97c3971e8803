#pragma once

// What the CRC word of a protected frame covers, and its computation.
//
// Every layer starts with header bytes 2 and 3. Layer III then protects its
// side information (the stream's length, whatever the frame). Layers I and II
// protect the bits the decoder reads before the scale factors: the bit
// allocation (Layer I), or the bit allocation and the scale-factor selection
// information (Layer II), whose length depends on the allocations themselves
// (ISO/IEC 11172-3 2.4.3.1, ISO/IEC 13818-3 2.4.2.3).

#include <cstdint>
#include <optional>

#include "core/mpeg/mpeg_header.h"

namespace vestrak {

// Number of bits after the CRC word (from frame byte 6 on) that the CRC of a
// Layer I or II frame with header `w` covers, reading the allocations from
// `after_crc`. Empty when that range does not fit in `available` bytes.
std::optional<std::uint32_t> Layer12ProtectedBits(const StreamParameters& stream,
                                                  std::uint32_t w,
                                                  const std::uint8_t* after_crc,
                                                  std::uint32_t available);

// The CRC of the protected frame at `frame`, of which `available` bytes may
// be read. Empty when the protected range does not fit.
std::optional<std::uint16_t> ComputeFrameCrc(const StreamParameters& stream,
                                             const std::uint8_t* frame,
                                             std::uint32_t available);

}  // namespace vestrak
