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
// Built during static initialisation, before main() and so before any file
// can be opened; never written afterwards.
const Crc16Table kTable = BuildCrc16Table();
}  // namespace

void Crc16Update(std::uint16_t& crc, const std::uint8_t* bytes, std::uint16_t count) {
  std::uint16_t r = crc;
  for (std::uint16_t i = 0; i < count; ++i) {
    r = static_cast<std::uint16_t>((r << 8) ^ kTable[(r >> 8) ^ bytes[i]]);
  }
  crc = r;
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
