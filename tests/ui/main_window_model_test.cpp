// The main window's model without a window: the four change rules of the
// trim entries as a table, and the name line and the selection of the model.
#include "ui/main_window_model.h"

#include <gtest/gtest.h>

#include "core/base/progress.h"
#include "support/frame_builder.h"
#include "support/temp_dir.h"

#include <ostream>
#include <string>
#include <vector>

namespace vestrak::ui {

// How GoogleTest prints one end's entries.
void PrintTo(const EndEntries& end, std::ostream* out) {
  if (end.Frames) {
    *out << *end.Frames;
  } else {
    *out << "(no number)";
  }
  *out << " frames, " << end.Seconds << " s";
}

namespace {

// MPEG-1 Layer III at 44100 Hz: 1152 samples a frame, so 1 s is 38.28
// frames and a frame lasts 26.12 ms. The frame and second counts in the
// tables below are worked out by hand from these two numbers.
StreamParameters Mp3At44100() {
  StreamParameters stream;
  stream.VersionIndex = kMpeg1;
  stream.LayerIndex = kLayer3;
  stream.SampleRate = 44100;
  return stream;
}

// 1000 frames last 26.12 s, 77 frames 2.01 s, 2300 frames 60.08 s.
const TrimBounds k1000{1000, 26, Mp3At44100()};
const TrimBounds k77{77, 2, Mp3At44100()};
const TrimBounds k2300{2300, 60, Mp3At44100()};

constexpr std::optional<std::int64_t> kNoNumber = std::nullopt;

struct RuleRow {
  const char* name;
  TrimBounds bounds;
  EndEntries changed;  // the end whose entry changed, with its new value in
  EndEntries other;
  RuleOutcome expected;
};

void CheckRows(const std::vector<RuleRow>& rows,
               RuleOutcome (*rule)(const TrimBounds&, EndEntries, EndEntries)) {
  for (const RuleRow& row : rows) {
    const RuleOutcome got = rule(row.bounds, row.changed, row.other);
    EXPECT_EQ(got.Changed, row.expected.Changed) << row.name << ": the changed end";
    EXPECT_EQ(got.Other, row.expected.Other) << row.name << ": the other end";
    EXPECT_EQ(got.RefreshSavings, row.expected.RefreshSavings) << row.name << ": the refresh";
  }
}

// Each row: the stream, the changed end (its new value already in), the
// other end, then what the rule leaves in both and whether it refreshes.
// Ends read {frames, seconds}.
// clang-format off
TEST(FrameRule, TimeFollowsAndTheEndsGiveWay) {
  const std::vector<RuleRow> rows = {
      {"a count that fits: its time follows, truncated (100 frames 2.61 s)",
       k1000, {100, 0}, {0, 0},      {{100, 2}, {0, 0}, true}},
      {"the two counts fill the stream exactly",
       k1000, {400, 0}, {600, 15},   {{400, 10}, {600, 15}, true}},
      {"together above the stream: the other end gives way (500 frames 13.06 s)",
       k1000, {500, 0}, {600, 15},   {{500, 13}, {500, 13}, true}},
      {"no number: nothing else changes, no refresh",
       k1000, {kNoNumber, 2}, {0, 0}, {{kNoNumber, 2}, {0, 0}, false}},
      {"a negative number counts as none",
       k1000, {-3, 2}, {5, 0},       {{kNoNumber, 2}, {5, 0}, false}},
      {"above the stream, the other at 5: the other drops to 0, this one to the stream",
       k1000, {1500, 0}, {5, 0},     {{1000, 26}, {0, 0}, true}},
      {"above the stream, the other already at 0",
       k1000, {1500, 0}, {0, 0},     {{1000, 26}, {0, 0}, true}},
      {"above the stream, the other without a number",
       k1000, {1500, 0}, {kNoNumber, 3}, {{1000, 26}, {kNoNumber, 3}, true}},
      {"the whole stream, the other without a number",
       k1000, {1000, 0}, {kNoNumber, 0}, {{1000, 26}, {kNoNumber, 0}, true}},
      {"the stream's last frame: 77 frames are 2 s",
       k77, {77, 0}, {0, 0},         {{77, 2}, {0, 0}, true}},
  };
  CheckRows(rows, &FrameRule);
}

TEST(TimeRule, FramesFollowAndTheEndsGiveWay) {
  const std::vector<RuleRow> rows = {
      {"frames follow rounded up: 1 s takes 39 frames",
       k1000, {0, 1}, {0, 0},        {{39, 1}, {0, 0}, true}},
      {"zero seconds",
       k1000, {39, 0}, {5, 0},       {{0, 0}, {5, 0}, true}},
      {"the other frame entry without a number",
       k1000, {0, 1}, {kNoNumber, 5}, {{39, 1}, {kNoNumber, 5}, true}},
      {"times above the stream: the other time gives way (30 s take 1149 frames)",
       k2300, {0, 30}, {1532, 40},   {{1149, 30}, {1149, 30}, true}},
      {"both times fit, their rounded-up frames do not: the other frames give way",
       k77, {0, 1}, {39, 1},         {{39, 1}, {38, 0}, true}},
      {"the other time gives way, then its rounded-up frames push this end back",
       k77, {0, 1}, {0, 2},          {{38, 0}, {39, 1}, true}},
      {"the whole stream in time: the other end goes to 0",
       k77, {0, 2}, {39, 1},         {{77, 2}, {0, 0}, true}},
  };
  CheckRows(rows, &TimeRule);
}
// clang-format on

SaveOptions KeepingTags() {
  return SaveOptions{};
}

// A file of `frames` MPEG-1 Layer III frames at 128 kbit/s and 44100 Hz, 417
// bytes each, with a 128-byte ID3v1 tag after them when `tag`.
struct OpenedFile {
  OpenedFile(int frames, bool tag) {
    testing::Bytes bytes = testing::MakeFrames(testing::FrameShape{}, frames);
    if (tag) testing::Append(bytes, testing::Id3v1("Title"));
    path = dir.File("song.mp3");
    testing::WriteFile(path, bytes);
  }
  Document Open() const {
    NullProgress progress;
    return Document::Open(path, FrameLimit::kWindow, progress);
  }
  testing::TempDir dir;
  std::string path;
};

const SavingsFigures& Figures(const MainWindowModel& model) {
  return std::get<SavingsFigures>(model.Savings());
}

TEST(MainWindowModel, OpenedAtZeroWithTheWholeStreamKept) {
  const OpenedFile file(1000, true);
  MainWindowModel model(&KeepingTags);
  model.Opened(file.Open());
  ASSERT_TRUE(model.HasFile());
  EXPECT_EQ(model.Entries(), (TrimEntries{{0, 0}, {0, 0}}));
  EXPECT_EQ(Figures(model).KeptFrames, 1000u);
  EXPECT_EQ(Figures(model).FileSize, 1000u * 417u + 128u);
  EXPECT_EQ(Figures(model).OutputSize, 1000u * 417u + 128u);
  EXPECT_EQ(model.ExpectedOutputSize(), 1000u * 417u + 128u);
}

TEST(MainWindowModel, SavingsFollowTheOptionsAsTheyAreWhenRefreshed) {
  const OpenedFile file(1000, true);
  SaveOptions options;
  MainWindowModel model([&options] { return options; });
  model.Opened(file.Open());
  options.KeepTags = false;
  EXPECT_EQ(model.ExpectedOutputSize(), 1000u * 417u + 128u);
  model.RefreshSavings();
  EXPECT_EQ(model.ExpectedOutputSize(), 1000u * 417u);
}

TEST(MainWindowModel, AnEntryWithoutANumberLeavesTheSavingsUntilTheNextRefresh) {
  const OpenedFile file(1000, false);
  MainWindowModel model(&KeepingTags);
  model.Opened(file.Open());
  model.FramesChanged(TrimEnd::kBegin, 100);
  EXPECT_EQ(Figures(model).KeptFrames, 900u);
  EXPECT_EQ(model.ExpectedOutputSize(), 900u * 417u);

  model.FramesChanged(TrimEnd::kBegin, std::nullopt);
  EXPECT_FALSE(model.CurrentSelection());
  EXPECT_EQ(Figures(model).KeptFrames, 900u);  // not refreshed

  model.FramesChanged(TrimEnd::kEnd, 5);
  EXPECT_TRUE(std::holds_alternative<NoSavings>(model.Savings()));
  EXPECT_EQ(model.ExpectedOutputSize(), 900u * 417u);  // the last plan's
  EXPECT_FALSE(model.PlanSave());
}

TEST(MainWindowModel, TheProgramsCountsAreClampedAsTheEntryClampsThem) {
  const OpenedFile file(1000, false);
  MainWindowModel model(&KeepingTags);
  model.Opened(file.Open());
  model.SetFrames(TrimEnd::kEnd, 5000);
  // 1000 frames last 26.12 s.
  EXPECT_EQ(model.Entries(), (TrimEntries{{0, 0}, {1000, 26}}));
  ASSERT_TRUE(model.CurrentSelection());
  EXPECT_EQ(model.CurrentSelection()->End, 1000);
  EXPECT_EQ(model.ExpectedOutputSize(), 0u);
}

TEST(MainWindowModel, ClosingKeepsTheLastSavingsShown) {
  const OpenedFile file(1000, false);
  MainWindowModel model(&KeepingTags);
  model.Opened(file.Open());
  model.FramesChanged(TrimEnd::kEnd, 300);
  model.Close();
  EXPECT_FALSE(model.HasFile());
  EXPECT_EQ(Figures(model).KeptFrames, 700u);
  model.RefreshSavings();
  EXPECT_TRUE(std::holds_alternative<NoSavings>(model.Savings()));
}

TEST(MainWindowModel, NameLineThroughOpensAndCloses) {
  MainWindowModel model(&KeepingTags);
  EXPECT_FALSE(model.HasFile());
  EXPECT_EQ(model.NameShown(), "");
  model.EnterNoFileState();  // the window's first showing
  EXPECT_EQ(model.NameShown(), "- no file opened -");
  model.OpenStarting("song.mp3");
  EXPECT_EQ(model.NameShown(), "song.mp3");
  model.EnterNoFileState();  // after a save
  EXPECT_EQ(model.NameShown(), "- done -");
  model.Close();
  EXPECT_EQ(model.NameShown(), "");
  model.EnterNoFileState();
  EXPECT_EQ(model.NameShown(), "- no file opened -");
}

TEST(MainWindowModel, WithoutAFileTheRulesRestAndTheSavingsWaitForARefresh) {
  MainWindowModel model(&KeepingTags);
  model.FramesChanged(TrimEnd::kBegin, 5);
  model.TimeChanged(TrimEnd::kEnd, 3);
  EXPECT_FALSE(model.HasFile());
  EXPECT_FALSE(model.CurrentSelection());
  EXPECT_TRUE(std::holds_alternative<SavingsNotShownYet>(model.Savings()));
  model.RefreshSavings();
  EXPECT_TRUE(std::holds_alternative<NoSavings>(model.Savings()));
}

}  // namespace
}  // namespace vestrak::ui
