// Outputs of real encoder files, judged by ffmpeg: they must decode without a
// single error and hold exactly the kept frames.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/scan/analyse_file.h"
#include "text/display_text.h"
#include "core/document/document.h"
#include "core/edit/trim_writer.h"
#include "support/independent_tools.h"
#include "support/real_files.h"
#include "support/temp_dir.h"
#include "core/edit/selection.h"

namespace vestrak {
namespace {

// Answers every save question so the save runs without asking: the ID3 tag and the file dates are
// kept, and the pause hook returns at once.
class Hooks final : public SaveHooks {
 public:
  void PauseWhileNothingMoved() override {}
  bool KeepId3Tag() override { return true; }
  bool PreserveDates() override { return true; }
};

class RealFileTrim : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFileTrim, OutputDecodesCleanlyWithTheKeptFrames) {
  VESTRAK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testing::TempDir dir;
  const std::string source = dir.File(GetParam());
  // The analysis and both saves work on this copy, so the in-place save later overwrites it and
  // not the shared data file.
  std::filesystem::copy_file(testing::DataFile(GetParam()), source);
  AnalysisReport report;
  NullProgress progress;
  AnalysePath(source, progress, report);

  // Five frames are cut at the start and seven at the end, so ffprobe must count exactly
  // FrameCount − 12 packets.
  constexpr int kBegin = 5, kEnd = 7;
  Hooks hooks;
  SaveRequest request;
  request.Source = source;
  request.ToNewFile = true;
  request.Destination = dir.File("out.mp3");
  request.Begin = kBegin;
  request.End = kEnd;
  request.ExpectedOutputSize = ExpectedOutputSize(report, kBegin, kEnd, true);
  ASSERT_EQ(SaveTrimmed(report, request, hooks), SaveOutcome::kWritten);

  EXPECT_EQ(testing::FfmpegDecodeErrors(request.Destination), "");
  EXPECT_EQ(testing::FfprobeStream(request.Destination).packets,
            report.Frames.FrameCount - kBegin - kEnd);

  // In place gives the very same bytes.
  request.ToNewFile = false;
  // This save writes the same cut over the source copy itself.
  ASSERT_EQ(SaveTrimmed(report, request, hooks), SaveOutcome::kWritten);
  // The source now holds the in-place result and must match out.mp3 byte for byte.
  EXPECT_EQ(testing::ReadFile(source), testing::ReadFile(request.Destination));
}

INSTANTIATE_TEST_SUITE_P(Encoders, RealFileTrim, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

}  // namespace
}  // namespace vestrak
