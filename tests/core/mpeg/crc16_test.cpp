#include "core/mpeg/crc16.h"

#include <gtest/gtest.h>

#include "core/mpeg/frame_crc.h"
#include "support/frame_builder.h"

namespace vestrak {
namespace {

const std::uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc16, CheckValueOfCrc16Cms) {
  std::uint16_t crc = kCrc16Initial;
  Crc16Update(crc, kDigits, sizeof kDigits);
  EXPECT_EQ(crc, 0xAEE7);
  EXPECT_EQ(testing::ReferenceCrc16(kDigits, 8 * sizeof kDigits), 0xAEE7);
}

TEST(Crc16, ZeroCountAndPiecesDoNotChangeTheResult) {
  std::uint16_t crc = 0x1234;
  Crc16Update(crc, kDigits, 0);
  EXPECT_EQ(crc, 0x1234);

  std::uint16_t pieces = kCrc16Initial;
  Crc16Update(pieces, kDigits, 4);
  Crc16Update(pieces, kDigits + 4, 5);
  EXPECT_EQ(pieces, 0xAEE7);
}

TEST(Crc16, TableMatchesBitwiseDefinition) {
  const Crc16Table table = BuildCrc16Table();
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 0x8005);
  for (unsigned i = 0; i < 256; ++i) {
    const std::uint8_t byte = static_cast<std::uint8_t>(i);
    std::uint16_t crc = 0;
    Crc16Update(crc, &byte, 1);
    EXPECT_EQ(crc, testing::ReferenceCrc16(&byte, 8, 0)) << i;
  }
}

TEST(Crc16, EveryLengthAndStartMatchesBitwiseDefinition) {
  std::uint8_t bytes[64];
  for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::uint16_t count = 0; count <= 40; ++count) {
    for (std::uint16_t start : {std::uint16_t{0xFFFF}, std::uint16_t{0x1234}}) {
      std::uint16_t crc = start;
      Crc16Update(crc, bytes + 3, count);
      EXPECT_EQ(crc, testing::ReferenceCrc16(bytes + 3, 8u * count, start)) << count;
    }
  }
}

TEST(Crc16, BitsContinueWhereBytesStop) {
  // 9 digits and 3 bits of a tenth byte, fed bytes-then-bits.
  const std::uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0xA0};
  std::uint16_t crc = kCrc16Initial;
  Crc16Update(crc, bytes, 9);
  Crc16UpdateBits(crc, bytes[9], 3);
  EXPECT_EQ(crc, testing::ReferenceCrc16(bytes, 9 * 8 + 3));
}

// Layer I and II frames protect the allocation bits, not a side-information
// length: counts worked out from the allocation tables.
struct ProtectedRow {
  const char* name;
  unsigned version, layer, kbps, hz, mode, mode_extension;
  std::uint8_t fill;  // every allocation field all ones or all zeros
  std::uint32_t bits;
};
void PrintTo(const ProtectedRow& row, std::ostream* os) {
  *os << row.name;
}

class Layer12Protected : public ::testing::TestWithParam<ProtectedRow> {};

TEST_P(Layer12Protected, CountsAllocationAndSelectionBits) {
  const ProtectedRow& row = GetParam();
  testing::FrameShape shape;
  shape.version = row.version;
  shape.layer = row.layer;
  shape.kbps = row.kbps;
  shape.hz = row.hz;
  shape.mode = row.mode;
  shape.mode_extension = row.mode_extension;
  StreamParameters stream;
  stream.VersionIndex = static_cast<std::uint8_t>(row.version);
  stream.LayerIndex = static_cast<std::uint8_t>(row.layer);
  stream.SampleRate = row.hz;
  const std::vector<std::uint8_t> payload(400, row.fill);
  EXPECT_EQ(Layer12ProtectedBits(stream, testing::HeaderWordFor(shape), payload.data(), 400),
            row.bits);
  EXPECT_EQ(
      Layer12ProtectedBits(stream, testing::HeaderWordFor(shape), payload.data(), row.bits / 8 - 1),
      std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Layer12Protected,
    ::testing::Values(
        // Layer I: 4 bits per subband and channel.
        ProtectedRow{"Layer1Stereo", kMpeg1, kLayer1, 384, 44100, kStereo, 0, 0x00, 256},
        ProtectedRow{"Layer1Mono", kMpeg1, kLayer1, 192, 44100, kSingleChannel, 0, 0x00, 128},
        // Joint stereo, bound 8: 8 subbands twice, 24 once.
        ProtectedRow{"Layer1JointBound8", kMpeg1, kLayer1, 384, 44100, kJointStereo, 1, 0x00, 160},
        // Table B.2a (27 subbands: 11 x 4, 12 x 3, 4 x 2 = 88 bits a channel), stereo.
        ProtectedRow{"Layer2B2aZeroAllocations", kMpeg1, kLayer2, 128, 44100, kStereo, 0, 0x00,
                     176},
        // All allocations non-zero: 2 selection bits for each of 54.
        ProtectedRow{"Layer2B2aAllAllocated", kMpeg1, kLayer2, 128, 44100, kStereo, 0, 0xFF,
                     176 + 108},
        // Table B.2b (30 subbands, 94 bits), mono at 96 kbit/s.
        ProtectedRow{"Layer2B2bMono", kMpeg1, kLayer2, 96, 44100, kSingleChannel, 0, 0xFF, 94 + 60},
        // Table B.2c (8 subbands, 26 bits), 64 kbit/s stereo at 48 kHz.
        ProtectedRow{"Layer2B2cStereo", kMpeg1, kLayer2, 64, 48000, kStereo, 0, 0x00, 52},
        // Table B.2d (12 subbands, 38 bits), 64 kbit/s stereo at 32 kHz.
        ProtectedRow{"Layer2B2dStereo", kMpeg1, kLayer2, 64, 32000, kStereo, 0, 0x00, 76},
        // Joint stereo, bound 4 in table B.2a: 4 x 4 x 2 + (88 - 16) = 104;
        // all allocated: 27 subbands x 2 channels selections.
        ProtectedRow{"Layer2JointBound4", kMpeg1, kLayer2, 128, 44100, kJointStereo, 0, 0xFF,
                     104 + 108},
        // Lower sampling frequencies: 30 subbands, 4 x 4 + 7 x 3 + 19 x 2 = 75.
        ProtectedRow{"Layer2LsfStereo", kMpeg2, kLayer2, 64, 24000, kStereo, 0, 0x00, 150}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrak
