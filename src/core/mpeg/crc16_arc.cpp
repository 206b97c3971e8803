#include "core/mpeg/crc16_arc.h"

#include <array>
#include <cstring>

namespace vestrak {
namespace {

// Slicing by sixteen, reflected: Tables[k][x] is what byte x does to the
// register when k more bytes follow it, so sixteen bytes take sixteen
// independent lookups instead of a chain of sixteen.
struct ArcTables {
  std::array<std::array<std::uint16_t, 256>, 16> Tables;
  ArcTables() {
    for (unsigned x = 0; x < 256; ++x) {
      unsigned r = x;
      for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ kCrc16ArcPolynomial : r >> 1;
      Tables[0][x] = static_cast<std::uint16_t>(r);
    }
    for (int k = 1; k < 16; ++k) {
      for (unsigned x = 0; x < 256; ++x) {
        const unsigned prev = Tables[k - 1][x];
        Tables[k][x] = static_cast<std::uint16_t>((prev >> 8) ^ Tables[0][prev & 0xFF]);
      }
    }
  }
};

// Built during static initialisation, never written afterwards.
const ArcTables kArc;

}  // namespace

std::uint16_t Crc16ArcUpdate(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  const auto& t = kArc.Tables;
  unsigned r = crc;
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* b = bytes + i;
    r = t[15][(r & 0xFF) ^ b[0]] ^ t[14][(r >> 8) ^ b[1]] ^ t[13][b[2]] ^ t[12][b[3]] ^
        t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^
        t[5][b[10]] ^ t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]];
  }
  for (; i < count; ++i) r = (r >> 8) ^ t[0][(r ^ bytes[i]) & 0xFF];
  return static_cast<std::uint16_t>(r);
}

}  // namespace vestrak
