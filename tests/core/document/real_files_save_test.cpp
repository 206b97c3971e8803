// Outputs of real encoder files, judged by ffmpeg: they must decode without a
// single error and hold exactly the kept frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/document/document.h"
#include "support/real_files.h"
#include "support/temp_dir.h"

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

class RealFileTrim : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFileTrim, OutputDecodesCleanlyWithTheKeptFrames) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  testing::TempDir dir;
  const std::string source = dir.File(GetParam());
  std::filesystem::copy_file(testing::DataFile(GetParam()), source);
  NullProgress progress;
  const Document document = Document::Open(source, FrameLimit::kWindow, progress);

  constexpr int kBegin = 5, kEnd = 7;
  const SavePlan plan = document.Plan({kBegin, kEnd}, SaveOptions{});
  const std::string destination = dir.File("out.mp3");
  ASSERT_EQ(document.SaveAs(plan, destination, progress), SaveOutcome::kWritten);

  EXPECT_EQ(RunAndRead("ffmpeg -v error -i '" + destination + "' -f null -"), "");
  EXPECT_EQ(RunAndRead("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of "
                       "csv=p=0 '" +
                       destination + "'"),
            std::to_string(document.Report().Frames.FrameCount - kBegin - kEnd) + "\n");

  // In place gives the very same bytes.
  ASSERT_EQ(document.SaveInPlace(plan, progress), SaveOutcome::kWritten);
  EXPECT_EQ(testing::ReadFile(source), testing::ReadFile(destination));
}

INSTANTIATE_TEST_SUITE_P(Encoders, RealFileTrim, ::testing::ValuesIn(testing::kEncoderFiles),
                         [](const auto& info) { return testing::TestNameOfFile(info.param); });

}  // namespace
}  // namespace vestrak
