// The scanner against real encoder output, with ffprobe as the independent
// judge of where every frame lies.

#include "support/real_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/scan/frame_scanner.h"
#include "support/frame_builder.h"

namespace vestrak {
namespace {

using Frames = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // offset, size

using testing::DataFile;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool HaveFfprobe() {
  return std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

Frames FfprobePackets(const std::string& path) {
  const std::string command =
      "ffprobe -v error -select_streams a:0 -show_entries packet=pos,size -of csv=p=0 '" + path +
      "'";
  Frames frames;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return frames;
  // Lines read "size,pos", sometimes with a side-data field after them.
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    unsigned long long size = 0, pos = 0;
    if (std::sscanf(line, "%llu,%llu", &size, &pos) == 2) frames.emplace_back(pos, size);
  }
  pclose(pipe);
  return frames;
}

class RealFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFile, FramesMatchFfprobePackets) {
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string path = DataFile(GetParam());
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  ASSERT_FALSE(bytes.empty()) << path;

  ScanResult result;
  NullProgress progress;
  ScanFrames(bytes.data(), static_cast<std::uint32_t>(bytes.size()), progress, result);
  Frames ours;
  for (const FrameRecord& f : result.Frames) ours.emplace_back(f.Offset, f.Size);

  EXPECT_EQ(ours, FfprobePackets(path));
  EXPECT_EQ(result.MissingHeaders, 0);
  EXPECT_EQ(result.BadCrcs, 0);
  EXPECT_FALSE(result.LastFrameIncomplete);
}

INSTANTIATE_TEST_SUITE_P(Encoders, RealFile, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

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
