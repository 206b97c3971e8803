// The rules of the decoded silence proposal on hand-made frame tables: the
// lead-in a frame needs, and where the cuts go for given loud frames. The
// decoding itself is replaced by a list of loud frames; real encoder output
// is judged in decoded_silence_real_test.cpp.

#include "core/edit/decoded_silence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vestrak {
namespace {

// ---- ReservoirFrames and LeadInFrames --------------------------------------

// Frames of one size; `main_data_begin` gives each frame's back-pointer.
struct TableShape {
  std::uint8_t version = kMpeg1;
  std::uint8_t layer = kLayer3;
  bool crc = false;
  std::uint16_t size = 418;
  std::uint16_t header_length = 36;  // 4 + side information (+ 2 with CRC)
};

ScanResult Table(const TableShape& shape, const std::vector<std::uint16_t>& main_data_begin) {
  ScanResult scan;
  scan.Stream.VersionIndex = shape.version;
  scan.Stream.LayerIndex = shape.layer;
  scan.Stream.CrcPresent = shape.crc;
  scan.Stream.SampleRate = 44100;
  for (std::size_t i = 0; i < main_data_begin.size(); ++i) {
    FrameRecord& f = scan.Frames[i];
    f = FrameRecord{};
    f.Offset = static_cast<std::uint32_t>(i * shape.size);
    f.Size = shape.size;
    f.HeaderLength = shape.header_length;
    f.MainDataBegin = main_data_begin[i];
  }
  scan.Frames.FrameCount = static_cast<std::int32_t>(main_data_begin.size());
  return scan;
}

constexpr TableShape kMpeg1Stereo{};  // 382 bytes of main data a frame
constexpr TableShape kMpeg1Crc{kMpeg1, kLayer3, true, 418, 38};
// MPEG-2 mono, 24 kHz: 17 bytes of header and side information.
constexpr TableShape kMpeg2Mono{kMpeg2, kLayer3, false, 144, 13};  // 131 of main data
constexpr TableShape kLayerTwo{kMpeg1, kLayer2, false, 418, 4};

struct LeadInRow {
  const char* name;
  TableShape shape;
  std::vector<std::uint16_t> main_data_begin;
  std::int32_t k;
  std::int32_t reservoir;  // B(k)
  std::int32_t lead_in;
};
void PrintTo(const LeadInRow& row, std::ostream* os) {
  *os << row.name;
}

class LeadIn : public ::testing::TestWithParam<LeadInRow> {};

TEST_P(LeadIn, FramesBeforeTheFrame) {
  const LeadInRow& row = GetParam();
  const ScanResult scan = Table(row.shape, row.main_data_begin);
  EXPECT_EQ(ReservoirFrames(scan.Frames, row.k), row.reservoir);
  EXPECT_EQ(LeadInFrames(scan, row.k), row.lead_in);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LeadIn,
    ::testing::Values(LeadInRow{"FirstFrameNeedsNothing", kMpeg1Stereo, {0, 0, 0}, 0, 0, 0},
                      // Nothing borrowed: the frame before is still needed for the overlap.
                      LeadInRow{"NoBorrowing", kMpeg1Stereo, {0, 0, 0, 0}, 3, 0, 1},
                      LeadInRow{"BorrowsOneWholeArea", kMpeg1Stereo, {0, 0, 0, 382}, 3, 1, 1},
                      LeadInRow{"BorrowsOneByteMore", kMpeg1Stereo, {0, 0, 0, 383}, 3, 2, 2},
                      // The frame before borrows from two frames before it.
                      LeadInRow{"FrameBeforeBorrows", kMpeg1Stereo, {0, 0, 383, 0}, 3, 0, 3},
                      // MPEG-1 takes only the frame before into account, not the one before that.
                      LeadInRow{"TwoBackIgnoredInMpeg1", kMpeg1Stereo, {0, 0, 383, 0, 0}, 4, 0, 1},
                      LeadInRow{"Crc", kMpeg1Crc, {0, 0, 0, 0}, 3, 0, 2},
                      LeadInRow{"CrcAndBorrowing", kMpeg1Crc, {0, 0, 0, 0, 381}, 4, 2, 3},
                      // MPEG-2: the two frames before count (one granule a frame).
                      LeadInRow{"Mpeg2NoBorrowing", kMpeg2Mono, {0, 0, 0, 0, 0}, 4, 0, 2},
                      LeadInRow{"Mpeg2TwoBackBorrows", kMpeg2Mono, {0, 0, 132, 0, 0}, 4, 0, 4},
                      LeadInRow{
                          "Mpeg2BorrowsThreeAreas", kMpeg2Mono, {0, 0, 0, 0, 0, 0, 263}, 6, 3, 3},
                      // Never more frames than there are before k.
                      LeadInRow{"ReservoirBeforeTheStream", kMpeg1Stereo, {0, 511}, 1, 1, 1},
                      LeadInRow{"Mpeg2NearTheStart", kMpeg2Mono, {0, 0, 0}, 1, 0, 1},
                      LeadInRow{"LayerTwo", kLayerTwo, {0, 0, 0, 0}, 3, 0, 1},
                      LeadInRow{"LayerTwoFirstFrame", kLayerTwo, {0, 0}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- PlanDecodedSilence ----------------------------------------------------

// Loud frames from a list; remembers every frame it was asked about.
class ListedLoudness final : public FrameLoudness {
 public:
  explicit ListedLoudness(std::vector<bool> loud) : loud_(std::move(loud)) {}
  std::vector<bool> Judge(std::int32_t from, std::int32_t to) override {
    std::vector<bool> flags;
    for (std::int32_t i = from; i < to; ++i) {
      flags.push_back(loud_.at(static_cast<std::size_t>(i)));
      judged_.push_back(i);
    }
    return flags;
  }
  const std::vector<std::int32_t>& judged() const { return judged_; }

 private:
  std::vector<bool> loud_;
  std::vector<std::int32_t> judged_;
};

// MPEG-1 Layer II at 48 kHz: 1152 samples a frame, so 1 s is 42 frames
// (41.7 rounded up), 0.5 s 21 frames, 3 s 125 frames, and one frame of
// lead-in.
ScanResult LayerTwoStream(std::int32_t frames) {
  ScanResult scan = Table(kLayerTwo, std::vector<std::uint16_t>(static_cast<std::size_t>(frames)));
  scan.Stream.SampleRate = 48000;
  return scan;
}

std::vector<bool> LoudFrames(std::int32_t count, std::vector<std::pair<int, int>> ranges) {
  std::vector<bool> loud(static_cast<std::size_t>(count), false);
  for (const auto& [first, past] : ranges) {
    for (int i = first; i < past; ++i) loud[static_cast<std::size_t>(i)] = true;
  }
  return loud;
}

struct PlanRow {
  const char* name;
  std::int32_t count;
  std::vector<std::pair<int, int>> loud;  // [first, past) ranges of loud frames
  int window_seconds;
  bool recursion;
  DecodedSilenceProposal expected;
};
void PrintTo(const PlanRow& row, std::ostream* os) {
  *os << row.name;
}

class Plan : public ::testing::TestWithParam<PlanRow> {};

TEST_P(Plan, CutsAtBothEnds) {
  const PlanRow& row = GetParam();
  ListedLoudness loudness(LoudFrames(row.count, row.loud));
  DecodedSilenceSettings settings;
  settings.WindowSeconds = row.window_seconds;
  settings.Recursion = row.recursion;
  const DecodedSilenceProposal p =
      PlanDecodedSilence(LayerTwoStream(row.count), settings, loudness);
  EXPECT_EQ(p.Begin, row.expected.Begin);
  EXPECT_EQ(p.End, row.expected.End);
  EXPECT_EQ(p.AllSilent, row.expected.AllSilent);
  EXPECT_EQ(p.FirstLoud, row.expected.FirstLoud);
  EXPECT_EQ(p.LastLoud, row.expected.LastLoud);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Plan,
    ::testing::Values(
        // Sound from frame 100 to 399: 100 quiet frames at each end, one kept
        // before the first loud frame and one after the last.
        PlanRow{"Recursion", 500, {{100, 400}}, 1, true, {99, 99, false, 100, 399}},
        // Without recursion only the first and last 42 frames are judged.
        PlanRow{"OneWindowOnly", 500, {{100, 400}}, 1, false, {41, 41, false, -1, -1}},
        PlanRow{"WideWindow", 500, {{100, 400}}, 3, false, {99, 99, false, 100, 399}},
        // 20 frames are less than half a second, 21 are not.
        PlanRow{"ShorterThanMinimum", 500, {{20, 480}}, 1, true, {0, 0, false, 20, 479}},
        PlanRow{"JustTheMinimum", 500, {{21, 479}}, 1, true, {20, 20, false, 21, 478}},
        PlanRow{"LoudAtBothEdges", 500, {{0, 1}, {499, 500}}, 1, true, {0, 0, false, 0, 499}},
        PlanRow{"OneLoudFrame", 500, {{250, 251}}, 1, true, {249, 248, false, 250, 250}},
        // Quiet in the middle does not matter.
        PlanRow{"QuietMiddle", 500, {{100, 150}, {300, 400}}, 1, true, {99, 99, false, 100, 399}},
        PlanRow{"AllQuiet", 500, {}, 1, true, {0, 0, true, -1, -1}},
        // The two windows cover the whole stream: all of it was judged quiet.
        PlanRow{"AllQuietShortStream", 60, {}, 1, false, {0, 0, true, -1, -1}},
        // The middle was never judged: the windows go, less what the first
        // unjudged frame needs, and one frame at the end.
        PlanRow{"AllQuietLongStreamOneWindow", 500, {}, 1, false, {41, 41, false, -1, -1}},
        PlanRow{"Empty", 0, {}, 1, true, {0, 0, false, -1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Plan, DecodesOnlyTheEnds) {
  ListedLoudness loudness(LoudFrames(2000, {{100, 1900}}));
  PlanDecodedSilence(LayerTwoStream(2000), DecodedSilenceSettings{}, loudness);
  // Windows of 42 frames from each end until the loud frame: [0, 126) and
  // [1874, 2000).
  for (const std::int32_t frame : loudness.judged()) {
    EXPECT_TRUE(frame < 126 || frame >= 1874) << frame;
  }
}

TEST(Plan, EndScanStopsAtTheFirstLoudFrame) {
  // Loud only at frame 300: the scan from the end must not judge frame 300
  // twice nor go below it.
  ListedLoudness loudness(LoudFrames(400, {{300, 301}}));
  const DecodedSilenceProposal p =
      PlanDecodedSilence(LayerTwoStream(400), DecodedSilenceSettings{}, loudness);
  EXPECT_EQ(p.Begin, 299);
  EXPECT_EQ(p.End, 98);
  EXPECT_EQ(p.LastLoud, 300);
  for (const std::int32_t frame : loudness.judged()) EXPECT_LE(frame, 399);
  EXPECT_EQ(std::count(loudness.judged().begin(), loudness.judged().end(), 300), 1);
}

}  // namespace
}  // namespace vestrak
