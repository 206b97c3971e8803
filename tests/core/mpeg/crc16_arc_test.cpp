/*
 * Checks Crc16ArcUpdate, which takes the CRC so far and a byte range and returns the new CRC,
 * against BitwiseArc, a one-bit-at-a-time reference. Because the result can be fed back as the
 * start, a range split into pieces must give the same value as the whole, and both are tested.
 */
#include "core/mpeg/crc16_arc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vestrak {
namespace {

// One bit at a time, straight from the definition: reflected 0x8005.
std::uint16_t BitwiseArc(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc = 0) {
  // 0xA001 is 0x8005 with its 16 bits reversed: each step shifts right and applies it when the bit
  // shifted out is 1.
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST(Crc16Arc, CheckValueOfTheCatalogue) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // Both the function and the reference must reach the catalogue's check value for these nine
  // digits.
  EXPECT_EQ(Crc16ArcUpdate(kCrc16ArcInitial, digits, sizeof digits), 0xBB3D);
  EXPECT_EQ(BitwiseArc(digits, sizeof digits), 0xBB3D);
}

TEST(Crc16Arc, EveryLengthStartAndPieceMatchesTheDefinition) {
  std::vector<std::uint8_t> bytes(300);
  // 91 is odd, so any 256 consecutive bytes take all 256 values and the data has no flat runs.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 91 + 7);
  for (std::size_t count = 0; count <= 70; ++count) {
    for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0xBEEF}}) {
      SCOPED_TRACE(count);
      const std::uint16_t whole = Crc16ArcUpdate(start, bytes.data() + 5, count);
      EXPECT_EQ(whole, BitwiseArc(bytes.data() + 5, count, start));
      // A third of count, 0 below 3, is fed first and its result used as the start for the rest;
      // count 0 must return the start unchanged.
      const std::size_t half = count / 3;
      const std::uint16_t first = Crc16ArcUpdate(start, bytes.data() + 5, half);
      EXPECT_EQ(Crc16ArcUpdate(first, bytes.data() + 5 + half, count - half), whole);
    }
  }
  EXPECT_EQ(Crc16ArcUpdate(0, bytes.data(), bytes.size()), BitwiseArc(bytes.data(), bytes.size()));
}

// Long ranges are folded sixteen bytes at a time where the processor can
// multiply carry-less: every length around the block size, every alignment,
// start values other than 0, and a long range in pieces.
TEST(Crc16Arc, LongRangesMatchTheDefinition) {
  std::vector<std::uint8_t> bytes(200000);
  std::uint32_t state = 12345;
  for (auto& b : bytes) {
    // A linear congruential generator with a fixed seed, so the data and any failure repeat from
    // run to run; bits 16 to 23 of the state become each byte.
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t count = 60; count <= 200; ++count) {
    for (std::size_t start = 0; start < 4; ++start) {
      for (std::uint16_t initial : {std::uint16_t{0}, std::uint16_t{0x8F3C}}) {
        SCOPED_TRACE(::testing::Message() << count << " from " << start << " at " << initial);
        EXPECT_EQ(Crc16ArcUpdate(initial, bytes.data() + start, count),
                  BitwiseArc(bytes.data() + start, count, initial));
      }
    }
  }
  const std::uint16_t whole = BitwiseArc(bytes.data() + 3, bytes.size() - 3);
  EXPECT_EQ(Crc16ArcUpdate(0, bytes.data() + 3, bytes.size() - 3), whole);
  std::uint16_t pieces = 0;
  // 4999 is not a multiple of 16, so each piece starts at a new offset within a block and the last
  // one is short.
  for (std::size_t at = 3; at < bytes.size(); at += 4999) {
    pieces = Crc16ArcUpdate(pieces, bytes.data() + at, std::min<std::size_t>(4999, bytes.size() - at));
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace vestrak
