// Saves of real encoder files with the information frame rebuilt, judged by
// the tools players are built on: ffprobe counts the frames and reads the
// length and start, mpg123 and ffmpeg decode the exact number of samples the
// delay and padding leave, mp3guessenc checks the tag CRC and the music CRC.
// The source's delay and padding come from mp3guessenc, its frames from
// ffprobe; the expected values after a cut follow the recipe:
//   delay   = max(E - a * spf, 0)
//   padding = P when t = 0, else max(P - t * spf, 529)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/document/document.h"
#include "support/real_files.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

std::string RunTool(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// The tools are the judges: on a CI machine their absence is a failure.
bool ToolsMissing() {
  const bool missing =
      std::system("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1 && "
                  "mpg123 --version >/dev/null 2>&1 && "
                  "command -v mp3guessenc >/dev/null 2>&1") != 0;
  if (missing && std::getenv("CI") != nullptr) {
    ADD_FAILURE() << "ffprobe, ffmpeg, mpg123 or mp3guessenc is not installed";
  }
  return missing;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A number after `label` in a tool's output; -1 when it is not there.
double NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::atof(text.c_str() + at + label.size());
}

struct Probe {
  long long packets = -1;
  double duration = -1, start = -1;
  int rate = 0, channels = 0;
};

Probe FfprobeOf(const std::string& path) {
  const std::string text =
      RunTool("ffprobe -v error -count_packets -select_streams a:0 -show_entries "
          "stream=nb_read_packets,duration,start_time,sample_rate,channels -of default=nw=1 " +
          Quoted(path));
  return {static_cast<long long>(NumberAfter(text, "nb_read_packets=")),
          NumberAfter(text, "duration="), NumberAfter(text, "start_time="),
          static_cast<int>(NumberAfter(text, "sample_rate=")),
          static_cast<int>(NumberAfter(text, "channels="))};
}

struct Gapless {
  long long delay = -1, padding = -1;
};

Gapless Mp3guessencOf(const std::string& path) {
  const std::string text = RunTool("mp3guessenc -v " + Quoted(path));
  return {static_cast<long long>(NumberAfter(text, "Encoder delay (start) :")),
          static_cast<long long>(NumberAfter(text, "Encoder padding (end) :"))};
}

std::vector<std::int16_t> Decode(const std::string& command) {
  const std::string bytes = RunTool(command);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::vector<std::int16_t> Mpg123(const std::string& path) {
  return Decode("mpg123 -q -s " + Quoted(path));
}

std::vector<std::int16_t> FfmpegPcm(const std::string& path) {
  return Decode("ffmpeg -v error -i " + Quoted(path) + " -f s16le -");
}

// Where `decoded[j]` differs by more than 1 from `reference[j + shift]`, for
// j from `from` on as far as both go; empty when nowhere.
std::string Differing(const std::vector<std::int16_t>& decoded,
                      const std::vector<std::int16_t>& reference, long long from,
                      long long shift) {
  long long count = 0, first = -1, last = -1;
  for (long long j = std::max(from, 0LL); j < static_cast<long long>(decoded.size()); ++j) {
    const long long i = j + shift;
    if (i < 0 || i >= static_cast<long long>(reference.size())) break;
    if (std::abs(decoded[static_cast<std::size_t>(j)] - reference[static_cast<std::size_t>(i)]) >
        1) {
      if (count++ == 0) first = j;
      last = j;
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " samples differ between " + std::to_string(first) + " and " +
         std::to_string(last);
}

struct Row {
  const char* file;
  unsigned spf;  // samples per frame: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
};

const Row kFiles[] = {
    {"lame-vbr.mp3", 1152},          {"lame-cbr128.mp3", 1152},
    {"lame-abr.mp3", 1152},          {"lame-vbr-mono.mp3", 1152},
    {"lame-mpeg2-vbr-mono.mp3", 576}, {"lame-mpeg25-vbr.mp3", 576},
    {"lame-crc.mp3", 1152},          {"lame-vbr-crc.mp3", 1152},
    {"lame-long-padding.mp3", 1152}, {"lame-tagged.mp3", 1152},
    {"lame-nogap.mp3", 1152},        {"ffmpeg-vbr.mp3", 1152},
    {"ffmpeg-cbr.mp3", 1152},
};

struct Cut {
  const char* name;
  std::int64_t head, tail;
};
const Cut kCuts[] = {{"None", 0, 0},     {"Head", 3, 0},     {"Tail", 0, 3},
                     {"OneAtTheTail", 0, 1}, {"Both", 5, 5}};

using Case = std::tuple<Row, Cut>;

class RebuiltInfoFrame : public ::testing::TestWithParam<Case> {};

TEST_P(RebuiltInfoFrame, PlayersGetTheLengthTheStartAndEverySample) {
  if (ToolsMissing()) GTEST_SKIP() << "the judging tools are not installed";
  const auto& [row, cut] = GetParam();
  testing::TempDir dir;
  const std::string source = dir.File(row.file);
  std::filesystem::copy_file(testing::DataFile(row.file), source);
  const Probe before = FfprobeOf(source);
  const Gapless encoded = Mp3guessencOf(source);
  ASSERT_GT(before.packets, 20);
  ASSERT_GE(encoded.delay, 0);

  NullProgress progress;
  const Document document = Document::Open(source, FrameLimit::kWindow, progress);
  const SavePlan plan = document.Plan({cut.head, cut.tail}, SaveOptions{});
  const std::string out = dir.File("out.mp3");
  ASSERT_EQ(document.SaveAs(plan, out, progress), SaveOutcome::kWritten);

  const long long kept = before.packets - cut.head - cut.tail;
  const long long spf = row.spf;
  const long long delay = std::max(encoded.delay - cut.head * spf, 0LL);
  const long long padding =
      cut.tail == 0 ? encoded.padding : std::max(encoded.padding - cut.tail * spf, 529LL);
  const Probe after = FfprobeOf(out);
  EXPECT_EQ(after.packets, kept);
  EXPECT_NEAR(after.duration, static_cast<double>(kept * spf) / before.rate, 1e-6);
  EXPECT_NEAR(after.start, static_cast<double>(delay + 529) / before.rate, 1e-6);

  // Players stop at K * spf - padding + 529 but never after the last
  // sample decoded: a padding below 529 (a gapless album track) counts as 529.
  const std::size_t samples =
      static_cast<std::size_t>(kept * spf - delay - std::max(padding, 529LL));
  const std::vector<std::int16_t> played = Mpg123(out);
  EXPECT_EQ(played.size(), samples * before.channels);
  EXPECT_EQ(FfmpegPcm(out).size(), samples * before.channels);

  const std::string checked = RunTool("mp3guessenc -v -r " + Quoted(out));
  EXPECT_NE(checked.find("Tag verification      : passed"), std::string::npos) << checked;
  EXPECT_NE(checked.find("Music CRC verification passed"), std::string::npos) << checked;

  // The samples are the source's, shifted by what the cut and the new delay
  // take off; after a head cut the first frames lack the bit reservoir that
  // lived in the dropped ones, so the comparison starts at the eighth. At
  // MPEG-2's small frames the decoders (mpg123 and ffmpeg alike) decode one
  // granule at a tone's onset differently after such a cut even without any
  // information frame; there the check is against the frames saved alone.
  const long long channels = before.channels;
  if (cut.head == 0 || spf == 1152) {
    const long long shift = (cut.head * spf + delay - encoded.delay) * channels;
    const long long from = cut.head > 0 ? (8 * spf - delay - 529) * channels : 0;
    EXPECT_EQ(Differing(played, Mpg123(source), from, shift), "");
  }
  SaveOptions frames_alone;
  frames_alone.RebuildInfoFrame = false;
  const std::string bare = dir.File("bare.mp3");
  document.SaveAs(document.Plan({cut.head, cut.tail}, frames_alone), bare, progress);
  const std::vector<std::int16_t> raw = Decode("mpg123 -q --no-gapless -s " + Quoted(bare));
  EXPECT_EQ(Differing(played, raw, 0, (delay + 529) * channels), "");

  // Nothing cut: the file as it was. In place: the same bytes as the new file.
  if (cut.head == 0 && cut.tail == 0) {
    EXPECT_EQ(testing::ReadFile(out), testing::ReadFile(source));
    EXPECT_EQ(document.SaveInPlace(plan, progress), SaveOutcome::kUnchanged);
  } else {
    ASSERT_EQ(document.SaveInPlace(plan, progress), SaveOutcome::kWritten);
    EXPECT_EQ(testing::ReadFile(source), testing::ReadFile(out));
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, RebuiltInfoFrame,
                         ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::ValuesIn(kCuts)),
                         [](const auto& info) {
                           return testing::TestNameOfFile(std::get<0>(info.param).file) +
                                  std::get<1>(info.param).name;
                         });

// The source's packets [first, end) as ffprobe finds them: the frames alone.
std::vector<std::uint8_t> PacketBytes(const std::string& path, long long first, long long end) {
  const std::vector<std::uint8_t> file = testing::ReadFile(path);
  const std::string text = RunTool("ffprobe -v error -select_streams a:0 -show_entries "
                               "packet=pos,size -of csv=p=0 " +
                               Quoted(path));
  std::vector<std::uint8_t> bytes;
  // Lines read "size,pos", some followed by a line of side data.
  long long index = 0;
  for (std::size_t at = 0; at < text.size();) {
    unsigned long long size = 0, pos = 0;
    if (text[at] != '\n' && std::sscanf(text.c_str() + at, "%llu,%llu", &size, &pos) == 2) {
      if (index >= first && index < end) {
        bytes.insert(bytes.end(), file.begin() + static_cast<long>(pos),
                     file.begin() + static_cast<long>(pos + size));
      }
      ++index;
    }
    at = text.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return bytes;
}

std::vector<std::uint8_t> Saved(const std::string& name, const Selection& selection, bool rebuild,
                                const testing::TempDir& dir) {
  const std::string source = dir.File(name);
  std::filesystem::remove(source);
  std::filesystem::copy_file(testing::DataFile(name), source);
  NullProgress progress;
  const Document document = Document::Open(source, FrameLimit::kWindow, progress);
  SaveOptions options;
  options.KeepTags = false;
  options.RebuildInfoFrame = rebuild;
  const SavePlan plan = document.Plan(selection, options);
  const std::string out = dir.File("out-" + name);
  document.SaveAs(plan, out, progress);
  const std::vector<std::uint8_t> bytes = testing::ReadFile(out);
  EXPECT_EQ(bytes.size(), plan.OutputSize);
  return bytes;
}

TEST(RebuiltInfoFrameOff, TheFramesAloneAsBefore) {
  if (ToolsMissing()) GTEST_SKIP() << "ffprobe is not installed";
  testing::TempDir dir;
  for (const char* name : {"lame-vbr.mp3", "lame-tagged.mp3", "ffmpeg-cbr.mp3"}) {
    SCOPED_TRACE(name);
    const long long packets = FfprobeOf(testing::DataFile(name)).packets;
    EXPECT_EQ(Saved(name, {4, 6}, false, dir), PacketBytes(testing::DataFile(name), 4, packets - 6));
  }
}

TEST(RebuiltInfoFrameOfLayerII, NeverWritten) {
  if (ToolsMissing()) GTEST_SKIP() << "ffprobe is not installed";
  testing::TempDir dir;
  for (const char* name : {"twolame-l2.mp2", "twolame-l2-crc.mp2"}) {
    SCOPED_TRACE(name);
    const long long packets = FfprobeOf(testing::DataFile(name)).packets;
    EXPECT_EQ(Saved(name, {2, 2}, true, dir), PacketBytes(testing::DataFile(name), 2, packets - 2));
  }
}

TEST(RebuiltInfoFrameOfConstantRate, NoneWhereTheSourceHadNone) {
  if (ToolsMissing()) GTEST_SKIP() << "ffprobe is not installed";
  testing::TempDir dir;
  // lame writes no tag into 32 kbit/s frames at 24 kHz; the save adds none.
  const char* name = "lame-mpeg2.mp3";
  const long long packets = FfprobeOf(testing::DataFile(name)).packets;
  EXPECT_EQ(Saved(name, {2, 2}, true, dir), PacketBytes(testing::DataFile(name), 2, packets - 2));
}

}  // namespace
}  // namespace vestrak
