// Every bitrate index of every version, layer and sample rate, measured three
// ways: by the frame builder's own tables, by the scanner as it enters the
// frames in its FrameTable, and by ffprobe, the independent truth, as it cuts
// the written file into packets.
//
// Left out, because nothing can be the truth for them:
// - MPEG 2.5 Layers I and II. MPEG 2.5 is an extension of ISO/IEC 13818-3 for
//   Layer III only. ffprobe still cuts such frames, with the MPEG-2 bitrate
//   rows; vestrak reads them with the MPEG-1 rows (core/mpeg/mpeg_header.h),
//   and the frame builder refuses to make them.
// - Bitrate indexes 0 (free format, whose length no table gives) and 15
//   (forbidden); frame_scanner_test covers how the scanner treats them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/scan/frame_scanner.h"
#include "support/frame_builder.h"
#include "support/independent_tools.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::FrameShape;
using testing::Packet;
namespace field = testing::field;

struct StreamRow {
  const char* name;
  unsigned version, layer, sample_rate_index;
};
void PrintTo(const StreamRow& row, std::ostream* os) {
  *os << row.name;
}

// One stream: each bitrate index from 1 to 14, without and then with the
// padding slot. The sample rate and the mode stay, as they must in a stream.
// The mode is single channel: the smallest frames, MPEG-1 Layer I at
// 32 kbit/s and 44100 or 48000 Hz (32 bytes, 36 padded), have no room for a
// stereo bit allocation (4 x 32 x 2 bits after the header), and the scanner,
// which counts 32 bytes of side information after the header of an MPEG-1
// stereo frame of any layer, rejects them as
// false syncs.
std::vector<FrameShape> ShapesOf(const StreamRow& row) {
  std::vector<FrameShape> shapes;
  for (int index = 1; index <= 14; ++index) {
    for (bool padding : {false, true}) {
      FrameShape shape;
      shape.version = row.version;
      shape.layer = row.layer;
      shape.hz = testing::SampleRatesHz(row.version)[row.sample_rate_index];
      shape.bitrate_index = index;
      shape.padding = padding;
      shape.mode = field::kSingleChannel;
      shape.seed = static_cast<std::uint32_t>(shapes.size() + 1);
      shapes.push_back(shape);
    }
  }
  return shapes;
}

class EveryBitrate : public ::testing::TestWithParam<StreamRow> {};

TEST_P(EveryBitrate, FrameSizesMatchFfprobePackets) {
  VESTRAK_REQUIRE_TOOLS("ffprobe");
  const std::vector<FrameShape> shapes = ShapesOf(GetParam());
  Bytes stream;
  std::vector<Packet> built;
  for (const FrameShape& shape : shapes) {
    built.push_back({stream.size(), testing::ExpectedFrameBytes(shape)});
    testing::Append(stream, testing::MakeFrame(shape));
  }
  testing::TempDir dir;
  const std::string path = dir.File("stream.mpa");
  testing::WriteFile(path, stream);

  const std::vector<Packet> probed = testing::FfprobePackets(path);
  ASSERT_EQ(probed.size(), shapes.size());
  EXPECT_EQ(built, probed) << "the frame builder's tables disagree with ffprobe";

  ScanResult result;
  NullProgress progress;
  ScanFrames(stream.data(), static_cast<std::uint32_t>(stream.size()), progress, result);
  std::vector<Packet> scanned;
  for (const FrameRecord& frame : result.Frames) scanned.push_back({frame.Offset, frame.Size});
  EXPECT_EQ(scanned, probed) << "the scanner's frame table disagrees with ffprobe";
  EXPECT_EQ(result.MissingHeaders, 0);
  EXPECT_FALSE(result.LastFrameIncomplete);
  EXPECT_EQ(result.XingFrameSize, 0u);
}

constexpr StreamRow kMpeg1[] = {
    {"Mpeg1LayerIAt44100", field::kMpeg1, field::kLayerI, 0},
    {"Mpeg1LayerIAt48000", field::kMpeg1, field::kLayerI, 1},
    {"Mpeg1LayerIAt32000", field::kMpeg1, field::kLayerI, 2},
    {"Mpeg1LayerIIAt44100", field::kMpeg1, field::kLayerII, 0},
    {"Mpeg1LayerIIAt48000", field::kMpeg1, field::kLayerII, 1},
    {"Mpeg1LayerIIAt32000", field::kMpeg1, field::kLayerII, 2},
    {"Mpeg1LayerIIIAt44100", field::kMpeg1, field::kLayerIII, 0},
    {"Mpeg1LayerIIIAt48000", field::kMpeg1, field::kLayerIII, 1},
    {"Mpeg1LayerIIIAt32000", field::kMpeg1, field::kLayerIII, 2},
};
constexpr StreamRow kMpeg2[] = {
    {"Mpeg2LayerIAt22050", field::kMpeg2, field::kLayerI, 0},
    {"Mpeg2LayerIAt24000", field::kMpeg2, field::kLayerI, 1},
    {"Mpeg2LayerIAt16000", field::kMpeg2, field::kLayerI, 2},
    {"Mpeg2LayerIIAt22050", field::kMpeg2, field::kLayerII, 0},
    {"Mpeg2LayerIIAt24000", field::kMpeg2, field::kLayerII, 1},
    {"Mpeg2LayerIIAt16000", field::kMpeg2, field::kLayerII, 2},
    {"Mpeg2LayerIIIAt22050", field::kMpeg2, field::kLayerIII, 0},
    {"Mpeg2LayerIIIAt24000", field::kMpeg2, field::kLayerIII, 1},
    {"Mpeg2LayerIIIAt16000", field::kMpeg2, field::kLayerIII, 2},
};
constexpr StreamRow kMpeg25[] = {
    {"Mpeg25LayerIIIAt11025", field::kMpeg25, field::kLayerIII, 0},
    {"Mpeg25LayerIIIAt12000", field::kMpeg25, field::kLayerIII, 1},
    {"Mpeg25LayerIIIAt8000", field::kMpeg25, field::kLayerIII, 2},
};

const auto kRowName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Mpeg1, EveryBitrate, ::testing::ValuesIn(kMpeg1), kRowName);
INSTANTIATE_TEST_SUITE_P(Mpeg2, EveryBitrate, ::testing::ValuesIn(kMpeg2), kRowName);
INSTANTIATE_TEST_SUITE_P(Mpeg25, EveryBitrate, ::testing::ValuesIn(kMpeg25), kRowName);

}  // namespace
}  // namespace vestrak
