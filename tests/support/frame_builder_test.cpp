// The frame builder is the truth of most core tests, so it gets its own
// checks, none of which asks the code under test: frame lengths worked out by
// hand, and CRC words and frame lengths against what real encoders (LAME and
// TwoLAME) write. Layer I has no encoder here; its CRC rule is the simplest
// (4 bits per subband and channel) and is only met by the core's scanner tests.

#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/independent_tools.h"
#include "support/real_files.h"
#include "support/temp_dir.h"

namespace vestrak::testing {
namespace {

namespace f = field;

// The core's raw field names are how tests spell a shape; they must carry
// the numbers the header uses.
TEST(FrameBuilderFields, TheCoreNamesMeanTheSameFieldValues) {
  EXPECT_EQ(unsigned{kMpeg1}, f::kMpeg1);
  EXPECT_EQ(unsigned{kMpeg2}, f::kMpeg2);
  EXPECT_EQ(unsigned{kMpeg25}, f::kMpeg25);
  EXPECT_EQ(unsigned{kLayer1}, f::kLayerI);
  EXPECT_EQ(unsigned{kLayer2}, f::kLayerII);
  EXPECT_EQ(unsigned{kLayer3}, f::kLayerIII);
  EXPECT_EQ(unsigned{kStereo}, f::kStereo);
  EXPECT_EQ(unsigned{kJointStereo}, f::kJointStereo);
  EXPECT_EQ(unsigned{kDualChannel}, f::kDualChannel);
  EXPECT_EQ(unsigned{kSingleChannel}, f::kSingleChannel);
}

TEST(FrameBuilderFields, HeaderBytesInFileOrder) {
  // MPEG-1 Layer III, no CRC, 128 kbit/s (index 9), 44100 Hz (index 0),
  // padded, joint stereo with mode extension 2, original.
  FrameShape shape;
  shape.padding = true;
  shape.mode_extension = 2;
  EXPECT_EQ(HeaderWordFor(shape), 0x6492FBFFu);  // bytes FF FB 92 64
}

struct LengthRow {
  const char* name;
  FrameShape shape;
  std::size_t bytes;  // worked out by hand in the row's comment
};
void PrintTo(const LengthRow& row, std::ostream* os) {
  *os << row.name;
}

class FrameBuilderLength : public ::testing::TestWithParam<LengthRow> {};

TEST_P(FrameBuilderLength, MatchesTheHandWorkedLength) {
  const LengthRow& row = GetParam();
  EXPECT_EQ(ExpectedFrameBytes(row.shape), row.bytes);
  EXPECT_EQ(MakeFrame(row.shape).size(), row.bytes);
}

FrameShape Padded(FrameShape shape) {
  shape.padding = true;
  return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameBuilderLength,
    ::testing::Values(
        // 144000 * 128 / 44100 = 417.96; the padding slot is one byte.
        LengthRow{"Mpeg1Layer3At128k44100", ShapeOf(f::kMpeg1, f::kLayerIII, 128, 44100), 417},
        LengthRow{"Mpeg1Layer3At128k44100Padded",
                  Padded(ShapeOf(f::kMpeg1, f::kLayerIII, 128, 44100)), 418},
        // 144000 * 320 / 48000 = 960.
        LengthRow{"Mpeg1Layer3At320k48000", ShapeOf(f::kMpeg1, f::kLayerIII, 320, 48000), 960},
        // 12000 * 32 / 44100 = 8.7 slots of 4 bytes; the padding slot is 4 bytes.
        LengthRow{"Mpeg1Layer1At32k44100", ShapeOf(f::kMpeg1, f::kLayerI, 32, 44100), 32},
        LengthRow{"Mpeg1Layer1At32k44100Padded", Padded(ShapeOf(f::kMpeg1, f::kLayerI, 32, 44100)),
                  36},
        // 12000 * 448 / 32000 = 168 slots.
        LengthRow{"Mpeg1Layer1At448k32000", ShapeOf(f::kMpeg1, f::kLayerI, 448, 32000), 672},
        // 144000 * 384 / 32000 = 1728.
        LengthRow{"Mpeg1Layer2At384k32000", ShapeOf(f::kMpeg1, f::kLayerII, 384, 32000), 1728},
        // Layer II keeps 1152 samples in MPEG-2: 144000 * 8 / 24000 = 48.
        LengthRow{"Mpeg2Layer2At8k24000", ShapeOf(f::kMpeg2, f::kLayerII, 8, 24000), 48},
        // Layer III halves to 576 samples in MPEG-2: 72000 * 8 / 24000 = 24.
        LengthRow{"Mpeg2Layer3At8k24000", ShapeOf(f::kMpeg2, f::kLayerIII, 8, 24000), 24},
        // 72000 * 160 / 22050 = 522.4.
        LengthRow{"Mpeg2Layer3At160k22050", ShapeOf(f::kMpeg2, f::kLayerIII, 160, 22050), 522},
        // 12000 * 256 / 16000 = 192 slots.
        LengthRow{"Mpeg2Layer1At256k16000", ShapeOf(f::kMpeg2, f::kLayerI, 256, 16000), 768},
        // 72000 * 8 / 11025 = 52.2.
        LengthRow{"Mpeg25Layer3At8k11025", ShapeOf(f::kMpeg25, f::kLayerIII, 8, 11025), 52},
        // 72000 * 160 / 8000 = 1440.
        LengthRow{"Mpeg25Layer3At160k8000", ShapeOf(f::kMpeg25, f::kLayerIII, 160, 8000), 1440}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameBuilderTables, NoStandardDefinesMpeg25LayersOneAndTwo) {
  EXPECT_THROW(BitrateKbps(f::kMpeg25, f::kLayerI, 1), std::invalid_argument);
  EXPECT_THROW(ExpectedFrameBytes(ShapeOf(f::kMpeg25, f::kLayerII, 8, 8000)),
               std::invalid_argument);
}

// ---- against real encoders -------------------------------------------------

// The shape of the header at `h`, read with this file's own bit positions.
FrameShape ShapeOfHeader(const std::uint8_t* h) {
  FrameShape shape;
  shape.version = (h[1] >> 3) & 3;
  shape.layer = (h[1] >> 1) & 3;
  shape.crc = (h[1] & 1) == 0 ? CrcWord::kCorrect : CrcWord::kNone;
  shape.bitrate_index = h[2] >> 4;
  shape.kbps = BitrateKbps(shape.version, shape.layer, h[2] >> 4);
  shape.hz = SampleRatesHz(shape.version).at((h[2] >> 2) & 3);
  shape.padding = (h[2] & 2) != 0;
  shape.mode = h[3] >> 6;
  shape.mode_extension = (h[3] >> 4) & 3;
  return shape;
}

struct EncodedRow {
  const char* name;
  unsigned version, layer, mode;  // what every frame of the file must say
};

// Walks the frames of an encoder's file by the builder's lengths, checking
// each CRC word by the builder's rules; the walk must end on the last byte.
void CheckEveryFrame(const Bytes& file, const EncodedRow& row) {
  std::size_t at = 0, frames = 0;
  while (at + 6 <= file.size()) {
    ASSERT_EQ(file[at], 0xFF) << "no header at byte " << at;
    const FrameShape shape = ShapeOfHeader(&file[at]);
    ASSERT_EQ(shape.version, row.version) << "at byte " << at;
    ASSERT_EQ(shape.layer, row.layer) << "at byte " << at;
    ASSERT_EQ(shape.mode, row.mode) << "at byte " << at;
    ASSERT_EQ(shape.crc, CrcWord::kCorrect) << "at byte " << at;
    const std::size_t length = ExpectedFrameBytes(shape);
    ASSERT_LE(at + length, file.size()) << "frame at byte " << at << " runs past the end";
    const unsigned stored = file[at + 4] << 8 | file[at + 5];
    ASSERT_EQ(ReferenceFrameCrc(shape, &file[at], length), stored) << "frame at byte " << at;
    ++frames;
    at += length;
  }
  EXPECT_EQ(at, file.size());
  EXPECT_GE(frames, 8u);
}

// The two protected files kept in tests/data.
TEST(FrameBuilderCrc, MatchesTheKeptEncoderFiles) {
  CheckEveryFrame(ReadFile(DataFile("lame-crc.mp3")),
                  {"lame", f::kMpeg1, f::kLayerIII, f::kSingleChannel});
  CheckEveryFrame(ReadFile(DataFile("twolame-l2-crc.mp2")),
                  {"twolame", f::kMpeg1, f::kLayerII, f::kStereo});
}

// A second of two tones under noise, so that most subbands get an
// allocation, as a 16-bit PCM WAVE file.
Bytes TestWave(unsigned hz, unsigned channels) {
  const std::uint32_t frames = hz, data = frames * channels * 2;
  Bytes out = Text("RIFF");
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put32(36 + data);
  Append(out, Text("WAVEfmt "));
  put32(16);
  put16(1);  // PCM
  put16(channels);
  put32(hz);
  put32(hz * channels * 2);
  put16(channels * 2);
  put16(16);
  Append(out, Text("data"));
  put32(data);
  const Bytes noise = Junk(data);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const double tone = 8000 * std::sin(2 * M_PI * (440 + 330 * c) * i / hz);
      const int sample = static_cast<int>(tone) + (noise[i * channels + c] - 0x50) * 60;
      put16(static_cast<unsigned>(sample) & 0xFFFF);
    }
  }
  return out;
}

struct EncoderRow {
  const char* name;
  unsigned version, layer, mode;  // what every frame of the file must say
  unsigned hz, channels;          // of the WAVE file encoded
  const char* options;            // encoder options, separated by blanks
};
void PrintTo(const EncoderRow& row, std::ostream* os) {
  *os << row.name;
}

class FrameBuilderCrcAgainst : public ::testing::TestWithParam<EncoderRow> {};

TEST_P(FrameBuilderCrcAgainst, EveryFrameOfAFreshFile) {
  const EncoderRow& row = GetParam();
  const std::string encoder = row.layer == f::kLayerII ? "twolame" : "lame";
  VESTRAK_REQUIRE_TOOLS(encoder.c_str());
  TempDir dir;
  WriteFile(dir.File("in.wav"), TestWave(row.hz, row.channels));
  std::vector<std::string> arguments = {"--quiet", "-p"};
  std::istringstream options(row.options);
  for (std::string option; options >> option;) arguments.push_back(option);
  arguments.push_back(dir.File("in.wav"));
  arguments.push_back(dir.File("out"));
  const ToolOutput run = RunTool(encoder, arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  CheckEveryFrame(ReadFile(dir.File("out")), {row.name, row.version, row.layer, row.mode});
}

// TwoLAME rows reach every Layer II allocation table; the bitrate per channel
// is the whole bitrate in mono, half of it otherwise. LAME rows reach every
// Layer III side-information size.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameBuilderCrcAgainst,
    ::testing::Values(EncoderRow{"B2aAt48kHz96PerChannel", f::kMpeg1, f::kLayerII, f::kStereo,
                                 48000, 2, "-m s -b 192"},
                      EncoderRow{"B2aJointStereoAt64PerChannel", f::kMpeg1, f::kLayerII,
                                 f::kJointStereo, 48000, 2, "-m j -b 128"},
                      EncoderRow{"B2aAt44kHz56PerChannel", f::kMpeg1, f::kLayerII, f::kJointStereo,
                                 44100, 2, "-m j -b 112"},
                      EncoderRow{"B2bAt44kHz128PerChannel", f::kMpeg1, f::kLayerII, f::kStereo,
                                 44100, 2, "-m s -b 256"},
                      EncoderRow{"B2bMonoAt32kHz", f::kMpeg1, f::kLayerII, f::kSingleChannel, 32000,
                                 1, "-m m -b 192"},
                      EncoderRow{"B2cMonoAt44kHz", f::kMpeg1, f::kLayerII, f::kSingleChannel, 44100,
                                 1, "-m m -b 48"},
                      EncoderRow{"B2dAt32kHz32PerChannel", f::kMpeg1, f::kLayerII, f::kStereo,
                                 32000, 2, "-m s -b 64"},
                      EncoderRow{"B1JointStereoAt24kHz", f::kMpeg2, f::kLayerII, f::kJointStereo,
                                 24000, 2, "-m j -b 64"},
                      EncoderRow{"B1DualChannelAt22kHz", f::kMpeg2, f::kLayerII, f::kDualChannel,
                                 22050, 2, "-m d -b 96"},
                      EncoderRow{"B1MonoAt16kHz", f::kMpeg2, f::kLayerII, f::kSingleChannel, 16000,
                                 1, "-m m -b 32"},
                      EncoderRow{"SideInfo32Mpeg1Stereo", f::kMpeg1, f::kLayerIII, f::kStereo,
                                 44100, 2, "-m s -b 128"},
                      EncoderRow{"SideInfo9Mpeg2Mono", f::kMpeg2, f::kLayerIII, f::kSingleChannel,
                                 16000, 1, "-m m -b 24 --resample 16"},
                      EncoderRow{"SideInfo17Mpeg2Stereo", f::kMpeg2, f::kLayerIII, f::kStereo,
                                 24000, 2, "-m s -b 64 --resample 24"},
                      EncoderRow{"SideInfo9Mpeg25Mono", f::kMpeg25, f::kLayerIII, f::kSingleChannel,
                                 8000, 1, "-m m -b 8 --resample 8"},
                      EncoderRow{"SideInfo17Mpeg25Stereo", f::kMpeg25, f::kLayerIII, f::kStereo,
                                 11025, 2, "-m s -b 32 --resample 11.025"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrak::testing
