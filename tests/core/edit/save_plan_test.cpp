/*
 * Checks the save plan built from an analysed byte image: which frames are kept, which pieces make
 * up the output (source bytes, frame runs, own bytes, a new information frame), the output size,
 * and when the plan leaves the source unchanged byte for byte. Each test assembles a file in
 * memory from frame, tag and Xing builders and analyses it with AnalyseData, so every expected
 * size can be traced by hand from 417-byte frames, a 3010-byte ID3v2 tag and a 128-byte ID3v1 tag.
 * PreviewSelection and ChooseInfoFrame are checked against tables of rows.
 */
#include "core/edit/save_plan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/scan/analyse_file.h"
#include "support/frame_builder.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;

// Layer III frame length 144 × 128000 / 44100 = 417.96, truncated to 417 bytes when the padding
// bit is clear.
constexpr std::uint64_t kFrame = 417;  // 128 kbit/s at 44100 Hz, no padding
constexpr std::uint64_t kTag = 128;
// A 3000-byte body plus the 10-byte ID3v2 header.
constexpr std::uint64_t kLeadingTag = 3000 + 10;

// The size checks below take every frame of this default shape to be kFrame bytes long; only the
// kind of CRC word changes.
FrameShape Mp3(CrcWord crc = CrcWord::kNone) {
  FrameShape shape;
  shape.crc = crc;
  return shape;
}

// The report this returns is the only input PlanSave and PreviewSelection get; the progress sink
// reports nowhere.
AnalysisReport Analysed(const Bytes& file) {
  AnalysisReport report;
  NullProgress progress;
  AnalyseData(file.data(), static_cast<std::uint32_t>(file.size()), progress, report);
  return report;
}

// `selection` gives the frames cut at the start and at the end, `first` and `kept` the first kept
// frame and how many follow, `size` the output bytes, and `too_large` whether the two cuts
// together exceed the frame count.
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
    // Frame pieces count their length in frames and all other pieces count it in bytes, so only
    // frame pieces are scaled by kFrame.
    pieces += piece.What == PlanPiece::Kind::kFrames ? piece.Length * kFrame : piece.Length;
  }
  EXPECT_EQ(pieces, row.size) << "the pieces add up to the size";
}

// BothEnds keeps 20 − 3 − 5 = 12 frames: 3010 + 12 × 417 + 128 = 8142 bytes. AllFramesCut cuts
// exactly 20 and is not too large, while MoreThanTheStream cuts 23 and still reports frame 15 as
// the first. Without tags and frames, NothingAtAll has 0 bytes.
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

TEST(PlanSave, TagsAtTheEndFollowTheFramesBeforeTheId3v1Tag) {
  const Bytes ape = testing::ApeTag({{"Title", "Song"}});
  const Bytes lyrics = testing::Lyrics3v2("la la");
  const Bytes file = testing::Join(
      {testing::Id3v2(3000), testing::MakeFrames(Mp3(), 20), ape, lyrics, testing::Id3v1("T")});
  const AnalysisReport report = Analysed(file);
  // The APE tag starts right after the last frame: 3010 + 20 × 417 = 11350.
  const std::uint64_t ape_at = kLeadingTag + 20 * kFrame;
  using Kind = PlanPiece::Kind;

  const SavePlan kept = PlanSave(report, {2, 3}, SaveOptions{});
  // In order: the leading tag, the 15 kept frames, APE, Lyrics3 and the ID3v1 tag.
  ASSERT_EQ(kept.Pieces.size(), 5u);
  EXPECT_EQ(kept.Pieces[1].What, Kind::kFrames);
  EXPECT_EQ(kept.Pieces[2].What, Kind::kSourceBytes);
  EXPECT_EQ(kept.Pieces[2].Offset, ape_at);
  EXPECT_EQ(kept.Pieces[2].Length, ape.size());
  EXPECT_EQ(kept.Pieces[3].What, Kind::kSourceBytes);
  EXPECT_EQ(kept.Pieces[3].Offset, ape_at + ape.size());
  EXPECT_EQ(kept.Pieces[3].Length, lyrics.size());
  // The ID3v1 tag is written by the plan itself rather than copied from the source.
  EXPECT_EQ(kept.Pieces[4].What, Kind::kOwnBytes);
  EXPECT_EQ(kept.OutputSize, kLeadingTag + 15 * kFrame + ape.size() + lyrics.size() + kTag);

  SaveOptions drop;
  drop.KeepTags = false;
  const SavePlan dropped = PlanSave(report, {2, 3}, drop);
  // With tags dropped, only the run of kept frames is left.
  ASSERT_EQ(dropped.Pieces.size(), 1u);
  EXPECT_EQ(dropped.OutputSize, 15 * kFrame);

  // Everything kept is the file as it is.
  EXPECT_TRUE(PlanKeepsSourceAsItIs(report, PlanSave(report, {}, SaveOptions{})));
  // With nothing cut and every tag kept, the output size is the file size, APE and Lyrics3
  // included.
  EXPECT_EQ(PlanSave(report, {}, SaveOptions{}).OutputSize, file.size());
}

// Repair is planned only when the option is on and the stored CRC words are zero; correct words
// and frames without a CRC word get none.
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

// Any cut, any dropped tag or any planned CRC repair makes the output differ from the source.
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

// `expected` is given, like every Selection here, as frames cut at the start and at the end.
struct PreviewRow {
  const char* name;
  std::uint64_t start_ms, length_ms;
  Selection expected;
};

// 100 frames of 1152 samples at 44100 Hz: one frame lasts 26.12 ms, the
// stream 2.612 s.
TEST(PreviewSelection, WholeFramesFromTheStartForTheLength) {
  const AnalysisReport report = Analysed(testing::MakeFrames(Mp3(), 100));
  // FromOneSecond starts at frame 39 and keeps 39 frames, leaving 100 − 78 = 22 cut at the end.
  // Starting at 2000 ms would be frame 77, and 77 + 39 passes 100, so the last 39 frames are
  // taken. A start past the end works the same way with 20 frames.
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

// ---- the information frame ------------------------------------------------------

struct ChoiceRow {
  const char* name;
  InfoFrameFacts facts;
  InfoFrameChoice choice;
};
void PrintTo(const ChoiceRow& row, std::ostream* os) {
  *os << row.name;
}

// Only these three facts are set; the rest keep their defaults, which the rows count on: wanted,
// Layer III, frames kept and not stale.
InfoFrameFacts Facts(bool vbr, bool source_has_one, bool unchanged) {
  InfoFrameFacts facts;
  facts.VariableRate = vbr;
  facts.SourceHasOne = source_has_one;
  facts.Unchanged = unchanged;
  return facts;
}
// Flips one bool through a pointer to member on a copy, so a row can differ from a Facts base in
// one field.
InfoFrameFacts With(InfoFrameFacts facts, bool InfoFrameFacts::*field, bool value) {
  facts.*field = value;
  return facts;
}

class InfoFrameChoices : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(InfoFrameChoices, AsTheRulesSay) {
  EXPECT_EQ(ChooseInfoFrame(GetParam().facts), GetParam().choice);
}

// The rows give kNone when the option is off, the stream is not Layer III or no frame is kept.
// Otherwise an unchanged stream whose source frame is not stale gives kKeepSource. Otherwise a
// stream that is variable rate or has a source frame gives kRebuild, and a constant-rate stream
// without one gives kNone.
INSTANTIATE_TEST_SUITE_P(
    Rules, InfoFrameChoices,
    ::testing::Values(
        ChoiceRow{"VbrWithoutOneGetsOne", Facts(true, false, false), InfoFrameChoice::kRebuild},
        ChoiceRow{"VbrUncutWithoutOneGetsOne", Facts(true, false, true), InfoFrameChoice::kRebuild},
        ChoiceRow{"VbrCutWithOne", Facts(true, true, false), InfoFrameChoice::kRebuild},
        ChoiceRow{"UncutKeepsTheSources", Facts(true, true, true), InfoFrameChoice::kKeepSource},
        ChoiceRow{"UncutButStale", With(Facts(true, true, true), &InfoFrameFacts::SourceIsStale, true),
                  InfoFrameChoice::kRebuild},
        ChoiceRow{"CbrWithOne", Facts(false, true, false), InfoFrameChoice::kRebuild},
        ChoiceRow{"CbrUncutWithOne", Facts(false, true, true), InfoFrameChoice::kKeepSource},
        ChoiceRow{"CbrWithoutOne", Facts(false, false, false), InfoFrameChoice::kNone},
        ChoiceRow{"OptionOff", With(Facts(true, true, false), &InfoFrameFacts::Wanted, false),
                  InfoFrameChoice::kNone},
        ChoiceRow{"OptionOffUncut", With(Facts(true, true, true), &InfoFrameFacts::Wanted, false),
                  InfoFrameChoice::kNone},
        ChoiceRow{"LayerII", With(Facts(true, true, true), &InfoFrameFacts::Layer3, false),
                  InfoFrameChoice::kNone},
        ChoiceRow{"NothingKept", With(Facts(true, true, false), &InfoFrameFacts::KeepsFrames, false),
                  InfoFrameChoice::kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// A leading Xing frame of 417 bytes with the counts of `frames` frames of
// 417 bytes after it.
Bytes XingFor(std::uint32_t frames) {
  FrameShape shape;
  shape.payload = testing::Payload::kZeros;
  Bytes xing = testing::MakeFrame(shape);
  // The byte count includes the Xing frame itself, so 20 frames give 417 × 21 = 8757.
  const std::uint32_t bytes = 417 * (frames + 1);
  // Flags 3 say that both the frame and byte fields follow; the counts are written big-endian,
  // most significant byte first.
  const std::uint8_t tag[] = {'X', 'i', 'n', 'g', 0, 0, 0, 3,
                              static_cast<std::uint8_t>(frames >> 24),
                              static_cast<std::uint8_t>(frames >> 16),
                              static_cast<std::uint8_t>(frames >> 8), static_cast<std::uint8_t>(frames),
                              static_cast<std::uint8_t>(bytes >> 24),
                              static_cast<std::uint8_t>(bytes >> 16),
                              static_cast<std::uint8_t>(bytes >> 8), static_cast<std::uint8_t>(bytes)};
  // Offset 36 is the 4-byte header plus the 32 bytes of MPEG-1 stereo side information.
  std::copy(std::begin(tag), std::end(tag), xing.begin() + 36);
  return xing;
}

Bytes TwoRates(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    FrameShape shape;
    // 144 × 160000 / 44100 = 522.4, truncated to 522; the seed gives each frame a different
    // payload.
    shape.kbps = i % 2 ? 160 : 128;  // 522 and 417 bytes
    shape.seed = static_cast<std::uint32_t>(i + 1);
    testing::Append(out, testing::MakeFrame(shape));
  }
  return out;
}

TEST(PlanInfoFrame, SizesCountTheNewFrame) {
  SaveOptions off;
  off.RebuildInfoFrame = false;
  // Twenty frames of 417 and 522 bytes alternating: 9390 bytes.
  const AnalysisReport vbr = Analysed(TwoRates(20));
  // Ten frames of each size: 4170 + 5220 = 9390 bytes.
  EXPECT_EQ(PlanSave(vbr, {}, off).OutputSize, 9390u);
  const SavePlan plan = PlanSave(vbr, {}, SaveOptions{});
  ASSERT_TRUE(plan.InfoFrame);
  EXPECT_EQ(plan.OutputSize, 417u + 9390u);  // a 128 kbit/s frame in front
  EXPECT_TRUE(plan.InfoFrame->Layout.Xing);
  ASSERT_EQ(plan.Pieces.size(), 2u);
  EXPECT_EQ(plan.Pieces[0].What, PlanPiece::Kind::kInfoFrame);
  EXPECT_FALSE(PlanKeepsSourceAsItIs(vbr, plan));
  // One rate left after the cut: an "Info" frame at that rate (160 kbit/s, 522 bytes).
  const SavePlan one_rate = PlanSave(vbr, {1, 18}, SaveOptions{});
  ASSERT_TRUE(one_rate.InfoFrame);
  EXPECT_FALSE(one_rate.InfoFrame->Layout.Xing);
  // Cutting 1 and 18 leaves frame 1 alone, a 522-byte frame, and the new Info frame is built at
  // that frame's rate.
  EXPECT_EQ(one_rate.OutputSize, 522u + 522u);
}

TEST(PlanInfoFrame, ConstantRateKeepsOrRebuildsOnlyASourceFrame) {
  const AnalysisReport plain = Analysed(testing::MakeFrames(Mp3(), 20));
  EXPECT_FALSE(PlanSave(plain, {2, 2}, SaveOptions{}).InfoFrame);
  EXPECT_EQ(PlanSave(plain, {2, 2}, SaveOptions{}).OutputSize, 16 * kFrame);

  const Bytes file = testing::Join({testing::Id3v2(3000), XingFor(20), testing::MakeFrames(Mp3(), 20)});
  const AnalysisReport tagged = Analysed(file);
  ASSERT_TRUE(tagged.InfoFrame);
  ASSERT_FALSE(tagged.InfoFrameStale);
  // Nothing cut: the source's frame, as source bytes, and the file stays as it is.
  const SavePlan uncut = PlanSave(tagged, {}, SaveOptions{});
  EXPECT_FALSE(uncut.InfoFrame);
  // The leading tag, the source's information frame and the 20 audio frames; there is no ID3v1 tag
  // in this file.
  ASSERT_EQ(uncut.Pieces.size(), 3u);
  EXPECT_EQ(uncut.Pieces[1].What, PlanPiece::Kind::kSourceBytes);
  EXPECT_EQ(uncut.Pieces[1].Offset, kLeadingTag);
  EXPECT_EQ(uncut.Pieces[1].Length, kFrame);
  EXPECT_TRUE(PlanKeepsSourceAsItIs(tagged, uncut));
  // Cut: a new one of the stream's rate.
  const SavePlan cut = PlanSave(tagged, {1, 1}, SaveOptions{});
  ASSERT_TRUE(cut.InfoFrame);
  // 20 − 2 = 18 frames kept, plus a new 417-byte frame at the stream's 128 kbit/s.
  EXPECT_EQ(cut.OutputSize, kLeadingTag + kFrame + 18 * kFrame);
  EXPECT_EQ(cut.InfoFrame->HeadCut, 1u);
  EXPECT_EQ(cut.InfoFrame->TailCut, 1u);
}

TEST(PlanInfoFrame, AStaleSourceFrameIsRebuiltEvenUncut) {
  // The Xing frame claims 30 frames where only 20 follow, and the analysis marks it stale.
  const AnalysisReport stale = Analysed(testing::Join({XingFor(30), testing::MakeFrames(Mp3(), 20)}));
  ASSERT_TRUE(stale.InfoFrameStale);
  const SavePlan plan = PlanSave(stale, {}, SaveOptions{});
  ASSERT_TRUE(plan.InfoFrame);
  // The rebuilt frame has the stale frame's size: 21 × 417 = 8757 bytes.
  EXPECT_EQ(plan.OutputSize, 21 * kFrame);
  EXPECT_FALSE(PlanKeepsSourceAsItIs(stale, plan));  // same size, other bytes
}

TEST(PlanInfoFrame, LayerIINeverAndNotWhenEverythingIsCut) {
  testing::FrameShape layer2 = testing::ShapeOf(kMpeg1, kLayer2, 192, 44100);
  Bytes xing = testing::MakeFrame(layer2);
  // The "Xing" marker goes at the same offset used for Layer III, yet a Layer II stream still gets
  // no information frame.
  std::memcpy(xing.data() + 36, "Xing", 4);
  const AnalysisReport l2 = Analysed(testing::Join({xing, testing::MakeFrames(layer2, 20)}));
  EXPECT_FALSE(PlanSave(l2, {1, 1}, SaveOptions{}).InfoFrame);
  const AnalysisReport vbr = Analysed(TwoRates(20));
  // Cuts of 10 and 10 take all 20 frames, and 15 and 10 take more than there are; neither keeps a
  // frame to describe.
  EXPECT_FALSE(PlanSave(vbr, {10, 10}, SaveOptions{}).InfoFrame);
  EXPECT_FALSE(PlanSave(vbr, {15, 10}, SaveOptions{}).InfoFrame);
}

}  // namespace
}  // namespace vestrak
