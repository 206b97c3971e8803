// Outputs of real encoder files, judged by ffmpeg: they must decode without a
// single error and hold exactly the kept frames.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/document/document.h"
#include "support/independent_tools.h"
#include "support/real_files.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

class RealFileTrim : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFileTrim, OutputDecodesCleanlyWithTheKeptFrames) {
  VESTRAK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testing::TempDir dir;
  const std::string source = dir.File(GetParam());
  std::filesystem::copy_file(testing::DataFile(GetParam()), source);
  NullProgress progress;
  const Document document = Document::Open(source, FrameLimit::kWindow, progress);

  constexpr int kBegin = 5, kEnd = 7;
  const SavePlan plan = document.Plan({kBegin, kEnd}, SaveOptions{});
  const std::string destination = dir.File("out.mp3");
  ASSERT_EQ(document.SaveAs(plan, destination, progress), SaveOutcome::kWritten);

  EXPECT_EQ(testing::FfmpegDecodeErrors(destination), "");
  EXPECT_EQ(testing::FfprobeStream(destination).packets,
            document.Report().Frames.FrameCount - kBegin - kEnd);

  // In place gives the very same bytes.
  ASSERT_EQ(document.SaveInPlace(plan, progress), SaveOutcome::kWritten);
  EXPECT_EQ(testing::ReadFile(source), testing::ReadFile(destination));
}

INSTANTIATE_TEST_SUITE_P(Encoders, RealFileTrim, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

}  // namespace
}  // namespace vestrak
