#include "analysis/crc16.h"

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

// Slicing by eight: Tables[k][x] is what byte x does to the register when k
// zero bytes follow it, so eight bytes take eight independent lookups rather
// than a chain of eight. A frame's side information (17 or 32 bytes) then
// costs a few steps instead of one dependent lookup per byte.
struct SlicedTables {
  std::array<Crc16Table, 8> Tables;
  SlicedTables() {
    Tables[0] = BuildCrc16Table();
    for (int k = 1; k < 8; ++k) {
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
  for (; i + 8 <= count; i += 8) {
    const std::uint8_t* b = bytes + i;
    r = t[7][(r >> 8) ^ b[0]] ^ t[6][(r & 0xFF) ^ b[1]] ^ t[5][b[2]] ^ t[4][b[3]] ^
        t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
  }
  for (; i < count; ++i) r = ((r << 8) & 0xFFFF) ^ t[0][(r >> 8) ^ bytes[i]];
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
