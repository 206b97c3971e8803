#include "core/edit/save_plan.h"

#include <gtest/gtest.h>

#include "core/scan/analyse_file.h"
#include "support/frame_builder.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;

constexpr std::uint64_t kFrame = 417;  // 128 kbit/s at 44100 Hz, no padding
constexpr std::uint64_t kTag = 128;
constexpr std::uint64_t kLeadingTag = 3000 + 10;

FrameShape Mp3(CrcWord crc = CrcWord::kNone) {
  FrameShape shape;
  shape.crc = crc;
  return shape;
}

AnalysisReport Analysed(const Bytes& file) {
  AnalysisReport report;
  NullProgress progress;
  AnalyseData(file.data(), static_cast<std::uint32_t>(file.size()), progress, report);
  return report;
}

struct PlanRow {
  const char* name;
  Selection selection;
  bool keep_tags;
  std::int64_t first, kept;
  std::uint64_t size;
  bool too_large;
};
void PrintTo(const PlanRow& row, std::ostream* os) {
  *os << row.name;
}

class PlanSizes : public ::testing::TestWithParam<PlanRow> {};

// 20 frames between an ID3v2 tag of 3010 bytes and an ID3v1 tag.
TEST_P(PlanSizes, KeptFramesAndTagsMakeTheSize) {
  const PlanRow& row = GetParam();
  const AnalysisReport report = Analysed(
      testing::Join({testing::Id3v2(3000), testing::MakeFrames(Mp3(), 20), testing::Id3v1("T")}));
  SaveOptions options;
  options.KeepTags = row.keep_tags;
  const SavePlan plan = PlanSave(report, row.selection, options);
  EXPECT_EQ(plan.FirstFrame, row.first);
  EXPECT_EQ(plan.KeptFrames, row.kept);
  EXPECT_EQ(plan.OutputSize, row.size);
  EXPECT_EQ(plan.CutsMoreThanTheStream, row.too_large);
  std::uint64_t pieces = 0;
  for (const PlanPiece& piece : plan.Pieces) {
    pieces += piece.What == PlanPiece::Kind::kFrames ? piece.Length * kFrame : piece.Length;
  }
  EXPECT_EQ(pieces, row.size) << "the pieces add up to the size";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlanSizes,
    ::testing::Values(
        PlanRow{"Everything", {0, 0}, true, 0, 20, kLeadingTag + 20 * kFrame + kTag, false},
        PlanRow{"BothEnds", {3, 5}, true, 3, 12, kLeadingTag + 12 * kFrame + kTag, false},
        PlanRow{"TagsDropped", {3, 5}, false, 3, 12, 12 * kFrame, false},
        PlanRow{"AllFramesCut", {12, 8}, true, 12, 0, kLeadingTag + kTag, false},
        PlanRow{"MoreThanTheStream", {15, 8}, true, 15, 0, kLeadingTag + kTag, true},
        PlanRow{"NothingAtAll", {20, 0}, false, 20, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanSave, CrcWordsAreRepairedOnlyWhenEveryStoredOneIsZero) {
  const AnalysisReport zero = Analysed(testing::MakeFrames(Mp3(CrcWord::kZero), 12));
  const AnalysisReport correct = Analysed(testing::MakeFrames(Mp3(CrcWord::kCorrect), 12));
  const AnalysisReport none = Analysed(testing::MakeFrames(Mp3(CrcWord::kNone), 12));
  SaveOptions off;
  off.FixMissingCrc = false;
  EXPECT_TRUE(PlanSave(zero, {}, SaveOptions{}).FixCrcs);
  EXPECT_FALSE(PlanSave(zero, {}, off).FixCrcs);
  EXPECT_FALSE(PlanSave(correct, {}, SaveOptions{}).FixCrcs);
  // Without CRC words the repair has nothing to write.
  EXPECT_FALSE(PlanSave(none, {}, SaveOptions{}).FixCrcs);
}

TEST(PlanSave, TheSourceIsKeptAsItIsOnlyWhenEveryByteStays) {
  const Bytes clean = testing::Join({testing::MakeFrames(Mp3(), 12), testing::Id3v1("T")});
  const AnalysisReport report = Analysed(clean);
  EXPECT_TRUE(PlanKeepsSourceAsItIs(report, PlanSave(report, {}, SaveOptions{})));
  EXPECT_FALSE(PlanKeepsSourceAsItIs(report, PlanSave(report, {0, 1}, SaveOptions{})));
  SaveOptions drop;
  drop.KeepTags = false;
  EXPECT_FALSE(PlanKeepsSourceAsItIs(report, PlanSave(report, {}, drop)));

  // All-zero CRC words that would be filled in change the file.
  const AnalysisReport zero = Analysed(testing::MakeFrames(Mp3(CrcWord::kZero), 12));
  EXPECT_FALSE(PlanKeepsSourceAsItIs(zero, PlanSave(zero, {}, SaveOptions{})));
}

struct PreviewRow {
  const char* name;
  std::uint64_t start_ms, length_ms;
  Selection expected;
};

// 100 frames of 1152 samples at 44100 Hz: one frame lasts 26.12 ms, the
// stream 2.612 s.
TEST(PreviewSelection, WholeFramesFromTheStartForTheLength) {
  const AnalysisReport report = Analysed(testing::MakeFrames(Mp3(), 100));
  const PreviewRow rows[] = {
      // 1 s is 38.28 frames: 39 (rounded up, as the time entries do).
      {"FromTheStart", 0, 1000, {0, 61}},
      {"FromOneSecond", 1000, 1000, {39, 22}},
      // 2 s + 1 s runs past the end: the last second instead.
      {"PastTheEndGivesTheLastLength", 2000, 1000, {61, 0}},
      {"LongerThanTheStreamGivesAll", 0, 30000, {0, 0}},
      {"StartPastTheEnd", 99000, 500, {80, 0}},  // 0.5 s is 19.1 frames: 20
  };
  for (const PreviewRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Selection got = PreviewSelection(report, row.start_ms, row.length_ms);
    EXPECT_EQ(got.Begin, row.expected.Begin);
    EXPECT_EQ(got.End, row.expected.End);
  }
}

}  // namespace
}  // namespace vestrak
