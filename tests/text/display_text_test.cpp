#include "text/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/frame_builder.h"

namespace vestrak {
namespace {

// 1152 samples a frame at 44100 Hz: the lame default.
StreamParameters Mp3Stream() {
  StreamParameters stream;
  stream.VersionIndex = kMpeg1;
  stream.LayerIndex = kLayer3;
  stream.SampleRate = 44100;
  return stream;
}
const StreamParameters kMp3 = Mp3Stream();

TEST(Time, SecondsText) {
  EXPECT_EQ(SecondsText(kMp3, 100), "2.61s");
  EXPECT_EQ(SecondsText(kMp3, 0), "0.00s");
  EXPECT_EQ(SecondsText(kMp3, 39), "1.02s");
  EXPECT_EQ(SecondsText(kMp3, 100, ','), "2,61s");
  EXPECT_EQ(SecondsText(kMp3, 16383), "427.96s");
}

TEST(Time, DurationText) {
  // 44100 Hz and 1 sample per "frame" is not a real stream; 1152-sample
  // frames at 1152 Hz make t equal to the frame count.
  StreamParameters clock = kMp3;
  clock.SampleRate = 1152;
  const std::pair<std::uint32_t, const char*> rows[] = {
      {0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1h00"}, {7322, "2h02"}};
  for (const auto& [seconds, text] : rows) EXPECT_EQ(DurationText(clock, seconds), text);
  EXPECT_EQ(DurationText(kMp3, 16383), "7:07");
  // An hour-long podcast (the command line has no frame limit).
  EXPECT_EQ(DurationText(kMp3, 140000), "1h00");
}

const std::vector<std::string> kNone = {"- none -"};

TEST(InconsistentFieldTexts, EachGroupInItsFixedOrder) {
  // Layer and sample-rate changes cannot pass the scanner's stream key, so
  // the whole list is checked on the mask itself.
  ScanResult r;
  r.ConsistencyMask = 0xFFFFFFFF;
  EXPECT_EQ(InconsistentFieldTexts(r), kNone);
  r.ConsistencyMask = ~(kEmphasisMask | kOriginalMask | kCopyrightMask | kChannelModeMask |
                        kPrivateMask | kProtectionMask | kLayerMask | kSampleRateMask);
  EXPECT_EQ(InconsistentFieldTexts(r),
            (std::vector<std::string>{"Emphasis setting", "Original music", "Copyright bit",
                                      "Channel Mode", "Private bit", "CRC protection", "MPEG layer",
                                      "Sampling freq."}));
  // One bit of a group is enough; bits outside the groups are never listed.
  r.ConsistencyMask =
      ~(0x01000000u | 0x00000200u | kPaddingMask | kModeExtensionMask | kBitrateMask | 0x00001800u);
  EXPECT_EQ(InconsistentFieldTexts(r), (std::vector<std::string>{"Emphasis setting", "MPEG layer"}));
}

TEST(SmartThresholdText, WholeAndTenthsOfDecibels) {
  EXPECT_EQ(SmartThresholdText(-60), "below -60 dBFS peak");
  EXPECT_EQ(SmartThresholdText(0), "below 0 dBFS peak");
  EXPECT_EQ(SmartThresholdText(-100), "below -100 dBFS peak");
  EXPECT_EQ(SmartThresholdText(-62.5), "below -62.5 dBFS peak");
}

TEST(FlagText, LowerCaseYesAndNo) {
  EXPECT_STREQ(FlagText(true), "yes");
  EXPECT_STREQ(FlagText(false), "no");
}

TEST(ShownMessage, AFullStopAfterALetterOrDigitOnly) {
  const std::pair<const char*, const char*> rows[] = {
      {"File too big", "File too big."},
      {"Error writing file!", "Error writing file!"},
      {"Failed to open the file\nNo such file or directory",
       "Failed to open the file\nNo such file or directory."},
      {"ends in a full stop.", "ends in a full stop."},
      {"ends in a bracket)", "ends in a bracket)"},
      {"", ""},
  };
  for (const auto& [message, shown] : rows) EXPECT_EQ(ShownMessage(message), shown) << message;
}

}  // namespace
}  // namespace vestrak
