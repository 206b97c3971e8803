// vestrak-cli trim as a user runs it: exit status, standard output, standard
// error and the files left behind, checked together.

#include "cli/trim_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/frame_builder.h"
#include "support/real_files.h"
#include "support/run_program.h"
#include "support/taggers.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;

using Result = testing::ProgramResult;

// Every test gets a fresh directory holding song.mp3: 100 bytes of junk, 60 frames, 30 bytes of
// junk and an ID3v1 tag. Outputs are checked byte for byte against Kept, so any junk carried over
// or any frame in the wrong place fails.
class TrimCommand : public ::testing::Test {
 protected:
  // Runs in the test's directory, so the relative paths in the arguments resolve there.
  Result Run(const std::string& arguments) {
    return testing::RunProgram(dir, VESTRAK_CLI_PATH, "trim " + arguments);
  }

  // Junk, 60 distinct frames, junk, a tag.
  void SetUp() override {
    for (std::uint32_t i = 0; i < 60; ++i) {
      testing::FrameShape shape;
      // Seeds 1 to 60 make every frame's bytes different, so an output shifted by even one frame
      // no longer matches Kept.
      shape.seed = i + 1;
      frames.push_back(testing::MakeFrame(shape));
    }
    Bytes source = testing::Junk(100);
    for (const Bytes& f : frames) testing::Append(source, f);
    testing::Append(source, testing::Junk(30));
    testing::Append(source, tag);
    testing::WriteFile(dir.File("song.mp3"), source);
    // Kept so that tests can show that refused or failing runs leave the source byte for byte as
    // it was.
    source_bytes = source;
  }

  // The expected output: frames begin to 59 minus end, then the tag, never the junk. For example,
  // Kept(2, 3) is frames 2 through 56 (55 frames) plus the tag. Callers keep begin + end within
  // the 60 frames.
  Bytes Kept(std::size_t begin, std::size_t end, bool with_tag = true) const {
    Bytes out;
    for (std::size_t i = begin; i < frames.size() - end; ++i) testing::Append(out, frames[i]);
    if (with_tag) testing::Append(out, tag);
    return out;
  }

  testing::TempDir dir;
  std::vector<Bytes> frames;
  Bytes tag = testing::Id3v1("Song");
  Bytes source_bytes;
};

TEST_F(TrimCommand, UsageErrorsWriteNothing) {
  const char* const rows[] = {
      "--begin 1 --begin-time 3 -o out.mp3 song.mp3",
      "--end 1 --end-time 3 -o out.mp3 song.mp3",
      "--auto --end 2 -o out.mp3 song.mp3",
      "song.mp3",
      "-o out.mp3 --in-place song.mp3",
      "-o out.mp3 song.mp3 song.mp3",
      "--begin-time 1:75 -o out.mp3 song.mp3",
      "--begin-time 10:00:00 -o out.mp3 song.mp3",
      "--begin -3 -o out.mp3 song.mp3",
      "--begin x -o out.mp3 song.mp3",
      "--no-such-option -o out.mp3 song.mp3",
  };
  // Each row is a usage error (clashing options, no destination, two destinations, a duplicate
  // input, an invalid time or count, an unknown option). All must end with status 2, nothing on
  // standard output, a message on standard error and no out.mp3.
  for (const char* arguments : rows) {
    const Result r = Run(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_EQ(r.out, "") << arguments;
    EXPECT_NE(r.err, "") << arguments;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3"))) << arguments;
  }
  EXPECT_EQ(testing::ReadFile(dir.File("song.mp3")), source_bytes);
}

TEST_F(TrimCommand, WritesTheSelection) {
  // The reported times fit about 26 ms per frame: 2 frames round to 0.05 s and 3 to 0.08 s. The
  // bytes saved are the 130 bytes of junk plus the 5 cut frames.
  Result r = Run("--begin 2 --end 3 -o out.mp3 song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::ReadFile(dir.File("out.mp3")), Kept(2, 3));
  EXPECT_EQ(r.out,
            "song.mp3 -> out.mp3: cut 2 frames (0.05s) at the start and 3 frames (0.08s) at the "
            "end; new length 0:01; " +
                std::to_string(source_bytes.size() - Kept(2, 3).size()) + " bytes saved\n");

  // One second rounds up to 39 frames; the tag can go.
  r = Run("--begin-time 0:01 --drop-tag -o cut.mp3 song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  // 38 frames fall just short of a second, so the cut takes 39. With --drop-tag the output ends
  // with the last frame.
  EXPECT_EQ(testing::ReadFile(dir.File("cut.mp3")), Kept(39, 0, false));

  // More than the stream holds: the end gives way, nothing would be kept, so
  // nothing is written.
  r = Run("--begin 50 --end 50 -o all.mp3 song.mp3");
  // 50 + 50 exceeds the 60 frames. The failure is status 1, not the usage status 2, and no file is
  // created.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "song.mp3: nothing would be kept.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("all.mp3")));
}

TEST_F(TrimCommand, NeverOverwritesBySurprise) {
  testing::WriteFile(dir.File("out.mp3"), testing::Junk(10));
  Result r = Run("-o out.mp3 song.mp3");
  // Without --overwrite an existing destination is refused with status 1 and keeps its 10 bytes.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "song.mp3: Not written: out.mp3 exists already (--overwrite replaces it)\n");
  EXPECT_EQ(testing::ReadFile(dir.File("out.mp3")), testing::Junk(10));
  r = Run("--overwrite -o out.mp3 song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::ReadFile(dir.File("out.mp3")), Kept(0, 0));

  // The source itself, by any path.
  for (const char* arguments :
       {"--overwrite -o ./song.mp3 song.mp3", "--overwrite --output-dir . song.mp3"}) {
    // Both spellings resolve to the source itself, and --overwrite does not allow writing over it.
    r = Run(arguments);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_EQ(r.err, "song.mp3: Can't save to source file.\n") << arguments;
  }
  EXPECT_EQ(testing::ReadFile(dir.File("song.mp3")), source_bytes);
}

TEST_F(TrimCommand, SeveralFilesGoOnAfterAFailure) {
  std::filesystem::create_directories(dir.File("a"));
  std::filesystem::create_directories(dir.File("b"));
  std::filesystem::create_directories(dir.File("out"));
  std::filesystem::copy_file(dir.File("song.mp3"), dir.File("a/song.mp3"));
  std::filesystem::copy_file(dir.File("song.mp3"), dir.File("b/song.mp3"));
  // The missing file comes first, to show that later inputs are still handled after it fails. All
  // three song.mp3 inputs map to out/song.mp3, and only the first one to get there is written.
  const Result r = Run("--end 1 --output-dir out missing.mp3 a/song.mp3 b/song.mp3 song.mp3");
  // Status 1 because at least one input failed, even though a/song.mp3 was written.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.mp3: Failed to open the file\nNo such file or directory.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(
      r.err.find("b/song.mp3: Not written: out/song.mp3 is the output of a/song.mp3 already.\n"),
      std::string::npos)
      << r.err;
  EXPECT_NE(
      r.err.find("song.mp3: Not written: out/song.mp3 is the output of a/song.mp3 already.\n"),
      std::string::npos);
  // a/song.mp3's output with its last frame cut. The later inputs did not replace it.
  EXPECT_EQ(testing::ReadFile(dir.File("out/song.mp3")), Kept(0, 1));
  EXPECT_NE(r.out.find("a/song.mp3 -> out/song.mp3"), std::string::npos);
}

TEST_F(TrimCommand, InPlaceKeepsTheDateUnlessAsked) {
  const std::string path = dir.File("song.mp3");
  // UTIME_OMIT leaves the access time alone. The nanosecond value 42 makes the check cover
  // sub-second precision as well as seconds.
  const timespec old_times[2] = {{0, UTIME_OMIT}, {1100000000, 42}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  Result r = Run("--begin 1 --in-place song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::ReadFile(path), Kept(1, 0));
  struct stat status {};
  ::stat(path.c_str(), &status);
  EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(status.st_mtim.tv_nsec, 42);

  // After the first in-place run the file has no junk left, and no cut is asked for, so the run
  // reports that it has nothing to do.
  r = Run("--in-place song.mp3");  // nothing left to clean
  EXPECT_EQ(r.out, "song.mp3: nothing to cut or clean, left as it is\n");

  r = Run("--begin 1 --no-preserve-date --in-place song.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  ::stat(path.c_str(), &status);
  // With --no-preserve-date the write stamps the current time, which lies after the old 1100000000
  // seconds.
  EXPECT_GT(status.st_mtim.tv_sec, 1100000000);
}

TEST_F(TrimCommand, AutoCutsTheSilentEnds) {
  testing::FrameShape silent;
  silent.payload = testing::Payload::kZeros;
  // 20 frames that decode to zeros, the 60 fixture frames, then 15 more silent frames, with no
  // junk and no tag. --auto must remove exactly the 35 silent frames, which gives Kept(0, 0,
  // false).
  Bytes source = testing::MakeFrames(silent, 20);
  for (const Bytes& f : frames) testing::Append(source, f);
  testing::Append(source, testing::MakeFrames(silent, 15));
  testing::WriteFile(dir.File("quiet.mp3"), source);
  const Result r = Run("--auto -o out.mp3 quiet.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::ReadFile(dir.File("out.mp3")), Kept(0, 0, false));
}

// Milliseconds.
TEST(TimeText, Forms) {
  // Accepted forms are seconds, m:ss and h:mm:ss, with up to three decimal places, and results are
  // in milliseconds. For example, "1:02:03" is 3600 + 120 + 3 = 3723 s, or 3723000. 9:59:59.999 is
  // the largest value accepted.
  const std::pair<const char*, long> good[] = {
      {"0", 0},
      {"90", 90000},
      {"1:30", 90000},
      {"1:02:03", 3723000},
      {"9:59:59", 35999000},
      {"2.5", 2500},
      {"1:02.25", 62250},
      {"0.001", 1},
      {"9:59:59.999", 35999999},
      {"03.10", 3100},
  };
  for (const auto& [text, milliseconds] : good)
    EXPECT_EQ(cli::ParseTimeText(text), milliseconds) << text;
  // Rejected: empty or missing fields, seconds or minutes of 60, more than three fields, ten
  // hours, a trailing or leading dot, four decimals, two dots, signs, spaces and exponents.
  for (const char* bad : {"", ":", "1:", ":5", "1:60", "1:2:3:4", "10:00:00", "1.", ".5", "1.2345",
                          "1.5.2", "1:2.x", "-1", " 1", "1e3"}) {
    EXPECT_EQ(cli::ParseTimeText(bad), std::nullopt) << bad;
  }
}

// ---- streams that change format, junk in front ---------------------------------

// Lines ffmpeg reports decoding `path`.
std::size_t DecodeErrors(const std::string& path) {
  // ffmpeg -v error writes only errors, to standard error; 2>&1 captures them, and each newline
  // counts as one reported error.
  const std::string out = testing::RunAndRead("ffmpeg -v error -i '" + path + "' -f null - 2>&1");
  return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
}

struct JoinedRow {
  const char* name;
  const char* first;   // the stream kept
  const char* second;  // a stream of another format after it, or none
  std::size_t junk;    // bytes of junk in front
};
void PrintTo(const JoinedRow& row, std::ostream* os) {
  *os << row.name;
}

class JoinedFiles : public ::testing::TestWithParam<JoinedRow> {};

// Real encoder files joined, or with junk in front: the output holds the
// first stream's frames and nothing else, and the warning names every byte
// left out.
TEST_P(JoinedFiles, NoGarbageWrittenAndTheRestNamed) {
  const JoinedRow& row = GetParam();
  VESTRAK_REQUIRE(testing::HaveTool("ffmpeg"), "ffmpeg");
  VESTRAK_REQUIRE(testing::HaveTool("mp3check"), "mp3check");
  testing::TempDir dir;
  const Bytes first = testing::ReadFile(testing::DataFile(row.first));
  const Bytes second = row.second ? testing::ReadFile(testing::DataFile(row.second)) : Bytes{};
  testing::WriteFile(dir.File("first.mp3"), first);
  // first.mp3 holds the kept stream alone, as the baseline for decode errors. in.mp3 puts the junk
  // in front and the other stream after it.
  testing::WriteFile(dir.File("in.mp3"), testing::Join({testing::Junk(row.junk), first, second}));

  const Result r = testing::RunProgram(dir, VESTRAK_CLI_PATH, "trim -o out.mp3 in.mp3");
  EXPECT_EQ(r.status, 0) << r.err;
  // The warned count equals the junk plus the whole second stream, so exactly those bytes, and no
  // more, were left out.
  EXPECT_EQ(r.err, "in.mp3: warning: left out " + std::to_string(row.junk + second.size()) +
                       " bytes that were not part of the MPEG stream (junk, gaps or another "
                       "stream)\n");
  EXPECT_LE(DecodeErrors(dir.File("out.mp3")), DecodeErrors(dir.File("first.mp3")));
  // mp3check finds neither junk nor a change of the stream's constant
  // parameters (a variable bitrate may switch).
  const std::string check = testing::RunAndRead("mp3check -e '" + dir.File("out.mp3") + "'");
  EXPECT_EQ(check.find("junk"), std::string::npos) << check;
  EXPECT_EQ(check.find("constant parameter"), std::string::npos) << check;
  // Confirms that mp3check does flag the source, so the clean verdict on out.mp3 actually shows
  // something was removed.
  const std::string source_check = testing::RunAndRead("mp3check -e '" + dir.File("in.mp3") + "'");
  EXPECT_TRUE(source_check.find("junk") != std::string::npos ||
              source_check.find("constant parameter") != std::string::npos)
      << "mp3check sees what is wrong with the source: " << source_check;
  // The frames alone are the first stream's, less its information frame.
  ASSERT_EQ(testing::RunProgram(dir, VESTRAK_CLI_PATH, "trim --no-info-frame -o frames.mp3 in.mp3")
                .status,
            0);
  const Bytes out = testing::ReadFile(dir.File("frames.mp3"));
  ASSERT_LE(out.size(), first.size());
  // Reverse comparison: the frames-only output must equal the trailing bytes of the first stream's
  // file. Only leading bytes, such as its information frame, may be missing.
  EXPECT_TRUE(std::equal(out.rbegin(), out.rend(), first.rbegin()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JoinedFiles,
    ::testing::Values(JoinedRow{"From44100To48000Hz", "lame-cbr128.mp3", "lame-crc.mp3", 0},
                      JoinedRow{"FromMpeg1ToMpeg2", "lame-cbr128.mp3", "lame-mpeg2.mp3", 0},
                      JoinedRow{"FromMpeg2ToMpeg1", "lame-mpeg2.mp3", "lame-cbr128.mp3", 0},
                      JoinedRow{"JunkInFront", "lame-cbr128.mp3", nullptr, 200 * 1024},
                      JoinedRow{"JunkInFrontOfJoined", "lame-vbr.mp3", "lame-mpeg25.mp3", 5000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimWarning, NoneForAFrameOrLessLeftOut) {
  testing::TempDir dir;
  // 417 bytes of junk in front draw no warning. The test's name puts this within the limit of one
  // frame or less.
  testing::WriteFile(
      dir.File("in.mp3"),
      testing::Join({testing::Junk(417), testing::MakeFrames(testing::FrameShape{}, 20)}));
  const Result r = testing::RunProgram(dir, VESTRAK_CLI_PATH, "trim -o out.mp3 in.mp3");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  testing::WriteFile(
      dir.File("in.mp3"),
      testing::Join({testing::Junk(419), testing::MakeFrames(testing::FrameShape{}, 20)}));
  // --overwrite is needed because the first run already created out.mp3.
  const Result more =
      testing::RunProgram(dir, VESTRAK_CLI_PATH, "trim --overwrite -o out.mp3 in.mp3");
  // 419 bytes lie past the limit, so the warning appears and names the exact count.
  EXPECT_EQ(more.err,
            "in.mp3: warning: left out 419 bytes that were not part of the MPEG stream "
            "(junk, gaps or another stream)\n");
}

}  // namespace
}  // namespace vestrak
