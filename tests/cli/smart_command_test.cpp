// vestrak-cli info --smart and trim --smart as a user runs them: the
// settings' limits, the JSON key and text lines, and trim cutting what info
// proposes.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/frame_builder.h"
#include "support/real_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using Result = testing::ProgramResult;

class SmartCommand : public ::testing::Test {
 protected:
  Result Run(const std::string& arguments) {
    return testing::RunProgram(dir, VESTRAK_CLI_PATH, arguments);
  }
  // 0.6 s of digital silence, 2 s of tones, 0.6 s of silence (lame, 128
  // kbit/s, 44.1 kHz, with an Info frame); and 100 frames that decode to
  // exact zeros.
  void SetUp() override {
    std::filesystem::copy_file(testing::DataFile("lame-cbr128.mp3"), dir.File("tones.mp3"));
    testing::FrameShape zeros;
    zeros.payload = testing::Payload::kZeros;
    testing::WriteFile(dir.File("quiet.mp3"), testing::MakeFrames(zeros, 100));
  }
  nlohmann::json Info(const std::string& arguments) {
    const Result r = Run("info --json " + arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out)[0];
  }

  testing::TempDir dir;
};

struct UsageRow {
  const char* name;
  const char* arguments;
};
void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }

class SmartUsage : public SmartCommand, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(SmartUsage, ExitTwoAndNothingWritten) {
  const Result r = Run(GetParam().arguments);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3")));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmartUsage,
    ::testing::Values(
        UsageRow{"InfoThresholdWithoutSmart", "info --threshold -70 tones.mp3"},
        UsageRow{"InfoWindowWithoutSmart", "info --window 2 tones.mp3"},
        UsageRow{"InfoNoRecursionWithoutSmart", "info --no-recursion tones.mp3"},
        UsageRow{"ThresholdAboveZero", "info --smart --threshold 1 tones.mp3"},
        UsageRow{"ThresholdBelowMinus100", "info --smart --threshold=-101 tones.mp3"},
        UsageRow{"ThresholdNotANumber", "info --smart --threshold loud tones.mp3"},
        UsageRow{"WindowZero", "info --smart --window 0 tones.mp3"},
        UsageRow{"Window100", "info --smart --window 100 tones.mp3"},
        UsageRow{"WindowFraction", "info --smart --window 1.5 tones.mp3"},
        UsageRow{"TrimSmartAndAuto", "trim --smart --auto -o out.mp3 tones.mp3"},
        UsageRow{"TrimSmartAndBegin", "trim --smart --begin 3 -o out.mp3 tones.mp3"},
        UsageRow{"TrimSmartAndEndTime", "trim --smart --end-time 0:01 -o out.mp3 tones.mp3"},
        UsageRow{"TrimThresholdWithoutSmart", "trim --threshold -70 -o out.mp3 tones.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmartCommand, PlainInfoDecodesNothing) {
  const nlohmann::json plain = Info("tones.mp3");
  EXPECT_FALSE(plain.contains("smart_silence"));
  const Result text = Run("info tones.mp3");
  EXPECT_EQ(text.out.find("Smart"), std::string::npos);
}

TEST_F(SmartCommand, InfoFindsTheSilentEnds) {
  const nlohmann::json info = Info("--smart tones.mp3");
  ASSERT_TRUE(info.contains("smart_silence"));
  const nlohmann::json& smart = info["smart_silence"];
  EXPECT_EQ(smart.size(), 3u);
  EXPECT_EQ(smart["all_silent"], false);
  // 0.6 s and the encoder's 1105 samples of delay: the sound starts in frame
  // 23 (27565 / 1152), a few frames of lead-in stay before it. The last
  // sound lies in frame 100 (115765 / 1152) of 124, one more frame stays.
  EXPECT_GE(smart["begin"].get<int>(), 18);
  EXPECT_LE(smart["begin"].get<int>(), 23);
  EXPECT_GE(smart["end"].get<int>(), 20);
  EXPECT_LE(smart["end"].get<int>(), 23);
  // The byte-level proposal beside it finds nothing in an encoder's silence.
  EXPECT_EQ(info["silence"], (nlohmann::json{{"begin", 0}, {"end", 0}}));

  const Result text = Run("info --smart tones.mp3");
  EXPECT_EQ(text.status, 0);
  const std::string begin = std::to_string(smart["begin"].get<int>());
  EXPECT_NE(text.out.find("Silence (Smart, below -60 dBFS peak)\n  from the beginning: " + begin +
                          " frames"),
            std::string::npos)
      << text.out;
}

TEST_F(SmartCommand, SettingsReachTheProposal) {
  // Below -100 dBFS nothing of the tones' file is silence but digital zeros;
  // with the window of 1 s and no recursion the proposal cannot grow past it.
  const nlohmann::json low = Info("--smart --threshold -100 tones.mp3");
  const nlohmann::json one = Info("--smart --window 1 --no-recursion tones.mp3");
  const nlohmann::json loud = Info("--smart --threshold=0 tones.mp3");
  EXPECT_LE(low["smart_silence"]["begin"], Info("--smart tones.mp3")["smart_silence"]["begin"]);
  EXPECT_LE(one["smart_silence"]["begin"].get<int>(), 39);
  // At 0 dBFS nothing is loud.
  EXPECT_EQ(loud["smart_silence"]["all_silent"], true);
  EXPECT_NE(Run("info --smart --threshold 0 tones.mp3").out.find("below 0 dBFS peak"),
            std::string::npos);
}

TEST_F(SmartCommand, AllSilentIsSaidAndNothingCut) {
  const nlohmann::json info = Info("--smart quiet.mp3");
  EXPECT_EQ(info["smart_silence"],
            (nlohmann::json{{"begin", 0}, {"end", 0}, {"all_silent", true}}));
  EXPECT_NE(Run("info --smart quiet.mp3").out.find("whole file silent:  Yes, nothing is proposed"),
            std::string::npos);

  const Result r = Run("trim --smart -o out.mp3 quiet.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("quiet.mp3: the whole file is silent (below -60 dBFS peak), so no "
                       "silence is cut\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Info("out.mp3")["frames"], 100);
}

TEST_F(SmartCommand, TrimCutsWhatInfoProposes) {
  const nlohmann::json before = Info("--smart --threshold -50 --window 2 tones.mp3");
  const int begin = before["smart_silence"]["begin"], end = before["smart_silence"]["end"];
  const Result r = Run("trim --smart --threshold -50 --window 2 -o out.mp3 tones.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cut " + std::to_string(begin) + " frames"), std::string::npos) << r.out;
  const nlohmann::json after = Info("out.mp3");
  EXPECT_EQ(after["frames"].get<int>(), before["frames"].get<int>() - begin - end);
}

TEST_F(SmartCommand, HelpSaysWhatEachModeLooksFor) {
  const Result trim = Run("trim --help");
  EXPECT_NE(trim.out.find("--smart"), std::string::npos);
  EXPECT_NE(trim.out.find("all 0x00 or all 0xFF"), std::string::npos);
  EXPECT_NE(trim.out.find("--threshold DB"), std::string::npos);
  EXPECT_NE(trim.out.find("--window SECONDS"), std::string::npos);
  EXPECT_NE(trim.out.find("--no-recursion"), std::string::npos);
  EXPECT_NE(Run("info --help").out.find("--smart"), std::string::npos);
}

}  // namespace
}  // namespace vestrak
