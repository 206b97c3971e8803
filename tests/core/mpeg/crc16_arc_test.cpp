#include "core/mpeg/crc16_arc.h"

#include <gtest/gtest.h>

#include <vector>

namespace vestrak {
namespace {

// One bit at a time, straight from the definition: reflected 0x8005.
std::uint16_t BitwiseArc(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc = 0) {
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST(Crc16Arc, CheckValueOfTheCatalogue) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16ArcUpdate(kCrc16ArcInitial, digits, sizeof digits), 0xBB3D);
  EXPECT_EQ(BitwiseArc(digits, sizeof digits), 0xBB3D);
}

TEST(Crc16Arc, EveryLengthStartAndPieceMatchesTheDefinition) {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 91 + 7);
  for (std::size_t count = 0; count <= 70; ++count) {
    for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0xBEEF}}) {
      SCOPED_TRACE(count);
      const std::uint16_t whole = Crc16ArcUpdate(start, bytes.data() + 5, count);
      EXPECT_EQ(whole, BitwiseArc(bytes.data() + 5, count, start));
      const std::size_t half = count / 3;
      const std::uint16_t first = Crc16ArcUpdate(start, bytes.data() + 5, half);
      EXPECT_EQ(Crc16ArcUpdate(first, bytes.data() + 5 + half, count - half), whole);
    }
  }
  EXPECT_EQ(Crc16ArcUpdate(0, bytes.data(), bytes.size()), BitwiseArc(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace vestrak
