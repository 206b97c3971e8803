#pragma once

// The CRC-16 that protects MPEG audio frames (ISO/IEC 11172-3 error check):
// polynomial x^16 + x^15 + x^2 + 1 (0x8005), most significant bit first, no
// reflection, no final inversion; the caller starts the register at 0xFFFF.
// Catalogues list this parameter set as CRC-16/CMS.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vestrak {

inline constexpr std::uint16_t kCrc16Polynomial = 0x8005;
inline constexpr std::uint16_t kCrc16Initial = 0xFFFF;

using Crc16Table = std::array<std::uint16_t, 256>;

// Computes the lookup table, one entry per byte entering the top of the
// register. The program builds it once, at start-up.
Crc16Table BuildCrc16Table();

// Updates `crc` with `count` bytes; a count of 0 leaves it unchanged. Feeding
// a range in pieces gives the same register as feeding it at once.
void Crc16Update(std::uint16_t& crc, const std::uint8_t* bytes, std::uint16_t count);

// Updates `crc` with the `bit_count` most significant bits of `byte`, MSB
// first. Layer I and II frames protect a bit count that need not fill whole
// bytes.
void Crc16UpdateBits(std::uint16_t& crc, std::uint8_t byte, unsigned bit_count);

}  // namespace vestrak
