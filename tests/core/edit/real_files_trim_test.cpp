// Outputs of real encoder files, judged by ffmpeg: they must decode without a
// single error and hold exactly the kept frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/scan/analyse_file.h"
#include "text/display_text.h"
#include "core/document/document.h"
#include "core/edit/trim_writer.h"
#include "support/real_files.h"
#include "support/temp_dir.h"
#include "core/edit/selection.h"

namespace vestrak {
namespace {

std::string RunAndRead(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

bool HaveFfmpeg() {
  return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

class Hooks final : public SaveHooks {
 public:
  void PauseWhileNothingMoved() override {}
  bool KeepId3Tag() override { return true; }
  bool PreserveDates() override { return true; }
};

class RealFileTrim : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFileTrim, OutputDecodesCleanlyWithTheKeptFrames) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempDir dir;
  const std::string source = dir.File(GetParam());
  std::filesystem::copy_file(testing::DataFile(GetParam()), source);
  AnalysisReport report;
  NullProgress progress;
  AnalysePath(source, progress, report);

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

  EXPECT_EQ(RunAndRead("ffmpeg -v error -i '" + request.Destination + "' -f null -"), "");
  EXPECT_EQ(RunAndRead("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of "
                       "csv=p=0 '" +
                       request.Destination + "'"),
            std::to_string(report.Frames.FrameCount - kBegin - kEnd) + "\n");

  // In place gives the very same bytes.
  request.ToNewFile = false;
  ASSERT_EQ(SaveTrimmed(report, request, hooks), SaveOutcome::kWritten);
  EXPECT_EQ(testing::ReadFile(source), testing::ReadFile(request.Destination));
}

INSTANTIATE_TEST_SUITE_P(Encoders, RealFileTrim, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

}  // namespace
}  // namespace vestrak
