/*
 * Checks how an MPEG audio frame header word is read and measured. The header-word test decodes
 * one known header field by field. The other tests use a helper that turns a test frame shape into
 * the stream parameters that the length, bitrate and time functions take. Those tests check frame
 * lengths against the standard formula, the unusable bitrate indices, the full range of the lookup
 * tables, and conversion between frames and seconds. Frame length takes version, layer and sample
 * rate from the stream and only the bitrate index from the word.
 */
#include "core/mpeg/mpeg_header.h"

#include <gtest/gtest.h>

#include "support/frame_builder.h"

namespace vestrak {
namespace {

using testing::FrameShape;

// Fills only the fields the functions under test read, with the reference header built from the
// same shape, so stream and word agree unless a test makes them differ.
StreamParameters StreamOf(const FrameShape& shape) {
  StreamParameters stream;
  stream.ReferenceHeader = testing::HeaderWordFor(shape);
  stream.VersionIndex = static_cast<std::uint8_t>(shape.version);
  stream.LayerIndex = static_cast<std::uint8_t>(shape.layer);
  stream.ChannelMode = static_cast<std::uint8_t>(shape.mode);
  stream.SampleRate = shape.hz;
  return stream;
}

const StreamParameters kMp3 = StreamOf(FrameShape{});  // MPEG-1 Layer III, 44100 Hz

TEST(HeaderWord, FieldsReadInFileOrder) {
  // The first file byte lands in the lowest bits of the word: 0xFB gives MPEG-1, Layer III and no
  // CRC word, 0x92 gives bitrate index 9, rate index 0 and padding, and 0x64 gives joint stereo
  // with extension 2.
  const std::uint8_t bytes[] = {0xFF, 0xFB, 0x92, 0x64};
  const std::uint32_t w = ReadHeaderWord(bytes);
  EXPECT_EQ(w, 0x6492FBFFu);
  EXPECT_TRUE(HasSync(w));
  EXPECT_EQ(VersionIndexOf(w), kMpeg1);
  EXPECT_EQ(LayerIndexOf(w), kLayer3);
  EXPECT_FALSE(HasCrcWord(w));
  EXPECT_EQ(BitrateIndexOf(w), 9u);
  EXPECT_EQ(SampleRateIndexOf(w), 0u);
  EXPECT_TRUE(HasPadding(w));
  EXPECT_EQ(ChannelModeOf(w), kJointStereo);
  EXPECT_EQ(ModeExtensionOf(w), 2u);
}

struct LengthRow {
  const char* name;
  FrameShape shape;
  std::uint32_t length;  // without the padding slot
};
void PrintTo(const LengthRow& row, std::ostream* os) {
  *os << row.name;
}

class FrameLengthTable : public ::testing::TestWithParam<LengthRow> {};

// Also checks that padding adds exactly one slot of the layer's size on top of the unpadded
// length.
TEST_P(FrameLengthTable, MatchesStandardFormula) {
  const LengthRow& row = GetParam();
  const StreamParameters stream = StreamOf(row.shape);
  const std::uint32_t w = testing::HeaderWordFor(row.shape);
  EXPECT_EQ(FrameLength(stream, w), row.length);
  FrameShape padded = row.shape;
  padded.padding = true;
  EXPECT_EQ(FrameLength(stream, w) + MpegTables::SlotSizeTable[stream.LayerIndex],
            testing::ExpectedFrameBytes(padded));
}

// Layer III at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 = 417.96, truncated to 417.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameLengthTable,
    ::testing::Values(
        LengthRow{"Mpeg1Layer3At128k44100", testing::ShapeOf(kMpeg1, kLayer3, 128, 44100), 417},
        LengthRow{"Mpeg1Layer3At320k32000", testing::ShapeOf(kMpeg1, kLayer3, 320, 32000), 1440},
        // 48000 * 32 / 44100 = 34 bytes, cut to whole 4-byte slots.
        LengthRow{"Mpeg1Layer1At32k44100", testing::ShapeOf(kMpeg1, kLayer1, 32, 44100), 32},
        LengthRow{"Mpeg1Layer1At448k32000", testing::ShapeOf(kMpeg1, kLayer1, 448, 32000), 672},
        LengthRow{"Mpeg1Layer2At384k32000", testing::ShapeOf(kMpeg1, kLayer2, 384, 32000), 1728},
        LengthRow{"Mpeg1Layer2At192k48000", testing::ShapeOf(kMpeg1, kLayer2, 192, 48000), 576},
        LengthRow{"Mpeg2Layer3At64k22050", testing::ShapeOf(kMpeg2, kLayer3, 64, 22050), 208},
        LengthRow{"Mpeg2Layer2At160k24000", testing::ShapeOf(kMpeg2, kLayer2, 160, 24000), 960},
        LengthRow{"Mpeg2Layer1At256k16000", testing::ShapeOf(kMpeg2, kLayer1, 256, 16000), 768},
        LengthRow{"Mpeg25Layer3At8k8000", testing::ShapeOf(kMpeg25, kLayer3, 8, 8000), 72},
        LengthRow{"Mpeg25Layer3At160k8000", testing::ShapeOf(kMpeg25, kLayer3, 160, 8000), 1440}),
    [](const auto& info) { return std::string(info.param.name); });

// Index 0 (free format) and index 15 have no bitrate, and each gives length 0 rather than a
// made-up value.
TEST(FrameLength, UnusableBitrateIndexGivesZero) {
  for (int index : {0, 15}) {
    FrameShape shape;
    shape.bitrate_index = index;
    EXPECT_EQ(FrameLength(kMp3, testing::HeaderWordFor(shape)), 0u) << "index " << index;
  }
}

TEST(FrameLength, OnlyTheBitrateIndexOfTheWordCounts) {
  // An MPEG-2 Layer II header measured in an MPEG-1 Layer III stream: only
  // its bitrate index (9 = 128 kbit/s in the stream's row) is used.
  FrameShape other = testing::ShapeOf(kMpeg2, kLayer2, 80, 22050);
  EXPECT_EQ(BitrateIndexOf(testing::HeaderWordFor(other)), 9u);
  EXPECT_EQ(HeaderBitrate(kMp3, testing::HeaderWordFor(other)), 128u);
  EXPECT_EQ(FrameLength(kMp3, testing::HeaderWordFor(other)), 417u);
}

// Sets only the bitrate index, at bit 20, because no other bit of the word enters the length;
// every result must be at least 24 and fit in 16 bits.
TEST(Tables, EveryUsableCombinationGivesALength) {
  for (unsigned version : {kMpeg25, kMpeg2, kMpeg1}) {
    for (unsigned layer : {kLayer3, kLayer2, kLayer1}) {
      for (unsigned rate = 0; rate < 3; ++rate) {
        StreamParameters stream;
        stream.VersionIndex = static_cast<std::uint8_t>(version);
        stream.LayerIndex = static_cast<std::uint8_t>(layer);
        stream.SampleRate = MpegTables::SampleRateTable[version][rate];
        for (std::uint32_t index = 1; index < 15; ++index) {
          SCOPED_TRACE(::testing::Message()
                       << version << "/" << layer << "/" << rate << "/" << index);
          const std::uint32_t length = FrameLength(stream, index << 20);
          EXPECT_GE(length, 24u);  // MPEG-2 Layer III, 8 kbit/s at 24000 Hz
          EXPECT_LT(length, 65536u);
        }
      }
    }
  }
}

TEST(Time, SecondsAndFramesConvert) {
  // 100 frames of 1152 samples at 44100 Hz.
  EXPECT_DOUBLE_EQ(FramesToSeconds(kMp3, 100), 115200.0 / 44100);
  // 38 frames would last 0.99 s.
  EXPECT_EQ(SecondsToFrames(kMp3, 1), 39u);
  EXPECT_EQ(SecondsToFrames(kMp3, 0), 0u);
  // 35999 * 44100 / 1152 = 1378086.7, rounded up; the product 1587555900 still fits in 32 bits.
  EXPECT_EQ(SecondsToFrames(kMp3, 35999), 1378087u);
  const StreamParameters mp2_lsf = StreamOf(testing::ShapeOf(kMpeg2, kLayer3, 64, 24000));
  EXPECT_EQ(SecondsToFrames(mp2_lsf, 2), 84u);  // 576 samples a frame: 48000 / 576 = 83.3
}

}  // namespace
}  // namespace vestrak
