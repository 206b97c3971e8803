// The window's batch without a window: the files' states and the summary as
// a table of steps, the log's name and folders, what dropped paths make, and
// one file's work on files built frame by frame.
#include "ui/batch_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/progress.h"
#include "support/frame_builder.h"
#include "support/independent_tools.h"
#include "support/temp_dir.h"
#include "ui/batch_work.h"

namespace vestrak::ui {
namespace {

using testing::Bytes;
using testing::FrameShape;
using testing::Payload;

// 1000 frames of which 40 are cut at each end; 417 bytes a frame.
SaveSummary Cut40And40() {
  // 1000 - 40 - 40 leaves 920 frames kept, and the 80 cut frames at 417 bytes each give 33360
  // bytes saved.
  SaveSummary summary;
  summary.FramesBefore = 1000;
  summary.FramesAfter = 920;
  summary.CutBegin = 40;
  summary.CutEnd = 40;
  summary.BytesSaved = 33360;
  return summary;
}

// One step of a batch and what the model says after it.
struct Step {
  // Each kind maps to one model call: Started, Done with Cut40And40, Failed with a fixed message,
  // or Cancel, for which index is ignored.
  enum Kind { kStart, kDone, kFail, kCancel } kind;
  std::size_t index = 0;
};

// One scenario: the number of files, the steps played in order, then everything the model should
// report once they have all run.
struct StepsRow {
  const char* name;
  int files;
  std::vector<Step> steps;
  std::vector<BatchFileState> states;
  int next;  // the file worked on next, -1 for none
  bool finished;
  std::string summary;
  std::vector<std::string> log;
};

class BatchSteps : public ::testing::TestWithParam<StepsRow> {};

TEST_P(BatchSteps, StatesSummaryAndLog) {
  const StepsRow& row = GetParam();
  std::vector<std::string> paths;
  // Paths are built from the index, so the expected log lines in the rows can be written as
  // "/music/<index>.mp3: ...".
  for (int i = 0; i < row.files; ++i) paths.push_back("/music/" + std::to_string(i) + ".mp3");
  BatchModel model(paths);
  for (const Step& step : row.steps) {
    switch (step.kind) {
      case Step::kStart:
        model.Started(step.index);
        break;
      case Step::kDone:
        model.Done(step.index, Cut40And40());
        break;
      case Step::kFail:
        model.Failed(step.index, "Failed to open the file");
        break;
      case Step::kCancel:
        model.Cancel();
        break;
    }
  }
  std::vector<BatchFileState> states;
  for (const BatchFile& file : model.Files()) states.push_back(file.state);
  EXPECT_EQ(states, row.states);
  // Next returns an optional index; an empty one is compared as -1.
  EXPECT_EQ(model.Next() ? static_cast<int>(*model.Next()) : -1, row.next);
  EXPECT_EQ(model.Finished(), row.finished);
  EXPECT_EQ(model.SummaryText(), row.summary);
  EXPECT_EQ(model.LogLines(), row.log);
}

using S = BatchFileState;
// The text a Done with Cut40And40 gives, both as the file's result and after the path in its log
// line.
const std::string kDoneLine =
    "1000 frames, 920 kept; cut 40 at the start and 40 at the end; 33360 bytes saved";

// The rows show Next is -1 while a file is working, so files go one at a time; a Done arriving
// after Cancel is still recorded, and the batch then counts as finished with the rest left
// waiting; a Cancel after the last file leaves ", cancelled" out of the summary. Two done files
// give 2 × 33360 = 66720 bytes, and a failed file's log line gains a full stop after its message.
INSTANTIATE_TEST_SUITE_P(
    Batch, BatchSteps,
    ::testing::Values(
        StepsRow{"NothingYet", 3, {}, {S::kWaiting, S::kWaiting, S::kWaiting}, 0, false,
                 "0 files done, 0 failed, 0 bytes saved", {}},
        StepsRow{"FirstWorking", 3, {{Step::kStart, 0}},
                 {S::kWorking, S::kWaiting, S::kWaiting}, -1, false,
                 "0 files done, 0 failed, 0 bytes saved", {}},
        StepsRow{"FirstDone", 3, {{Step::kStart, 0}, {Step::kDone, 0}},
                 {S::kDone, S::kWaiting, S::kWaiting}, 1, false,
                 "1 file done, 0 failed, 33360 bytes saved", {"/music/0.mp3: " + kDoneLine}},
        StepsRow{"FailingInTheMiddle",
                 3,
                 {{Step::kStart, 0},
                  {Step::kDone, 0},
                  {Step::kStart, 1},
                  {Step::kFail, 1},
                  {Step::kStart, 2},
                  {Step::kDone, 2}},
                 {S::kDone, S::kFailed, S::kDone},
                 -1,
                 true,
                 "2 files done, 1 failed, 66720 bytes saved",
                 {"/music/0.mp3: " + kDoneLine, "/music/1.mp3: Failed to open the file.",
                  "/music/2.mp3: " + kDoneLine}},
        StepsRow{"CancelWhileWorking", 3, {{Step::kStart, 0}, {Step::kCancel}},
                 {S::kWorking, S::kWaiting, S::kWaiting}, -1, false,
                 "0 files done, 0 failed, 0 bytes saved, cancelled", {}},
        StepsRow{"CancelledAfterTheFirst",
                 3,
                 {{Step::kStart, 0}, {Step::kCancel}, {Step::kDone, 0}},
                 {S::kDone, S::kWaiting, S::kWaiting},
                 -1,
                 true,
                 "1 file done, 0 failed, 33360 bytes saved, cancelled",
                 {"/music/0.mp3: " + kDoneLine}},
        StepsRow{"CancelAfterTheLastSaysNothing",
                 1,
                 {{Step::kStart, 0}, {Step::kDone, 0}, {Step::kCancel}},
                 {S::kDone},
                 -1,
                 true,
                 "1 file done, 0 failed, 33360 bytes saved",
                 {"/music/0.mp3: " + kDoneLine}}),
    [](const ::testing::TestParamInfo<StepsRow>& info) { return std::string(info.param.name); });

// Done and Failed are called without a Started before them; the model still records both results.
TEST(BatchModel, ResultTexts) {
  BatchModel model({"a.mp3", "b.mp3"});
  model.Done(0, Cut40And40());
  model.Failed(1, "Error writing file!");
  EXPECT_EQ(model.Files()[0].result, kDoneLine);
  EXPECT_EQ(model.Files()[1].result, "Error writing file!");
  EXPECT_STREQ(BatchStateText(S::kWaiting), "waiting");
  EXPECT_STREQ(BatchStateText(S::kWorking), "working");
  EXPECT_STREQ(BatchStateText(S::kDone), "done");
  EXPECT_STREQ(BatchStateText(S::kFailed), "failed");
}

// tm_year counts from 1900 and tm_mon from zero, so the name shows the year plus 1900 and the
// month plus one, each part of date and time padded to two digits.
TEST(BatchLog, Name) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(BatchLogName(t), "vestrak-20260105-070309.log");
}

// The path of the batch's first file, the value of XDG_STATE_HOME, and the log folders expected in
// their order.
struct FoldersRow {
  const char* name;
  const char* first_file;
  const char* xdg_state_home;
  std::vector<std::string> folders;
};

class BatchLogFoldersTable : public ::testing::TestWithParam<FoldersRow> {};

TEST_P(BatchLogFoldersTable, InOrder) {
  const FoldersRow& row = GetParam();
  // The home folder is passed in, so the rows do not depend on the environment the test runs in.
  EXPECT_EQ(BatchLogFolders(row.first_file, row.xdg_state_home, "/home/ann"), row.folders);
}

// The first file's own folder comes first ("." when the path has none); then "Vestrak" under
// XDG_STATE_HOME when that is an absolute path, otherwise under .local/state in the home folder.
INSTANTIATE_TEST_SUITE_P(
    Batch, BatchLogFoldersTable,
    ::testing::Values(
        FoldersRow{"StateHomeSet", "/music/a.mp3", "/st", {"/music", "/st/Vestrak"}},
        FoldersRow{"StateHomeUnset", "/music/a.mp3", "", {"/music", "/home/ann/.local/state/Vestrak"}},
        FoldersRow{"StateHomeRelative", "/music/a.mp3", "st",
                   {"/music", "/home/ann/.local/state/Vestrak"}},
        FoldersRow{"FileWithoutFolder", "a.mp3", "/st", {".", "/st/Vestrak"}}),
    [](const ::testing::TestParamInfo<FoldersRow>& info) { return std::string(info.param.name); });

// ---- files on disk -----------------------------------------------------------

// 3 silent frames (zeros), `audible` frames of noise, 2 silent (0xFF).
struct Song {
  // The whole file as written, and its noise frames alone: what the file should become once its
  // silence is removed.
  Bytes bytes;
  Bytes audible;
};
Song MakeSong(int audible) {
  FrameShape silent;
  silent.payload = Payload::kZeros;
  FrameShape sound;
  sound.payload = Payload::kNoise;
  Song song;
  song.audible = testing::MakeFrames(sound, audible);
  song.bytes = testing::MakeFrames(silent, 3);
  testing::Append(song.bytes, song.audible);
  // The silent shape is reused for the trailing frames with only its payload changed, so both ends
  // hold silence with different byte values.
  silent.payload = Payload::kOnes;
  testing::Append(song.bytes, testing::MakeFrames(silent, 2));
  return song;
}

// A single path is opened as before: it goes to single and no batch is formed.
TEST(SortOutPaths, OneFileOpensAsEver) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("a.mp3"), MakeSong(5).bytes);
  const OpenRequest request = SortOutPaths({dir.File("a.mp3")});
  EXPECT_EQ(request.single, dir.File("a.mp3"));
  EXPECT_TRUE(request.batch.empty());
  EXPECT_EQ(request.error, "");
}

// Paths given one by one keep their order and are not filtered by extension, so notes.txt stays in
// the batch.
TEST(SortOutPaths, SeveralFilesInTheirOrder) {
  testing::TempDir dir;
  for (const char* name : {"b.mp3", "a.mp3", "notes.txt"}) testing::WriteFile(dir.File(name), {1});
  const OpenRequest request =
      SortOutPaths({dir.File("b.mp3"), dir.File("a.mp3"), dir.File("notes.txt")});
  EXPECT_EQ(request.single, "");
  EXPECT_EQ(request.batch,
            (std::vector<std::string>{dir.File("b.mp3"), dir.File("a.mp3"), dir.File("notes.txt")}));
}

// A folder gives only its own files, not those of subfolders; the extension match ignores case
// (c.MP2), and the result is sorted by name.
TEST(SortOutPaths, AFolderGivesItsAudioFilesSorted) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "deeper");
  for (const char* name : {"c.MP2", "a.mp3", "notes.txt", "b.mpeg", "deeper/d.mp3"})
    testing::WriteFile(dir.File(name), {1});
  const OpenRequest request = SortOutPaths({dir.path().string()});
  EXPECT_EQ(request.batch,
            (std::vector<std::string>{dir.File("a.mp3"), dir.File("b.mpeg"), dir.File("c.MP2")}));
}

// A "<name> - preview.mp3" is dropped only when "<name>.mp3" sits beside it. The order follows
// byte values: the leading space sorts first, and "c - preview.mp3" comes before "c.mp2" because a
// space sorts before a dot.
TEST(SortOutPaths, AFolderLeavesOutThePreviewsOfItsFiles) {
  testing::TempDir dir;
  for (const char* name : {"a.mp3", "a - preview.mp3", "b - preview.mp3", "c.mp2",
                           "c - preview.mp3", " - preview.mp3"})
    testing::WriteFile(dir.File(name), {1});
  const OpenRequest request = SortOutPaths({dir.path().string()});
  // b's preview has no b beside it, and c's would be a .mp2: songs of their own.
  EXPECT_EQ(request.batch,
            (std::vector<std::string>{dir.File(" - preview.mp3"), dir.File("a.mp3"),
                                      dir.File("b - preview.mp3"), dir.File("c - preview.mp3"),
                                      dir.File("c.mp2")}));
}

// With nothing to work on, the request carries an error naming the accepted extensions and the
// folder.
TEST(SortOutPaths, AFolderWithoutAudioFilesIsAnError) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("notes.txt"), {1});
  const OpenRequest request = SortOutPaths({dir.path().string()});
  EXPECT_TRUE(request.batch.empty());
  EXPECT_EQ(request.error,
            "No audio files (.mp3, .mp2, .mpg, .mpeg) in the folder " + dir.path().string());
}

// " - preview" goes before the last extension, whose case is kept; "a.b.MP2" splits at its final
// dot.
TEST(BatchWork, PreviewPath) {
  EXPECT_EQ(PreviewPathOf("/music/Song.mp3"), "/music/Song - preview.mp3");
  EXPECT_EQ(PreviewPathOf("/music/a.b.MP2"), "/music/a.b - preview.MP2");
}

struct WorkRow {
  const char* name;
  bool remove_silence;
  bool expect_trimmed;  // else the file stays byte for byte
  std::int64_t cut_begin;
  std::int64_t cut_end;
};

class BatchWorkTable : public ::testing::TestWithParam<WorkRow> {};

// The song has 3 silent frames, 40 of noise and 2 silent; with silence removal the file is saved
// in place as the 40 noise frames alone, otherwise it stays byte for byte.
TEST_P(BatchWorkTable, SavesInPlace) {
  const WorkRow& row = GetParam();
  testing::TempDir dir;
  const Song song = MakeSong(40);
  const std::string path = dir.File("song.mp3");
  testing::WriteFile(path, song.bytes);
  BatchSettings settings;
  settings.remove_silence = row.remove_silence;
  NullProgress progress;
  // The callback answers whether an existing preview may be replaced; no preview is asked for
  // here, so its answer does not matter.
  const SaveSummary summary =
      WorkOnBatchFile(path, settings, progress, [](const std::string&) { return true; }).summary;
  EXPECT_EQ(summary.CutBegin, row.cut_begin);
  EXPECT_EQ(summary.CutEnd, row.cut_end);
  EXPECT_EQ(testing::ReadFile(path), row.expect_trimmed ? song.audible : song.bytes);
  // The five silent frames at 417 bytes each make 2085 bytes saved.
  EXPECT_EQ(summary.BytesSaved, row.expect_trimmed ? 5 * 417 : 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("song - preview.mp3")));
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchWorkTable,
                         ::testing::Values(WorkRow{"RemoveTheSilence", true, true, 3, 2},
                                           WorkRow{"CleanUpOnly", false, false, 0, 0}),
                         [](const ::testing::TestParamInfo<WorkRow>& info) {
                           return std::string(info.param.name);
                         });

// 5000 bytes of text hold no MPEG frames: the work throws trimException and the file on disk is
// left as it was.
TEST(BatchWork, AFileThatIsNoMpegFailsUntouched) {
  testing::TempDir dir;
  const std::string path = dir.File("notes.mp3");
  const Bytes text = testing::Text(std::string(5000, 'x'));
  testing::WriteFile(path, text);
  BatchSettings settings;
  settings.remove_silence = true;
  NullProgress progress;
  EXPECT_THROW(WorkOnBatchFile(path, settings, progress, [](const std::string&) { return true; }),
               trimException);
  EXPECT_EQ(testing::ReadFile(path), text);
}

// With a preview already present, the callback is asked exactly once, with the preview's path;
// answering false leaves the old three bytes in place.
TEST(BatchWork, AnExistingPreviewIsLeftWhenNotToBeReplaced) {
  testing::TempDir dir;
  const std::string path = dir.File("song.mp3");
  testing::WriteFile(path, MakeSong(40).bytes);
  testing::WriteFile(dir.File("song - preview.mp3"), {1, 2, 3});
  BatchSettings settings;
  settings.make_preview = true;
  settings.preview_length_ms = 500;
  std::vector<std::string> asked;
  NullProgress progress;
  WorkOnBatchFile(path, settings, progress, [&asked](const std::string& preview) {
    asked.push_back(preview);
    return false;
  });
  EXPECT_EQ(asked, std::vector<std::string>{dir.File("song - preview.mp3")});
  EXPECT_EQ(testing::ReadFile(dir.File("song - preview.mp3")), (Bytes{1, 2, 3}));
}

// Decoded-silence settings judge silence from the audio itself, so the cut counts are checked
// against a range rather than exact values.
TEST(BatchWork, SmartSettingsCutTheSilenceAListenerHears) {
  VESTRAK_REQUIRE_TOOLS("sox", "lame");
  testing::TempDir dir;
  // 2 s of silence, 3 s of a tone, 2 s of silence: the tone starts in frame
  // 77 and ends in frame 191 of 269 (see the window's "A&uto" test).
  const std::string edges = dir.File("edges.mp3");
  const std::string quiet = dir.File("quiet.mp3");
  ASSERT_EQ(testing::EncodeWithLame(edges, "synth 3 sine 440 vol -6 dB pad 2 2"), "");
  ASSERT_EQ(testing::EncodeWithLame(quiet, "trim 0 3"), "");
  const Bytes quiet_bytes = testing::ReadFile(quiet);
  BatchSettings settings;
  settings.remove_silence = true;
  settings.smart = DecodedSilenceSettings{};
  // Without the information frame rebuilt, the saved file holds the frames alone, which is why the
  // silent file shrinks although nothing is cut.
  settings.save.RebuildInfoFrame = false;
  NullProgress progress;
  const auto keep = [](const std::string&) { return true; };

  const BatchFileResult cut = WorkOnBatchFile(edges, settings, progress, keep);
  EXPECT_FALSE(cut.all_silent);
  // The tone starts in frame 77, so at most 77 frames may be cut at the start; the lower bound
  // leaves room for the detector's margin.
  EXPECT_GE(cut.summary.CutBegin, 72);
  EXPECT_LE(cut.summary.CutBegin, 77);
  // The tone ends in frame 191 of 269, leaving 269 - 192 = 77 frames after it, the most that can
  // be cut at the end.
  EXPECT_GE(cut.summary.CutEnd, 74);
  EXPECT_LE(cut.summary.CutEnd, 77);
  EXPECT_EQ(cut.summary.FramesAfter, 269 - cut.summary.CutBegin - cut.summary.CutEnd);

  // Silent throughout: nothing is cut, and the file's line says why.
  const BatchFileResult silent = WorkOnBatchFile(quiet, settings, progress, keep);
  EXPECT_TRUE(silent.all_silent);
  EXPECT_EQ(silent.summary.CutBegin, 0);
  EXPECT_EQ(silent.summary.CutEnd, 0);
  // Passing all_silent to Done appends the reason to both the file's result and its log line.
  BatchModel model({quiet});
  model.Started(0);
  model.Done(0, silent.summary, silent.all_silent);
  EXPECT_TRUE(model.Files()[0].result.ends_with("; the whole file is silent, so none is cut"));
  EXPECT_TRUE(model.Files()[0].log_line.ends_with("; the whole file is silent, so none is cut"));
  // Saved without its information frame: the frames alone, as they were.
  EXPECT_LT(testing::ReadFile(quiet).size(), quiet_bytes.size());
}

}  // namespace
}  // namespace vestrak::ui
