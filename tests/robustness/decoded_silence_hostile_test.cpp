// The decoded silence proposal on streams no encoder writes: damaged frames,
// a channel count that changes, frames that are empty or lie past the end of
// the bytes, payloads of all 0xFF. It must come back with a proposal that
// fits the stream, and never cut a frame it could not judge.

#include <gtest/gtest.h>

#include <string>

#include "core/edit/decoded_silence.h"
#include "core/scan/frame_scanner.h"
#include "support/frame_builder.h"
#include "support/real_files.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;
using testing::Payload;

ScanResult Scan(const Bytes& bytes) {
  ScanResult scan;
  NullProgress progress;
  ScanFrames(bytes.data(), static_cast<std::uint32_t>(bytes.size()), progress, scan);
  return scan;
}

DecodedSilenceProposal Propose(const ScanResult& scan, const Bytes& bytes) {
  const DecodedSilenceProposal p = ProposeDecodedSilence(scan, bytes, DecodedSilenceSettings{});
  EXPECT_GE(p.Begin, 0);
  EXPECT_GE(p.End, 0);
  EXPECT_LE(p.Begin + p.End, scan.Frames.FrameCount);
  if (p.AllSilent) {
    EXPECT_EQ(p.Begin, 0);
    EXPECT_EQ(p.End, 0);
  }
  return p;
}

FrameShape Shape(unsigned version, unsigned layer, unsigned kbps, unsigned hz, Payload payload,
                 CrcWord crc = CrcWord::kNone) {
  FrameShape shape = testing::ShapeOf(version, layer, kbps, hz);
  shape.payload = payload;
  shape.crc = crc;
  return shape;
}

// ---- streams from the frame builder ------------------------------------------

struct BuiltRow {
  const char* name;
  FrameShape shape;
};
void PrintTo(const BuiltRow& row, std::ostream* os) {
  *os << row.name;
}

class BuiltStream : public ::testing::TestWithParam<BuiltRow> {};

// Random bytes after the header: the decoder reads garbage side information
// and main data. (libmpg123 hides most such frames as silence rather than
// reporting an error, so only the shape of the proposal is checked.)
TEST_P(BuiltStream, Noise) {
  const Bytes bytes = testing::MakeFrames(GetParam().shape, 200);
  const ScanResult scan = Scan(bytes);
  ASSERT_EQ(scan.Frames.FrameCount, 200);
  Propose(scan, bytes);
}

// All 0xFF after the header: side information at its maximum everywhere.
TEST_P(BuiltStream, AllOnesPayload) {
  FrameShape shape = GetParam().shape;
  shape.payload = Payload::kOnes;
  const Bytes bytes = testing::MakeFrames(shape, 200);
  Propose(Scan(bytes), bytes);
}

// Zeros after the header decode to exact zeros: silent throughout.
TEST_P(BuiltStream, ZerosAreAllSilent) {
  FrameShape shape = GetParam().shape;
  shape.payload = Payload::kZeros;
  const Bytes bytes = testing::MakeFrames(shape, 200);
  EXPECT_TRUE(Propose(Scan(bytes), bytes).AllSilent);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BuiltStream,
    ::testing::Values(BuiltRow{"Mpeg1Layer3", Shape(kMpeg1, kLayer3, 128, 44100, Payload::kNoise)},
                      BuiltRow{"Mpeg1Layer3Crc", Shape(kMpeg1, kLayer3, 128, 44100, Payload::kNoise,
                                                       CrcWord::kCorrect)},
                      BuiltRow{"Mpeg1Layer3WrongCrc", Shape(kMpeg1, kLayer3, 320, 48000,
                                                            Payload::kNoise, CrcWord::kWrong)},
                      BuiltRow{"Mpeg2Layer3", Shape(kMpeg2, kLayer3, 64, 22050, Payload::kNoise)},
                      BuiltRow{"Mpeg25Layer3", Shape(kMpeg25, kLayer3, 8, 8000, Payload::kNoise)},
                      BuiltRow{"Layer2", Shape(kMpeg1, kLayer2, 192, 48000, Payload::kNoise)},
                      BuiltRow{"Layer2Crc", Shape(kMpeg1, kLayer2, 192, 44100, Payload::kNoise,
                                                  CrcWord::kCorrect)},
                      BuiltRow{"Layer1", Shape(kMpeg1, kLayer1, 384, 32000, Payload::kNoise)},
                      BuiltRow{"Mpeg2Layer1", Shape(kMpeg2, kLayer1, 32, 16000, Payload::kNoise)}),
    [](const auto& info) { return std::string(info.param.name); });

// The channel count changes inside the stream: the decoder announces a new
// format, and the scan goes on through it.
TEST(DecodedSilenceHostile, ChannelCountChangesInSilence) {
  FrameShape stereo = Shape(kMpeg1, kLayer3, 128, 44100, Payload::kZeros);
  FrameShape mono = stereo;
  mono.mode = kSingleChannel;
  const Bytes bytes = testing::Join({testing::MakeFrames(stereo, 60), testing::MakeFrames(mono, 60),
                                     testing::MakeFrames(stereo, 60)});
  const ScanResult scan = Scan(bytes);
  ASSERT_EQ(scan.Frames.FrameCount, 180);
  EXPECT_TRUE(Propose(scan, bytes).AllSilent);
}

TEST(DecodedSilenceHostile, ChannelCountChangesAroundNoise) {
  FrameShape stereo = Shape(kMpeg1, kLayer3, 128, 44100, Payload::kZeros);
  FrameShape mono = Shape(kMpeg1, kLayer3, 128, 44100, Payload::kNoise);
  mono.mode = kSingleChannel;
  const Bytes bytes = testing::Join({testing::MakeFrames(stereo, 60), testing::MakeFrames(mono, 60),
                                     testing::MakeFrames(stereo, 60)});
  Propose(Scan(bytes), bytes);
}

// ---- a real file, damaged ----------------------------------------------------

class DamagedRealFile : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedRealFile, PayloadsOverwrittenAtBothEnds) {
  Bytes bytes = testing::ReadFile(testing::DataFile(GetParam()));
  const ScanResult clean = Scan(bytes);
  const std::int32_t count = clean.Frames.FrameCount;
  ASSERT_GT(count, 40);
  // Junk over every payload of the first and last 20 frames, headers kept.
  const Bytes junk = testing::Junk(2000, 11);
  for (std::int32_t i = 0; i < count; ++i) {
    if (i >= 20 && i < count - 20) continue;
    const FrameRecord& f = clean.Frames[static_cast<std::size_t>(i)];
    for (std::uint32_t b = 4; b < f.Size; ++b) {
      bytes[f.Offset + b] = junk[(b + static_cast<std::uint32_t>(i) * 7) % junk.size()];
    }
  }
  Propose(Scan(bytes), bytes);
}

TEST_P(DamagedRealFile, FramesThatCannotBeReadAtTheEnd) {
  const Bytes bytes = testing::ReadFile(testing::DataFile(GetParam()));
  ScanResult scan = Scan(bytes);
  const std::int32_t count = scan.Frames.FrameCount;
  ASSERT_GT(count, 40);
  // The last frames: empty, past the end of the bytes, and overflowing the
  // offset arithmetic. None can be judged, so none is cut.
  scan.Frames[static_cast<std::size_t>(count - 3)].Size = 0;
  scan.Frames[static_cast<std::size_t>(count - 2)].Offset =
      static_cast<std::uint32_t>(bytes.size());
  scan.Frames[static_cast<std::size_t>(count - 1)].Offset = 0xFFFFFFF0u;
  const DecodedSilenceProposal p = Propose(scan, bytes);
  EXPECT_EQ(p.End, 0);
  EXPECT_EQ(p.LastLoud, count - 1);
}

TEST_P(DamagedRealFile, EmptyFramesAtTheStart) {
  const Bytes bytes = testing::ReadFile(testing::DataFile(GetParam()));
  ScanResult scan = Scan(bytes);
  ASSERT_GT(scan.Frames.FrameCount, 40);
  for (std::size_t i = 0; i < 3; ++i) scan.Frames[i].Size = 0;
  const DecodedSilenceProposal p = Propose(scan, bytes);
  EXPECT_EQ(p.Begin, 0);
  EXPECT_EQ(p.FirstLoud, 0);
}

TEST_P(DamagedRealFile, TruncatedBytes) {
  const Bytes whole = testing::ReadFile(testing::DataFile(GetParam()));
  const ScanResult scan = Scan(whole);
  // The table of the whole file over only its first half.
  const Bytes half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  const DecodedSilenceProposal p = Propose(scan, half);
  EXPECT_EQ(p.End, 0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, DamagedRealFile, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

// ---- settings at and beyond their limits -------------------------------------

TEST(DecodedSilenceHostile, SettingsOutsideTheirRange) {
  const Bytes bytes = testing::ReadFile(testing::DataFile("lame-cbr128.mp3"));
  const ScanResult scan = Scan(bytes);
  for (const DecodedSilenceSettings settings :
       {DecodedSilenceSettings{-1000.0, 0, true}, DecodedSilenceSettings{50.0, -5, false},
        DecodedSilenceSettings{-60.0, 1000000, true}}) {
    const DecodedSilenceProposal p = ProposeDecodedSilence(scan, bytes, settings);
    EXPECT_LE(p.Begin + p.End, scan.Frames.FrameCount);
  }
}

TEST(DecodedSilenceHostile, NoFrames) {
  const Bytes bytes;
  ScanResult scan;
  EXPECT_EQ(ProposeDecodedSilence(scan, bytes, DecodedSilenceSettings{}), DecodedSilenceProposal{});
}

}  // namespace
}  // namespace vestrak
