// Edges of the scanner and the writer that a one-character slip would move
// without any other test noticing.

#include <gtest/gtest.h>

#include "core/document/document.h"
#include "core/scan/analyse_file.h"
#include "core/scan/frame_scanner.h"
#include "support/frame_builder.h"
#include "support/temp_dir.h"
#include "text/display_text.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;
using testing::Payload;

// A candidate whose header and side information take exactly its length has
// no payload: a false sync, passed over like a shorter one.
TEST(FrameEdges, HeaderAndSideInformationFillingTheWholeCandidate) {
  FrameShape loud;
  loud.layer = kLayer1;
  loud.kbps = 448;  // 484 bytes at 44.1 kHz
  FrameShape exact = loud;
  exact.kbps = 32;
  exact.padding = true;  // (8 + 1) slots of 4 bytes
  exact.payload = Payload::kZeros;
  ASSERT_EQ(testing::ExpectedFrameBytes(exact), 4u + 32u);  // header + stereo side information
  ASSERT_EQ(testing::ExpectedFrameBytes(loud), 484u);

  const Bytes block = testing::Join(
      {testing::MakeFrames(loud, 20), testing::MakeFrame(exact), testing::MakeFrames(loud, 20)});
  ScanResult scan;
  NullProgress progress;
  ScanFrames(block.data(), static_cast<std::uint32_t>(block.size()), progress, scan);
  EXPECT_EQ(scan.Frames.FrameCount, 40);
  EXPECT_EQ(scan.MissingHeaders, 1);
  EXPECT_EQ(scan.Frames[20].Offset, 20u * 484 + 36);
}

// Only the last CRC word of the stream is zero: the words are not all zero,
// so none is filled in, the last one included.
TEST(FrameEdges, LastCrcWordZeroAfterNonZeroOnesIsNoRepair) {
  testing::TempDir dir;
  FrameShape shape;
  shape.crc = CrcWord::kCorrect;
  Bytes source = testing::MakeFrames(shape, 19);
  shape.crc = CrcWord::kZero;
  shape.seed = 100;
  testing::Append(source, testing::MakeFrame(shape));
  testing::WriteFile(dir.File("in.mp3"), source);

  NullProgress progress;
  const Document document = Document::Open(dir.File("in.mp3"), FrameLimit::kWindow, progress);
  EXPECT_NE(document.Report().StoredCrcOr, 0);

  document.SaveAs(document.Plan({}, SaveOptions{}), dir.File("out.mp3"), progress);
  EXPECT_EQ(testing::ReadFile(dir.File("out.mp3")), source);
}

}  // namespace
}  // namespace vestrak
