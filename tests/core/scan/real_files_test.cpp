// The scanner against real encoder output, with ffprobe as the independent
// judge of where every frame lies.

#include "support/real_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/scan/frame_scanner.h"
#include "support/frame_builder.h"
#include "support/independent_tools.h"

namespace vestrak {
namespace {

using testing::DataFile;
using testing::Packet;

// Returns an empty vector when the file cannot be opened, which the test below reports with the
// path.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RealFile : public ::testing::TestWithParam<const char*> {};

// Skips unless ffprobe is available, then compares each frame's offset and size with the packets
// ffprobe reports for the same file.
TEST_P(RealFile, FramesMatchFfprobePackets) {
  VESTRAK_REQUIRE_TOOLS("ffprobe");
  const std::string path = DataFile(GetParam());
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  ASSERT_FALSE(bytes.empty()) << path;

  ScanResult result;
  NullProgress progress;
  // The scanner reads the whole file as one block; the file size is narrowed to 32 bits.
  ScanFrames(bytes.data(), static_cast<std::uint32_t>(bytes.size()), progress, result);
  std::vector<Packet> ours;
  for (const FrameRecord& f : result.Frames) ours.push_back({f.Offset, f.Size});

  EXPECT_EQ(ours, testing::FfprobePackets(path));
  EXPECT_EQ(result.MissingHeaders, 0);
  EXPECT_EQ(result.BadCrcs, 0);
  EXPECT_FALSE(result.LastFrameIncomplete);
}

INSTANTIATE_TEST_SUITE_P(Encoders, RealFile, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

// This encoder's 128 kbit/s output starts with a 417-byte information frame, so the first audio
// frame lies right after it.
TEST(RealFile, LameWritesAnInfoFrameTheScannerSkips) {
  const std::vector<std::uint8_t> bytes = ReadAll(DataFile("lame-cbr128.mp3"));
  ScanResult result;
  NullProgress progress;
  ScanFrames(bytes.data(), static_cast<std::uint32_t>(bytes.size()), progress, result);
  EXPECT_EQ(result.XingFrameSize, 417u);
  EXPECT_EQ(result.Frames[0].Offset, 417u);
}

}  // namespace
}  // namespace vestrak
