// The command line made for batches, as a user runs it: folders with -r,
// --output-dir made and mirrored, RIFF inputs renamed for what they are,
// several files at once in input order, the batch log, previews, brief
// reports, times with fractions, and selections that keep nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/frame_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using Result = testing::ProgramResult;

// Every frame that Song builds has this length, so the expected sizes below count whole frames:
// trimming 1 of 100 frames leaves 99 * 417 = 41283 bytes.
constexpr std::size_t kFrame = 417;  // 128 kbit/s at 44100 Hz, no padding

// Only the seed differs from the default frame shape. The same seed and count give the same bytes
// again, and the in-place check further down relies on that when it compares the untouched input
// with a fresh Song(6, 100).
Bytes Song(std::uint32_t seed, int frames = 100) {
  testing::FrameShape shape;
  shape.seed = seed;
  return testing::MakeFrames(shape, frames);
}

// Each test gets a fresh TempDir. The relative paths in the arguments name the same files that
// Write puts there and that Exists looks for.
class BatchCommand : public ::testing::Test {
 protected:
  Result Run(const std::string& arguments) {
    return testing::RunProgram(dir, VESTRAK_CLI_PATH, arguments);
  }
  // Makes the parent folders first, so that nested names such as music/live/c.mp2 can be written.
  void Write(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
    testing::WriteFile(dir.File(name), bytes);
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir.File(name)); }

  testing::TempDir dir;
};

// --begin 1 cuts one frame off each of the three audio files. An upper-case extension still counts
// as audio, while notes.txt is passed over and never copied.
TEST_F(BatchCommand, RecursiveFoldersAreMirroredInTheOutputFolder) {
  Write("music/b.mp3", Song(1));
  Write("music/a.MP3", Song(2));
  Write("music/notes.txt", testing::Text("not audio"));
  Write("music/live/c.mp2", Song(3));
  const Result r = Run("trim -r --begin 1 --output-dir out/new music");
  EXPECT_EQ(r.status, 0) << r.err;
  // Sorted by path, each into the same place below the output folder.
  EXPECT_EQ(r.out.find("music/a.MP3"), 0u) << r.out;
  EXPECT_LT(r.out.find("music/b.mp3"), r.out.find("music/live/c.mp2"));
  EXPECT_EQ(testing::ReadFile(dir.File("out/new/a.MP3")).size(), 99 * kFrame);
  EXPECT_EQ(testing::ReadFile(dir.File("out/new/b.mp3")).size(), 99 * kFrame);
  EXPECT_EQ(testing::ReadFile(dir.File("out/new/live/c.mp2")).size(), 99 * kFrame);
  EXPECT_FALSE(Exists("out/new/notes.txt"));

  // Without -r a folder is no input; with -r, one without audio files says so.
  Result r2 = Run("trim --output-dir flat music");
  EXPECT_EQ(r2.status, 1);
  EXPECT_EQ(r2.err, "music: Failed to open the file\nIs a directory.\n");
  std::filesystem::create_directories(dir.File("empty"));
  r2 = Run("trim -r --output-dir flat empty");
  EXPECT_EQ(r2.status, 1);
  EXPECT_EQ(r2.err,
            "empty: No audio files (.mp3, .mp2, .mpg, .mpeg) in the folder empty.\n");
}

TEST_F(BatchCommand, ARiffInputIsNamedForWhatItNowIs) {
  const Bytes stream = Song(4);
  // A RIFF header wraps the frames. With no cut asked for, the output must be exactly the frames,
  // so the header is gone and the name changes from .wav to .mp3.
  Write("in/wrapped.wav", testing::Join({testing::RiffHeader(70, stream.size()), stream}));
  const Result r = Run("trim --output-dir out in/wrapped.wav");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::ReadFile(dir.File("out/wrapped.mp3")), stream);
  EXPECT_FALSE(Exists("out/wrapped.wav"));
}

// A plain file named blocker stands where a parent folder would have to be made. The error names
// the folder and then gives the system's reason, and nothing reaches standard output because no
// file is processed.
TEST_F(BatchCommand, AnOutputFolderThatCannotBeMadeIsNamed) {
  Write("song.mp3", Song(5));
  Write("blocker", testing::Text("a file where the folder should go"));
  const Result r = Run("trim --output-dir blocker/out song.mp3");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("vestrak-cli: Can't create the folder blocker/out\n"), 0u) << r.err;
  EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
}

TEST_F(BatchCommand, SeveralAtOnceKeepTheInputOrderAndTheLog) {
  std::string names;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "s" + std::to_string(i) + ".mp3";
    // File i has 200 + 50 * (7 - i) frames, so s0 has 550 and s7 has 200. With three jobs the
    // short late files would finish first, yet the report must still follow the input order.
    Write(name, Song(10 + i, 200 + 50 * (7 - i)));  // the first ones take longest
    names += " " + name;
  }
  Write("broken.mp3", testing::Text("no audio here"));
  const Result r =
      Run("trim -j 3 --begin 2 --end 1 --log batch.log --output-dir out" + names + " broken.mp3");
  EXPECT_EQ(r.status, 1);
  std::size_t at = 0;
  // Each name is searched from where the previous one was found, so a line that appears out of
  // input order fails the assertion.
  for (int i = 0; i < 8; ++i) {
    const std::size_t found = r.out.find("s" + std::to_string(i) + ".mp3 -> ", at);
    ASSERT_NE(found, std::string::npos) << r.out;
    at = found;
  }
  EXPECT_EQ(r.err, "broken.mp3: Failed to find a valid MPEG header - this is not an MPEG file!\n");
  const std::string log = testing::ReadText(dir.File("batch.log"));
  // s0 has 550 frames; cutting 2 + 1 leaves 547 and saves 3 * 417 = 1251 bytes.
  EXPECT_EQ(log.substr(0, log.find('\n')),
            "s0.mp3: 550 frames, 547 kept; cut 2 at the start and 1 at the end; " +
                std::to_string(3 * kFrame) + " bytes saved");
  EXPECT_NE(log.find("broken.mp3: Failed to find a valid MPEG header"), std::string::npos);
  // There is one log line for each of the eight songs and one for broken.mp3, so the failed file
  // is logged as well as reported on standard error.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 9);
}

TEST_F(BatchCommand, TimesWithFractionsRoundUpAndPastTheEndMeansAll) {
  // 100 frames of 1152 samples at 44100 Hz last 115200 / 44100 = 2.61 s.
  Write("song.mp3", Song(6, 100));  // 2.61 s
  // 0.5 s is 19.14 frames: 20; 1:00.25 is past the end.
  Result r = Run("trim --begin-time 0.5 -o half.mp3 song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::ReadFile(dir.File("half.mp3")).size(), 80 * kFrame);
  r = Run("trim --begin-time 0:01.25 --end-time 1.0 -o both.mp3 song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;  // 47.9 -> 48 and 38.3 -> 39 frames
  EXPECT_EQ(testing::ReadFile(dir.File("both.mp3")).size(), 13 * kFrame);

  // A selection that keeps nothing writes nothing, in place or not.
  for (const char* args : {"--begin-time 99 -o none.mp3", "--end-time 1:00.25 -o none.mp3",
                           "--begin-time 2 --end-time 1 --in-place"}) {
    SCOPED_TRACE(args);
    r = Run(std::string("trim ") + args + " song.mp3");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "song.mp3: nothing would be kept.\n");
    EXPECT_FALSE(Exists("none.mp3"));
    EXPECT_EQ(testing::ReadFile(dir.File("song.mp3")), Song(6, 100));
  }
  r = Run("trim --begin-time 1.2345 -o x.mp3 song.mp3");
  // Status 2 is the usage error, as for an unknown command, and not the 1 of a file that failed.
  EXPECT_EQ(r.status, 2);  // at most three decimals
}

TEST_F(BatchCommand, PreviewsAreWholeFramesFromTheStartForTheLength) {
  // Song 7 with an ID3v1 tag of 128 bytes after its 200 frames, and a 20-frame file of 0.52 s that
  // is shorter than the 1 s start.
  Write("album/song.mp3", testing::Join({Song(7, 200), testing::Id3v1("Song")}));
  Write("album/short.mp3", Song(8, 20));
  Result r = Run("preview -r --start 1 --length 2 --output-dir previews album");
  EXPECT_EQ(r.status, 0) << r.err;
  // 2 s is 76.6 frames: 77, from frame 39 on; the tag stays.
  EXPECT_EQ(testing::ReadFile(dir.File("previews/song - preview.mp3")).size(), 77 * kFrame + 128);
  // Too short: all of it.
  EXPECT_EQ(testing::ReadFile(dir.File("previews/short - preview.mp3")), Song(8, 20));

  // An existing preview is replaced only when asked.
  r = Run("preview --length 1 --output-dir previews album/short.mp3");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
  r = Run("preview --length 1 --drop-tag -o one.mp3 album/song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  // 1 s is 38.28 frames, rounded up to 39. --drop-tag leaves the 128-byte tag off.
  EXPECT_EQ(testing::ReadFile(dir.File("one.mp3")).size(), 39 * kFrame);
}

TEST_F(BatchCommand, BriefInfoIsOneLinePerFile) {
  Write("a.mp3", Song(9, 100));
  // The 100 junk bytes between two runs of 50 frames count as one missing frame header, and the
  // frames on both sides are still counted: 100.
  Write("b.mp3", testing::Join({Song(9, 50), testing::Junk(100), Song(60, 50)}));
  const Result r = Run("info --brief a.mp3 b.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  // 2.61 s is shown as 0:02, so the brief length is cut to whole seconds and not rounded.
  EXPECT_EQ(
      r.out,
      "a.mp3: MPEG 1 layer III - 128kbps 44100Hz joint-stereo, 0:02, 100 frames, no damage found\n"
      "b.mp3: MPEG 1 layer III - 128kbps 44100Hz joint-stereo, 0:02, 100 frames, 1 missing "
      "frame header\n");
}

// An unknown command gives status 2, leaves standard output empty, and puts the usage right after
// the message.
TEST_F(BatchCommand, AnUnknownCommandSaysSoWithTheUsage) {
  const Result r = Run("frobnicate song.mp3");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("vestrak-cli: unknown command 'frobnicate'\nUsage: vestrak-cli"), 0u)
      << r.err;
}

}  // namespace
}  // namespace vestrak
