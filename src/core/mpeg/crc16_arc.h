#pragma once

// The CRC-16 of the LAME extension's music CRC and tag CRC: polynomial
// x^16 + x^15 + x^2 + 1 taken least significant bit first (0xA001), register
// from 0, no final inversion. Catalogues list this parameter set as
// CRC-16/ARC; its check value over "123456789" is 0xBB3D.

#include <cstddef>
#include <cstdint>

namespace vestrak {

inline constexpr std::uint16_t kCrc16ArcPolynomial = 0xA001;
inline constexpr std::uint16_t kCrc16ArcInitial = 0;

// The register after `count` more bytes. Feeding a range in pieces gives the
// same result as feeding it at once. The music CRC reads every kept byte of
// a file, so this takes sixteen bytes per step.
std::uint16_t Crc16ArcUpdate(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);

}  // namespace vestrak
