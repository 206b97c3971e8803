#include "core/edit/silence.h"

#include <gtest/gtest.h>

#include <string>

#include "support/frame_builder.h"

namespace vestrak {
namespace {

using testing::FrameShape;
using testing::Payload;

// A table drawn as text: "s" a silent frame, "A" an audible one. Every frame
// has 417 bytes with 36 of header and side information (381 of main data).
ScanResult Table(const std::string& frames, std::uint8_t layer,
                 std::uint16_t first_audible_main_data_begin = 0) {
  ScanResult scan;
  scan.Stream.LayerIndex = layer;
  bool audible_seen = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameRecord& f = scan.Frames[i];
    f.Offset = static_cast<std::uint32_t>(i * 417);
    f.Size = 417;
    f.HeaderLength = 36;
    f.Silent = frames[i] == 's';
    // Later frames borrow a lot, so only the first audible one can matter.
    f.MainDataBegin = 300;
    if (!f.Silent && !audible_seen) f.MainDataBegin = first_audible_main_data_begin;
    if (!f.Silent) audible_seen = true;
  }
  scan.Frames.FrameCount = static_cast<std::int32_t>(frames.size());
  return scan;
}

struct ProposalRow {
  const char* name;
  std::string frames;
  std::uint8_t layer;
  std::uint16_t main_data_begin;  // of the first audible frame
  std::int32_t begin, end;
};
void PrintTo(const ProposalRow& row, std::ostream* os) {
  *os << row.name;
}

class Proposal : public ::testing::TestWithParam<ProposalRow> {};

TEST_P(Proposal, LeadingAndTrailingRuns) {
  const ProposalRow& row = GetParam();
  const SilenceProposal p = ProposeSilenceTrim(Table(row.frames, row.layer, row.main_data_begin));
  EXPECT_EQ(p.Begin, row.begin);
  EXPECT_EQ(p.End, row.end);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Proposal,
    ::testing::Values(ProposalRow{"Empty", "", kLayer3, 0, 0, 0},
                      ProposalRow{"NoSilence", "AAAAA", kLayer3, 0, 0, 0},
                      ProposalRow{"LayerTwoLeading", "sssAAA", kLayer2, 200, 3, 0},
                      ProposalRow{"LayerThreeNoBorrowing", "sssAAA", kLayer3, 0, 3, 0},
                      ProposalRow{"LayerThreeBorrows", "sssAAA", kLayer3, 200, 2, 0},
                      ProposalRow{"LayerThreeBorrowsOneByte", "sssAAA", kLayer3, 1, 2, 0},
                      // More than a frame's worth still steps back just one.
                      ProposalRow{"LayerThreeBorrowsMost", "sssAAA", kLayer3, 511, 2, 0},
                      ProposalRow{"OneSilentThenBorrowing", "sAAA", kLayer3, 5, 0, 0},
                      ProposalRow{"LayerOneLeading", "ssA", kLayer1, 100, 2, 0},
                      // No back-off at the end.
                      ProposalRow{"TrailingOnly", "AAAsss", kLayer3, 0, 0, 3},
                      ProposalRow{"BothEnds", "ssAAsAAsss", kLayer3, 0, 2, 3},
                      ProposalRow{"BothEndsBorrowing", "ssAAsAAsss", kLayer3, 8, 1, 3},
                      ProposalRow{"MiddleOnly", "AAsssAA", kLayer3, 0, 0, 0},
                      // All silent: nothing audible, so nothing to back off from.
                      ProposalRow{"AllSilentLayerThree", "ssss", kLayer3, 0, 4, 0},
                      ProposalRow{"AllSilentLayerTwo", "ssss", kLayer2, 0, 4, 0},
                      // The trailing run stops where the leading cut begins.
                      ProposalRow{"OneAudibleBorrowing", "sssAsss", kLayer3, 9, 2, 3},
                      ProposalRow{"OneAudibleFirst", "Asss", kLayer3, 9, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReservoirBackoff, StepsByTheFramesOwnMainDataLength) {
  ScanResult scan = Table("sssssA", kLayer3);
  FrameRecord& audible = scan.Frames[5];
  audible.Size = 150;
  audible.HeaderLength = 50;  // 100 bytes of main data
  // The frames before are longer, but never counted.
  for (int i = 0; i < 5; ++i) scan.Frames[i].Size = 1000;

  const auto backoff = [&](std::uint16_t borrowed) {
    audible.MainDataBegin = borrowed;
    return ReservoirBackoff(scan.Frames, 5);
  };
  EXPECT_EQ(backoff(0), 5);
  EXPECT_EQ(backoff(1), 4);
  EXPECT_EQ(backoff(100), 4);
  EXPECT_EQ(backoff(101), 3);
  EXPECT_EQ(backoff(511), -1);  // past the first frame: 5 - ceil(511 / 100)
}

TEST(ProposeSilenceTrim, FromScannedFrames) {
  // Zeros and 0xFF both count as silence; a single other byte does not.
  FrameShape zeros;
  zeros.payload = Payload::kZeros;
  FrameShape ones = zeros;
  ones.payload = Payload::kOnes;
  FrameShape sound;
  testing::Bytes almost = testing::MakeFrame(zeros);
  almost.back() = 0x01;
  const testing::Bytes block = testing::Join(
      {testing::MakeFrames(zeros, 2), testing::MakeFrame(ones), testing::MakeFrames(sound, 5),
       almost, testing::MakeFrames(ones, 2), testing::MakeFrame(zeros)});
  ScanResult scan;
  NullProgress progress;
  ScanFrames(block.data(), static_cast<std::uint32_t>(block.size()), progress, scan);
  ASSERT_EQ(scan.Frames.FrameCount, 12);
  const SilenceProposal p = ProposeSilenceTrim(scan);
  EXPECT_EQ(p.Begin, 3);  // the first sound frame has main_data_begin 0
  EXPECT_EQ(p.End, 3);
}

}  // namespace
}  // namespace vestrak
