#include "core/mpeg/crc16.h"

namespace vestrak {

Crc16Table BuildCrc16Table() {
  Crc16Table table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i << 8;
    for (int bit = 0; bit < 8; ++bit) {
      r = (r & 0x8000) ? ((r << 1) ^ kCrc16Polynomial) & 0xFFFF : (r << 1) & 0xFFFF;
    }
    table[i] = static_cast<std::uint16_t>(r);
  }
  return table;
}

namespace {

// Slicing by sixteen: Tables[k][x] is what byte x does to the register when
// k zero bytes follow it, so sixteen bytes take sixteen independent lookups
// rather than a chain of sixteen. A frame's protected bytes (34 at most for
// Layer III) then cost three steps instead of one dependent lookup per byte.
struct SlicedTables {
  std::array<Crc16Table, 16> Tables;
  SlicedTables() {
    Tables[0] = BuildCrc16Table();
    for (int k = 1; k < 16; ++k) {
      for (unsigned x = 0; x < 256; ++x) {
        const unsigned prev = Tables[k - 1][x];
        Tables[k][x] = static_cast<std::uint16_t>((prev << 8) ^ Tables[0][prev >> 8]);
      }
    }
  }
};

// Built during static initialisation, before main() and so before any file
// can be opened; never written afterwards.
const SlicedTables kSliced;

}  // namespace

void Crc16Update(std::uint16_t& crc, const std::uint8_t* bytes, std::uint16_t count) {
  const auto& t = kSliced.Tables;
  unsigned r = crc;
  std::uint16_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* b = bytes + i;
    r = t[15][(r >> 8) ^ b[0]] ^ t[14][(r & 0xFF) ^ b[1]] ^ t[13][b[2]] ^ t[12][b[3]] ^
        t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^
        t[5][b[10]] ^ t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]];
  }
  for (; i + 8 <= count; i += 8) {
    const std::uint8_t* b = bytes + i;
    r = t[7][(r >> 8) ^ b[0]] ^ t[6][(r & 0xFF) ^ b[1]] ^ t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^
        t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
  }
  // Two bytes replace the whole register, so a pair is one step too.
  for (; i + 2 <= count; i += 2) r = t[1][(r >> 8) ^ bytes[i]] ^ t[0][(r & 0xFF) ^ bytes[i + 1]];
  if (i < count) r = ((r << 8) & 0xFFFF) ^ t[0][(r >> 8) ^ bytes[i]];
  crc = static_cast<std::uint16_t>(r);
}

void Crc16UpdateBits(std::uint16_t& crc, std::uint8_t byte, unsigned bit_count) {
  unsigned r = crc;
  for (unsigned i = 0; i < bit_count; ++i) {
    const unsigned in = (byte >> (7 - i)) & 1u;
    const unsigned top = (r >> 15) & 1u;
    r = (r << 1) & 0xFFFF;
    if (top ^ in) r ^= kCrc16Polynomial;
  }
  crc = static_cast<std::uint16_t>(r);
}

}  // namespace vestrak
