// vestrak-cli info as a user runs it: exit status, standard output and
// standard error checked together, against short golden texts.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/frame_builder.h"
#include "support/independent_tools.h"
#include "support/real_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::FrameShape;
using testing::Payload;

using Result = testing::ProgramResult;
using testing::ReadText;

// Reads an expected output from the golden folder. Because whole outputs are compared, any change
// to the layout must be made in these files as well.
std::string Golden(const std::string& name) {
  return ReadText(std::string(VESTRAK_CLI_GOLDEN_DIR) + "/" + name);
}

// ID3v2 tag, three silent frames, 40 frames of sound, two silent frames of
// 0xFF, an ID3v1 tag whose fields need trimming, a code-page conversion and
// a control character kept off the terminal.
Bytes Song() {
  FrameShape quiet;
  quiet.payload = Payload::kZeros;
  // Copies the silent shape and changes only the payload, so both silent kinds are alike except
  // for their bytes.
  FrameShape ones = quiet;
  ones.payload = Payload::kOnes;
  FrameShape sound;
  sound.main_data_begin = 120;  // the first audible frame borrows: one silent frame stays
  // After the ID3v2 tag and the three zero frames comes the one sound frame that borrows. The
  // other 39 follow without borrowing, which makes 40 frames of sound.
  Bytes out = testing::Join(
      {testing::Id3v2(200, 3), testing::MakeFrames(quiet, 3), testing::MakeFrame(sound)});
  sound.main_data_begin = 0;
  testing::Append(out, testing::MakeFrames(sound, 39));
  testing::Append(out, testing::MakeFrames(ones, 2));
  // The title has leading blanks, the artist has a byte above 127 that needs converting, and the
  // comment has an escape sequence that must not reach the terminal.
  testing::Append(
      out, testing::Id3v1("  Two tones", "Art\xE9ste", "Samples", "1999", "Line\x1b[2Jend", 17, 3));
  return out;
}

class InfoCommand : public ::testing::Test {
 protected:
  Result Run(const std::string& arguments) {
    return testing::RunProgram(dir, VESTRAK_CLI_PATH, arguments);
  }
  // Runs before every test of this fixture and of the parameterized fixtures derived from it, so
  // song.mp3 is always there.
  void SetUp() override { testing::WriteFile(dir.File("song.mp3"), Song()); }

  testing::TempDir dir;
};

TEST_F(InfoCommand, TextAsTheWindowShowsIt) {
  const Result r = Run("info song.mp3");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Golden("info-song.txt"));
}

TEST_F(InfoCommand, JsonKeysAndValues) {
  const Result r = Run("info --json song.mp3");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Golden("info-song.json"));
}

// Standard error lists each failed file in input order, while standard output holds only the
// report of the one that could be read. One failure is enough to make the status 1.
TEST_F(InfoCommand, FailedFileDoesNotStopTheOthers) {
  testing::WriteFile(dir.File("notes.txt"), testing::Text("Nothing but words.\n"));
  const std::string expected_err =
      "missing.mp3: Failed to open the file\nNo such file or directory.\n"
      "notes.txt: Failed to find a valid MPEG header - this is not an MPEG file!\n";

  const Result text = Run("info missing.mp3 song.mp3 notes.txt");
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, expected_err);
  EXPECT_EQ(text.out, Golden("info-song.txt"));

  const Result json = Run("info --json missing.mp3 song.mp3 notes.txt");
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, expected_err);
  const nlohmann::json all = nlohmann::json::parse(json.out);
  ASSERT_EQ(all.size(), 3u);
  // The JSON array keeps all three files in input order. A failed entry holds only file and error,
  // and its error keeps the line break but drops the final full stop of the text form.
  EXPECT_EQ(all[0],
            (nlohmann::json{{"file", "missing.mp3"},
                            {"error", "Failed to open the file\nNo such file or directory"}}));
  // A file's JSON entry is the same whether it is reported alone or among others.
  EXPECT_EQ(all[1], nlohmann::json::parse(Golden("info-song.json"))[0]);
  EXPECT_EQ(all[2]["error"], "Failed to find a valid MPEG header - this is not an MPEG file!");
}

// Twenty frames of 417 bytes, an APEv2 tag, a Lyrics3 v2 tag and an ID3v2
// tag with its footer at the end; no tag in front, no ID3v1 tag.
TEST_F(InfoCommand, TagsAtTheEndAndAnId3v2TagAlone) {
  const Bytes ape = testing::ApeTag({{"Title", "Song"}});
  const Bytes lyrics = testing::Lyrics3v2("la la");
  // The tag is reported as 60 bytes, 20 more than asked for here: the 10-byte ID3v2 header and the
  // 10-byte footer.
  const Bytes id3 = testing::Id3v2(40, 4, true);
  testing::WriteFile(dir.File("tagged.mp3"),
                     testing::Join({testing::MakeFrames(FrameShape{}, 20), ape, lyrics, id3}));
  // The tags begin right after the frames, at 20 * 417 = 8340, and each tag's offset is the
  // previous one plus its size.
  const std::size_t at = 20 * 417;

  const Result text = Run("info tagged.mp3");
  EXPECT_EQ(text.status, 0);
  const std::string expected_head =
      "File:   tagged.mp3\n"
      "Type:   MPEG 1 layer III - 128kbps 44100Hz joint-stereo\n"
      "Length: 0:00\n"
      "ID3:    yes\n"
      "CRC:    no\n"
      "Tags at the end\n"
      "  APEv2     " +
      std::to_string(ape.size()) + " bytes at " + std::to_string(at) +
      "\n"
      "  Lyrics3v2 " +
      std::to_string(lyrics.size()) + " bytes at " + std::to_string(at + ape.size()) +
      "\n"
      "  ID3v2     60 bytes at " +
      std::to_string(at + ape.size() + lyrics.size()) +
      "\n"
      "Frames\n"
      "  Total number of frames:          20\n"
      "  Number of missing frame headers: 0\n"
      "  First frame(s) invalid:          no\n"
      "  First frame missing:             no\n"
      "  Last frame incomplete:           no\n";
  // Only the head is compared exactly. The ID3 section after it is searched for separately.
  EXPECT_EQ(text.out.substr(0, expected_head.size()), expected_head);
  // The ID3 page's fields come from the ID3v2 tag when there is no ID3v1 tag.
  EXPECT_NE(text.out.find("ID3\n  Title:   Title\n  Artist:  \n"), std::string::npos) << text.out;

  const Result json = Run("info --json tagged.mp3");
  EXPECT_EQ(json.status, 0);
  const nlohmann::json file = nlohmann::json::parse(json.out)[0];
  EXPECT_EQ(
      file["end_tags"],
      nlohmann::json::parse(
          "[{\"type\": \"APEv2\", \"offset\": " + std::to_string(at) +
          ", \"size\": " + std::to_string(ape.size()) +
          "}, {\"type\": \"Lyrics3v2\", \"offset\": " + std::to_string(at + ape.size()) +
          ", \"size\": " + std::to_string(lyrics.size()) + "}, {\"type\": \"ID3v2\", \"offset\": " +
          std::to_string(at + ape.size() + lyrics.size()) + ", \"size\": 60}]"));
  EXPECT_EQ(file["id3v2"]["version"], "2.4");
  EXPECT_EQ(file["id3v2"]["size"], 60);
  EXPECT_EQ(file["id3v2"]["title"], "Title");
  EXPECT_EQ(file["id3v2"]["pictures"], 0);
  // With no ID3v1 tag the tag entry is null, and the ID3v2 tag is reported under id3v2.
  EXPECT_EQ(file["tag"], nullptr);
  EXPECT_EQ(file["last_frame_incomplete"], false);
  EXPECT_EQ(file["missing_headers"], 0);
}

// Even when every file fails, standard output is still a JSON array, with one error entry for each
// file.
TEST_F(InfoCommand, EveryFileFailing) {
  const Result r = Run("info --json missing.mp3");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out).size(), 1u);
}

struct UsageRow {
  const char* name;
  const char* arguments;
};
// gtest finds this PrintTo by argument lookup, so a failing row is shown by its name instead of as
// raw bytes.
void PrintTo(const UsageRow& row, std::ostream* os) {
  *os << row.name;
}

// Derives from InfoCommand so song.mp3 exists. Each row then fails because of its arguments and
// not because of a missing file.
class InfoUsage : public InfoCommand, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(InfoUsage, ExitTwoAndNothingOnStandardOutput) {
  const Result r = Run(GetParam().arguments);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Rows, InfoUsage,
                         ::testing::Values(UsageRow{"NoCommand", ""}, UsageRow{"NoFile", "info"},
                                           UsageRow{"NoFileJson", "info --json"},
                                           UsageRow{"UnknownOption", "info --bogus song.mp3"},
                                           UsageRow{"UnknownCommand", "show song.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asking for help is no usage error: status 0, and the text goes to standard output.
TEST_F(InfoCommand, HelpIsNoError) {
  const Result r = Run("info --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--json"), std::string::npos);
}

// ---- the information frame ----------------------------------------------------

struct InfoFrameRow {
  const char* file;
  const char* json;  // the info_frame value: as mp3guessenc -v reads these files
  const char* line;  // the text output's line, empty for none
};
// Shows a failing row by its file name.
void PrintTo(const InfoFrameRow& row, std::ostream* os) {
  *os << row.file;
}

class InfoFrameOfFile : public InfoCommand, public ::testing::WithParamInterface<InfoFrameRow> {};

TEST_P(InfoFrameOfFile, JsonAndText) {
  const InfoFrameRow& row = GetParam();
  const std::string path = std::string(VESTRAK_TEST_DATA_DIR) + "/" + row.file;
  const Result json = Run("info --json '" + path + "'");
  ASSERT_EQ(json.status, 0) << json.err;
  // Both sides are parsed, so the line breaks and key order in the raw strings below do not
  // matter.
  EXPECT_EQ(nlohmann::json::parse(json.out)[0]["info_frame"], nlohmann::json::parse(row.json));
  const Result text = Run("info '" + path + "'");
  ASSERT_EQ(text.status, 0) << text.err;
  // An empty line in the row means the text output must have no "Info frame:" line at all.
  if (*row.line) {
    EXPECT_NE(text.out.find(std::string("\n") + row.line + "\n"), std::string::npos) << text.out;
  } else {
    EXPECT_EQ(text.out.find("Info frame:"), std::string::npos) << text.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, InfoFrameOfFile,
    ::testing::Values(
        InfoFrameRow{"lame-vbr.mp3",
                     R"({"type":"Xing","frames":124,"bytes":16590,"encoder":"LAME3.100",
                         "delay":576,"padding":1152,"stale":false})",
                     "Info frame: Xing, LAME3.100, delay 576, padding 1152"},
        InfoFrameRow{"lame-crc.mp3",
                     R"({"type":"Info","frames":135,"bytes":26112,"encoder":"LAME3.100",
                         "delay":576,"padding":1344,"stale":false})",
                     "Info frame: Info, LAME3.100, delay 576, padding 1344"},
        InfoFrameRow{"lame-mpeg2.mp3", "null", ""}, InfoFrameRow{"twolame-l2.mp2", "null", ""}),
    [](const auto& info) { return testing::TestNameOfFile(info.param.file); });

TEST_F(InfoCommand, StaleInfoFrameIsShownWithBothCounts) {
  // A Xing frame that says 200 frames and no more, before 20 frames.
  FrameShape shape;
  shape.payload = Payload::kZeros;
  Bytes xing = testing::MakeFrame(shape);
  // In a Xing frame, flags 0 0 0 1 say that only the frame count is present, and the count, 200,
  // is big-endian. It sits 36 bytes into the frame, after the 4-byte header and the 32 bytes of
  // MPEG 1 stereo side information.
  const std::uint8_t tag[] = {'X', 'i', 'n', 'g', 0, 0, 0, 1, 0, 0, 0, 200};
  std::copy(std::begin(tag), std::end(tag), xing.begin() + 36);
  testing::WriteFile(dir.File("stale.mp3"),
                     testing::Join({xing, testing::MakeFrames(FrameShape{}, 20)}));
  const Result text = Run("info stale.mp3");
  EXPECT_NE(text.out.find("\nInfo frame: Xing\n  stale: says 200 frames, 20 found\n"),
            std::string::npos)
      << text.out;
  const Result json = Run("info --json stale.mp3");
  // The JSON gives the count that the frame states, 200, marks it stale, and leaves the fields
  // that are absent from the frame null.
  EXPECT_EQ(nlohmann::json::parse(json.out)[0]["info_frame"],
            nlohmann::json::parse(R"({"type":"Xing","frames":200,"bytes":null,"encoder":null,
                                      "delay":null,"padding":null,"stale":true})"));
}

// ---- real encoder files against ffprobe ---------------------------------------

class RealFileInfo : public InfoCommand, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealFileInfo, FramesAndDurationAgreeWithFfprobe) {
  VESTRAK_REQUIRE_TOOLS("ffprobe");
  // The parameters are paths from two folders above the test data folder, so both tests/data and
  // samples can be named.
  const std::string path = std::string(VESTRAK_TEST_DATA_DIR) + "/../../" + GetParam();
  const Result r = Run("info --json '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json info = nlohmann::json::parse(r.out)[0];
  const testing::StreamFacts probe = testing::FfprobeStream(path);
  // The frame count must match ffprobe's packet count exactly, with no tolerance.
  EXPECT_EQ(info["frames"].get<long long>(), probe.packets);
  // Without an information frame ffprobe estimates the duration from the
  // bitrate, so it may differ by part of a frame.
  const double frame_seconds = (info["layer"] == "I"                               ? 384.0
                                : info["layer"] == "III" && info["version"] != "1" ? 576.0
                                                                                   : 1152.0) /
                               info["sample_rate"].get<double>();
  // A negative value from FfprobeStream stands for no duration, and the comparison below would be
  // meaningless without one.
  ASSERT_GE(probe.duration_seconds, 0) << "ffprobe gave no duration";
  EXPECT_NEAR(info["duration_seconds"].get<double>(), probe.duration_seconds, frame_seconds);
  // These encoder files must show no damage of any kind.
  EXPECT_EQ(info["missing_headers"], 0);
  EXPECT_EQ(info["bad_crcs"], 0);
  EXPECT_EQ(info["first_frame_missing"], false);
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileInfo,
                         ::testing::Values("tests/data/lame-cbr128.mp3", "tests/data/lame-vbr.mp3",
                                           "tests/data/lame-crc.mp3", "tests/data/lame-mpeg2.mp3",
                                           "tests/data/lame-mpeg25.mp3",
                                           "tests/data/twolame-l2.mp2",
                                           "tests/data/twolame-l2-crc.mp2", "samples/sample.mp3"),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c) {
                             // gtest names allow only letters, digits and underscores, so
                             // "tests/data/lame-cbr128.mp3" becomes "testsdatalamecbr128mp3". The
                             // cast avoids passing a negative char to isalnum, which is undefined.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace vestrak
