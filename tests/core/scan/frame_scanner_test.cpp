/*
 * Exercises the frame walk that ScanFrames runs over an MPEG audio block, using frames built to
 * order by the frame builder and checking the ScanResult it fills: frame offsets and sizes, the
 * reference stream fields, gap and CRC counts, the consistency mask and the leading information
 * frame. The Scan helper copies each block into an allocation of exactly its size, so under the
 * sanitizers any read past the end fails the test. Separate tests pin the helper predicates
 * (IsUsableHeader, NoRoomForHeader, FirstHeaderConfirmed, ResyncConfirmed, IsUniformRegion) that
 * the walk relies on. Header words are handled with the first file byte in the low byte, as in
 * 0x0090FBFFu.
 */
#include "core/scan/frame_scanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "core/base/error.h"
#include "support/frame_builder.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;
using testing::Payload;

// Records every call, so tests can check what the window would be shown.
class RecordingProgress : public Progress {
 public:
  // Keeps each total passed to Reset, so a test can check that the walk resets the progress once,
  // with the block size.
  void Reset(std::uint32_t total) override { resets.push_back(total); }
  // Keeps each position in call order; the walk's updates are expected as byte offsets of frames,
  // ending with the block size.
  void Update(std::uint32_t position) override { updates.push_back(position); }
  void LetEventsThrough() override { ++messages; }
  // Public so the assertions can compare the recorded vectors directly.
  std::vector<std::uint32_t> resets, updates;
  // Counts LetEventsThrough calls, which ProgressEvery128Frames expects to happen once per 128
  // frames walked.
  int messages = 0;
};

// Scans a copy of `bytes` held in an allocation of exactly its size, so the
// sanitizers catch any read past the block.
ScanResult Scan(const Bytes& bytes, FrameTable table = FrameTable::Fixed(),
                Progress* progress = nullptr) {
  // Exact-size heap copy: a std::vector could have spare capacity past size(), which would hide a
  // one-byte overread from the sanitizers.
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  ScanResult result(std::move(table));
  // Used when the caller passes no progress, so ScanFrames always receives a reference.
  NullProgress none;
  ScanFrames(exact.get(), static_cast<std::uint32_t>(bytes.size()), progress ? *progress : none,
             result);
  return result;
}

// Returns the message of the trimException that the scan throws, or "(no error)" when the scan
// completes, so tests can compare messages as strings.
std::string ScanError(const Bytes& bytes, FrameTable table = FrameTable::Fixed()) {
  try {
    Scan(bytes, std::move(table));
  } catch (const trimException& e) {
    return e.what();
  }
  return "(no error)";
}

// Collects frame offsets in table order, for comparison with a vector of expected offsets.
std::vector<std::uint32_t> OffsetsOf(const ScanResult& r) {
  std::vector<std::uint32_t> out;
  for (const FrameRecord& f : r.Frames) out.push_back(f.Offset);
  return out;
}

std::vector<std::size_t> SizesOf(const ScanResult& r) {
  std::vector<std::size_t> out;
  for (const FrameRecord& f : r.Frames) out.push_back(f.Size);
  return out;
}

// MPEG-1 Layer III at 44100 Hz by default, so 128 kbit/s gives 144 * 128000 / 44100 = 417 bytes,
// 418 with the padding slot.
FrameShape Mp3(unsigned kbps = 128, bool padding = false) {
  FrameShape shape;
  shape.kbps = kbps;
  shape.padding = padding;
  return shape;
}

// Five plain frames, one padded, six plain: the walk must measure each frame by its own header, so
// offsets shift by one byte after frame 5.
TEST(ScanFrames, CleanStream) {
  FrameShape padded = Mp3(128, true);
  const Bytes block = testing::Join(
      {testing::MakeFrames(Mp3(), 5), testing::MakeFrame(padded), testing::MakeFrames(Mp3(), 6)});
  const ScanResult r = Scan(block);
  ASSERT_EQ(r.Frames.FrameCount, 12);
  std::vector<std::size_t> sizes(12, 417);
  sizes[5] = 418;
  EXPECT_EQ(SizesOf(r), sizes);
  EXPECT_EQ(OffsetsOf(r), testing::Offsets(0, sizes));
  EXPECT_EQ(r.Stream.ReferenceHeader, testing::HeaderWordFor(Mp3()));
  EXPECT_EQ(r.Stream.VersionIndex, kMpeg1);
  EXPECT_EQ(r.Stream.LayerIndex, kLayer3);
  EXPECT_EQ(r.Stream.ChannelMode, kJointStereo);
  EXPECT_EQ(r.Stream.SampleRate, 44100u);
  EXPECT_FALSE(r.Stream.CrcPresent);
  EXPECT_EQ(r.MissingHeaders, 0);
  EXPECT_EQ(r.BadCrcs, 0);
  EXPECT_FALSE(r.LastFrameIncomplete);
  EXPECT_EQ(r.FirstHeaderOffset, 0u);
  EXPECT_EQ(r.ConsistencyMask, ~kPaddingMask);  // only the padding bit changed
  EXPECT_EQ(r.XingFrameSize, 0u);
  // 4 header bytes plus 32 bytes of MPEG-1 stereo Layer III side information, with no CRC word.
  EXPECT_EQ(r.Frames[0].HeaderLength, 36);
}

// Three runs of frames split by 77 and 5 junk bytes: 1000 + 3 * 417 = 2251, plus 77 gives 2328,
// and 3579 + 5 gives 3584.
TEST(ScanFrames, JunkBeforeAndBetweenFrames) {
  const Bytes block = testing::Join({testing::Junk(1000), testing::MakeFrames(Mp3(), 3),
                                     testing::Junk(77), testing::MakeFrames(Mp3(), 3),
                                     testing::Junk(5), testing::MakeFrames(Mp3(), 2)});
  const ScanResult r = Scan(block);
  EXPECT_EQ(r.FirstHeaderOffset, 1000u);
  EXPECT_EQ(OffsetsOf(r),
            (std::vector<std::uint32_t>{1000, 1417, 1834, 2328, 2745, 3162, 3584, 4001}));
  EXPECT_EQ(r.MissingHeaders, 2);  // once per gap, however long
}

// Each prefix piece carries a sync pattern with a reserved or forbidden field, so none may start
// the stream; the first usable header follows the prefix.
TEST(ScanFrames, InvalidSyncPatternsBeforeTheFirstHeaderAreSkipped) {
  FrameShape reserved_rate = Mp3();
  reserved_rate.bitrate_index = 15;  // still 417 bytes long
  Bytes bad_version = testing::MakeFrame(Mp3());
  bad_version[1] = 0xEB;  // version index 1 (reserved)
  Bytes bad_layer = testing::MakeFrame(Mp3());
  bad_layer[1] = 0xF9;  // layer index 0 (reserved)
  Bytes bad_rate = testing::MakeFrame(Mp3());
  bad_rate[2] |= 0x0C;  // sample-rate index 3
  const Bytes prefix = testing::Join({{0xFF, 0xFB, 0x00, 0x00},
                                      bad_version,
                                      bad_layer,
                                      bad_rate,
                                      testing::MakeFrame(reserved_rate)});
  // Twenty good frames follow, so the first of them is confirmed by the frame after it.
  const ScanResult r = Scan(testing::Join({prefix, testing::MakeFrames(Mp3(), 20)}));
  EXPECT_EQ(r.FirstHeaderOffset, prefix.size());
  EXPECT_EQ(r.Frames.FrameCount, 20);
}

// One 320 kbit/s frame is 144 * 320000 / 44100 = 1044 bytes; it keeps the stream key and is taken
// as audio.
TEST(ScanFrames, VariableBitrateAndForeignVersion) {
  FrameShape mpeg2 = Mp3(64);  // index 5 in MPEG-1 Layer III = 64 kbit/s
  mpeg2.version = kMpeg2;
  mpeg2.hz = 22050;  // sample-rate index 0, as in the stream
  mpeg2.kbps = 40;   // MPEG-2 row, index 5
  const Bytes block = testing::Join({testing::MakeFrames(Mp3(), 3), testing::MakeFrame(Mp3(320)),
                                     testing::MakeFrame(mpeg2), testing::MakeFrames(Mp3(), 3)});
  const ScanResult r = Scan(block);
  // The version belongs to the stream key: the 130-byte MPEG-2 frame is a
  // gap, not a frame measured with MPEG-1's tables (208 bytes, which ran into
  // the next frame and lost it), and the walk takes the next MPEG-1 frame.
  EXPECT_EQ(SizesOf(r), (std::vector<std::size_t>{417, 417, 417, 1044, 417, 417, 417}));
  EXPECT_EQ(r.MissingHeaders, 1);
  // 128 and 320 kbit/s, indexes 9 (1001) and 14 (1110), share the top bit.
  EXPECT_EQ(r.ConsistencyMask & kBitrateMask, 0x00800000u);
  // The version never changed among the frames taken, so its mask bits all stay set.
  EXPECT_EQ(r.ConsistencyMask & kVersionMask, kVersionMask);
}

// 320 kbit/s frames are 1044 bytes and the closing 32 kbit/s frame is 144 * 32000 / 44100 = 104
// bytes.
TEST(ScanFrames, LastFrameShorterThanThePreviousIsComplete) {
  // VBR files often end on a short frame; it must be measured by its own header.
  const Bytes block =
      testing::Join({testing::MakeFrames(Mp3(320), 20), testing::MakeFrame(Mp3(32))});
  const ScanResult r = Scan(block);
  ASSERT_EQ(r.Frames.FrameCount, 21);
  EXPECT_EQ(r.Frames[20].Size, 104);
  EXPECT_FALSE(r.LastFrameIncomplete);
  EXPECT_EQ(r.MissingHeaders, 0);
}

// One way for the block to end after twelve good frames: the bytes appended, the frame count
// expected and whether the walk reports its last frame as incomplete.
struct EndRow {
  const char* name;
  Bytes tail;
  int frames;
  bool incomplete;
};
// Lets googletest print a row by its name instead of dumping the byte vector.
void PrintTo(const EndRow& row, std::ostream* os) {
  *os << row.name;
}

class ScanEnd : public ::testing::TestWithParam<EndRow> {};

// Frames past the twelfth never count here; only LastFrameIncomplete tells the endings apart.
TEST_P(ScanEnd, HowTheWalkEnds) {
  const EndRow& row = GetParam();
  const ScanResult r = Scan(testing::Join({testing::MakeFrames(Mp3(), 12), row.tail}));
  EXPECT_EQ(r.Frames.FrameCount, row.frames);
  EXPECT_EQ(r.LastFrameIncomplete, row.incomplete);
}

// Truncates a frame to `length` bytes, to build endings that stop inside a frame or header.
Bytes Cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

// Four bytes or fewer after the last frame leave no room for a header and end the walk cleanly;
// five or more bytes that do not form a frame of the stream count as an incomplete last frame.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanEnd,
    ::testing::Values(
        EndRow{"NothingAfter", {}, 12, false},
        EndRow{"FourBytesAfter", testing::Junk(4), 12, false},
        EndRow{"FrameCutOneByteShort", Cut(testing::MakeFrame(Mp3()), 416), 12, true},
        EndRow{"HeaderOnly", Cut(testing::MakeFrame(Mp3()), 5), 12, true},
        EndRow{"PartialHeader", {0xFF, 0xFB, 0x90}, 12, false},
        EndRow{"TrailingJunk", testing::Junk(300), 12, true},
        // A key match of length 0 near the end: the search must stop where
        // a whole header no longer fits.
        EndRow{"ZeroLengthMatchAtEnd", {0xFF, 0xFB, 0x00, 0x00, 0xFF, 0xFB, 0x00}, 12, true},
        // A protected false sync whose side information runs past the end.
        EndRow{"ProtectedSyncNearEnd", {0xFF, 0xFA, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, 12, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanFrames, FalseSyncTooShortForItsSideInformation) {
  // In a Layer I stream at 48 kHz a 32 kbit/s pattern gives 32 bytes, less
  // than the 36 bytes of header and side information: skipped by one byte.
  FrameShape layer1;
  layer1.layer = kLayer1;
  layer1.hz = 48000;
  layer1.kbps = 64;
  FrameShape tiny = layer1;
  tiny.kbps = 32;
  const Bytes block = testing::Join(
      {testing::MakeFrames(layer1, 15), testing::MakeFrame(tiny), testing::MakeFrames(layer1, 15)});
  const ScanResult r = Scan(block);
  EXPECT_EQ(r.Frames.FrameCount, 30);
  // The 32-byte frame is skipped as a gap, so frame 15 is the next 64-byte frame, after 15 * 64
  // bytes of frames and the 32 skipped bytes.
  EXPECT_EQ(r.Frames[15].Offset, 15u * 64 + 32);
  EXPECT_EQ(r.MissingHeaders, 1);
}

// After three 417-byte frames the junk runs kSearchWindow + 1000 bytes, longer than the search may
// look.
TEST(ScanFrames, GapLongerThanTheSearchWindow) {
  // The search gives up W bytes on and takes what lies there as a frame of
  // the last computed length.
  const Bytes block =
      testing::Join({testing::MakeFrames(Mp3(), 3), testing::Junk(kSearchWindow + 1000),
                     testing::MakeFrames(Mp3(), 3)});
  const ScanResult r = Scan(block);
  ASSERT_GE(r.Frames.FrameCount, 4);
  // The forced frame starts kSearchWindow bytes past the end of frame 2.
  EXPECT_EQ(r.Frames[3].Offset, 3u * 417 + kSearchWindow);
  EXPECT_EQ(r.Frames[3].Size, 417);
  EXPECT_EQ(r.Frames.FrameCount, 7);
  // The forced frame ends inside the junk, so a normal search from there finds the real frames
  // where the junk ends.
  EXPECT_EQ(r.Frames[4].Offset, 3u * 417 + kSearchWindow + 1000);
}

// Each of these blocks holds no confirmed first header: empty, a header with no room after it,
// random junk, or all 0xFF bytes.
TEST(ScanFrames, NoValidHeader) {
  EXPECT_EQ(ScanError({}), kNoMpegHeaderMessage);
  EXPECT_EQ(ScanError({0xFF, 0xFB, 0x90, 0x64}), kNoMpegHeaderMessage);
  EXPECT_EQ(ScanError(testing::Junk(5000)), kNoMpegHeaderMessage);
  EXPECT_EQ(ScanError(testing::Filled(5000, 0xFF)), kNoMpegHeaderMessage);
  // The first header lies past the first MiB.
  EXPECT_EQ(ScanError(testing::Join({testing::Junk(kSearchWindow), testing::MakeFrames(Mp3(), 3)})),
            kNoMpegHeaderMessage);
  // One byte less of junk puts the first header inside the search window, and it is found.
  const ScanResult r =
      Scan(testing::Join({testing::Junk(kSearchWindow - 1), testing::MakeFrames(Mp3(), 3)}));
  EXPECT_EQ(r.FirstHeaderOffset, kSearchWindow - 1);
}

// MPEG 2.5 Layer III at 8000 Hz and 8 kbit/s gives 72 * 8000 / 8000 = 72-byte frames.
TEST(ScanFrames, TableLimit) {
  FrameShape small;
  small.version = kMpeg25;
  small.hz = 8000;
  small.kbps = 8;  // 72-byte frames keep the block small
  small.payload = Payload::kZeros;
  const Bytes fits = testing::MakeFrames(small, FrameTable::kWindowMaxFrames);
  // A fixed table holds exactly kWindowMaxFrames frames; one more frame makes the scan throw
  // kFileTooBigMessage.
  EXPECT_EQ(Scan(fits).Frames.FrameCount, 16383);
  const Bytes one_more = testing::Join({fits, testing::MakeFrame(small)});
  EXPECT_EQ(ScanError(one_more), kFileTooBigMessage);
  // A growing table has no such limit, and 40000 frames of 72 bytes land back to back.
  const ScanResult grown = Scan(testing::MakeFrames(small, 40000), FrameTable::Growing());
  EXPECT_EQ(grown.Frames.FrameCount, 40000);
  EXPECT_EQ(grown.Frames[39999].Offset, 39999u * 72);
}

// 300 frames of 417 bytes: updates come at the offsets of frames 127 and 255, then at the block
// size once the walk ends.
TEST(ScanFrames, ProgressEvery128Frames) {
  RecordingProgress progress;
  const Bytes block = testing::MakeFrames(Mp3(), 300);
  Scan(block, FrameTable::Fixed(), &progress);
  EXPECT_EQ(progress.resets, std::vector<std::uint32_t>{static_cast<std::uint32_t>(block.size())});
  EXPECT_EQ(progress.updates, (std::vector<std::uint32_t>{
                                  127 * 417, 255 * 417, static_cast<std::uint32_t>(block.size())}));
  EXPECT_EQ(progress.messages, 2);
}

// One CRC case: the frame fields, how the builder writes the CRC word, how many of the 20 frames
// should fail verification, and whether the OR of all stored CRC words should be zero.
struct CrcRow {
  const char* name;
  unsigned version, layer, kbps, hz, mode;
  CrcWord crc;
  int bad;
  bool stored_or_zero;
};
void PrintTo(const CrcRow& row, std::ostream* os) {
  *os << row.name;
}

class ScanCrc : public ::testing::TestWithParam<CrcRow> {};

// Covers Layer I, II and III, mono and stereo, MPEG-1 and the lower sample rates, with correct,
// zeroed and wrong CRC words.
TEST_P(ScanCrc, VerifiesEveryProtectedFrame) {
  const CrcRow& row = GetParam();
  FrameShape shape;
  shape.version = row.version;
  shape.layer = row.layer;
  shape.kbps = row.kbps;
  shape.hz = row.hz;
  shape.mode = row.mode;
  shape.crc = row.crc;
  const ScanResult r = Scan(testing::MakeFrames(shape, 20));
  ASSERT_EQ(r.Frames.FrameCount, 20);
  EXPECT_TRUE(r.Stream.CrcPresent);
  EXPECT_EQ(r.BadCrcs, row.bad);
  // A stream that stores zero in every CRC word is told apart from one with wrong but nonzero
  // words by StoredCrcOr.
  EXPECT_EQ(r.StoredCrcOr == 0, row.stored_or_zero);
  // The computed CRC is kept in file byte order, whatever was stored.
  shape.crc = CrcWord::kCorrect;
  const Bytes good = testing::MakeFrame(shape);
  std::uint16_t expected;
  // memcpy keeps the two bytes as they lie in the file, matching how the scanner stores
  // Frames[i].Crc.
  std::memcpy(&expected, good.data() + 4, 2);
  EXPECT_EQ(r.Frames[0].Crc, expected);
}

// kZero and kWrong rows expect all 20 frames to fail; only the kZero rows leave StoredCrcOr at
// zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanCrc,
    ::testing::Values(
        CrcRow{"Layer3Correct", kMpeg1, kLayer3, 128, 44100, kJointStereo, CrcWord::kCorrect, 0,
               false},
        CrcRow{"Layer3Mono", kMpeg1, kLayer3, 64, 48000, kSingleChannel, CrcWord::kCorrect, 0,
               false},
        CrcRow{"Layer3Mpeg2", kMpeg2, kLayer3, 64, 22050, kStereo, CrcWord::kCorrect, 0, false},
        CrcRow{"Layer3AllZero", kMpeg1, kLayer3, 128, 44100, kJointStereo, CrcWord::kZero, 20,
               true},
        CrcRow{"Layer3Wrong", kMpeg1, kLayer3, 128, 44100, kStereo, CrcWord::kWrong, 20, false},
        CrcRow{"Layer2Correct", kMpeg1, kLayer2, 192, 44100, kStereo, CrcWord::kCorrect, 0, false},
        CrcRow{"Layer2Lsf", kMpeg2, kLayer2, 64, 24000, kJointStereo, CrcWord::kCorrect, 0, false},
        CrcRow{"Layer2Wrong", kMpeg1, kLayer2, 64, 48000, kStereo, CrcWord::kWrong, 20, false},
        CrcRow{"Layer1Correct", kMpeg1, kLayer1, 384, 44100, kJointStereo, CrcWord::kCorrect, 0,
               false},
        CrcRow{"Layer1Zero", kMpeg1, kLayer1, 384, 44100, kStereo, CrcWord::kZero, 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first five frames carry no CRC, so the reference header has none and the protection bit
// changes within the stream.
TEST(ScanFrames, MixedProtection) {
  FrameShape protected_frame = Mp3();
  protected_frame.crc = CrcWord::kCorrect;
  const ScanResult r =
      Scan(testing::Join({testing::MakeFrames(Mp3(), 5), testing::MakeFrames(protected_frame, 5)}));
  EXPECT_EQ(r.Frames.FrameCount, 10);
  EXPECT_FALSE(r.Stream.CrcPresent);
  EXPECT_EQ(r.ConsistencyMask & kProtectionMask, 0u);
  EXPECT_EQ(r.Frames[4].HeaderLength, 36);
  // The CRC word adds two bytes to the 36 of header and side information.
  EXPECT_EQ(r.Frames[5].HeaderLength, 38);
}

// Frames 0 and 1 have uniform payloads (all zeros, all ones) and count as silent; frame 2 differs
// by one byte and frame 3 carries ordinary payload.
TEST(ScanFrames, SilenceAndMainDataBegin) {
  FrameShape zeros = Mp3();
  zeros.payload = Payload::kZeros;
  zeros.main_data_begin = 300;  // 9 bits in MPEG-1
  FrameShape ones = zeros;
  ones.payload = Payload::kOnes;
  ones.crc = CrcWord::kCorrect;
  ones.main_data_begin = 511;
  Bytes almost = testing::MakeFrame(zeros);
  almost[400] = 0x01;
  FrameShape noisy = Mp3();
  noisy.main_data_begin = 1;
  const ScanResult r =
      Scan(testing::Join({testing::MakeFrame(zeros), testing::MakeFrame(ones), almost,
                          testing::MakeFrame(noisy), testing::MakeFrames(Mp3(), 10)}));
  ASSERT_EQ(r.Frames.FrameCount, 14);
  EXPECT_TRUE(r.Frames[0].Silent);
  EXPECT_TRUE(r.Frames[1].Silent);
  EXPECT_FALSE(r.Frames[2].Silent);
  EXPECT_FALSE(r.Frames[3].Silent);
  EXPECT_EQ(r.Frames[0].MainDataBegin, 300);
  // 511 is the largest value the 9-bit MPEG-1 field holds; the CRC word in front of the side
  // information must not shift where it is read.
  EXPECT_EQ(r.Frames[1].MainDataBegin, 511);
  EXPECT_EQ(r.Frames[3].MainDataBegin, 1);

  // MPEG-2 side information gives main_data_begin 8 bits, so it must be read with the
  // lower-sample-rate layout.
  FrameShape lsf = zeros;
  lsf.version = kMpeg2;
  lsf.hz = 22050;
  lsf.kbps = 64;
  lsf.main_data_begin = 200;  // 8 bits in MPEG-2
  EXPECT_EQ(Scan(testing::MakeFrames(lsf, 12)).Frames[0].MainDataBegin, 200);
}

// Lengths on either side of 8 and 16 cover regions that are whole multiples of those sizes and
// ones with leftover bytes.
TEST(IsUniformRegion, EveryByteCounts) {
  for (std::uint32_t length : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 400u}) {
    for (std::uint8_t pattern : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      // Guard bytes 0x5A differ from both patterns, so any read outside the region would turn the
      // result false.
      Bytes region(length + 2, 0x5A);  // guard bytes either side
      std::fill(region.begin() + 1, region.end() - 1, pattern);
      EXPECT_TRUE(IsUniformRegion(region.data() + 1, length, pattern)) << length;
      for (std::uint32_t i = 0; i < length; ++i) {
        // Flipping bit 4 moves any single byte off the pattern; each position must be noticed,
        // then restored for the next.
        region[1 + i] ^= 0x10;
        EXPECT_FALSE(IsUniformRegion(region.data() + 1, length, pattern)) << length << " at " << i;
        region[1 + i] ^= 0x10;
      }
    }
  }
}

// Writes a four-byte tag at `at` in a built frame, as an information frame would carry it.
Bytes WithTag(const FrameShape& shape, std::size_t at, const char* tag) {
  Bytes frame = testing::MakeFrame(shape);
  std::memcpy(frame.data() + at, tag, 4);
  // Only kCorrect frames get their CRC recomputed; kZero frames keep a zero word, and kNone frames
  // have no CRC word.
  if (shape.crc == CrcWord::kCorrect) {  // keep the CRC right after the edit
    const std::uint16_t crc = testing::ReferenceFrameCrc(shape, frame.data(), frame.size());
    // The CRC is stored high byte first in bytes 4 and 5, right after the header.
    frame[4] = static_cast<std::uint8_t>(crc >> 8);
    frame[5] = static_cast<std::uint8_t>(crc);
  }
  return frame;
}

// One information-frame case: how the CRC word is written, where the tag sits and which tag it is.
struct InfoRow {
  const char* name;
  CrcWord crc;
  std::size_t at;
  const char* tag;
};
void PrintTo(const InfoRow& row, std::ostream* os) {
  *os << row.name;
}

class LeadingInfoFrame : public ::testing::TestWithParam<InfoRow> {};

// The 320 kbit/s tagged frame is 1044 bytes; it must be skipped and measured, not counted as
// audio.
TEST_P(LeadingInfoFrame, IsSkippedAndMeasured) {
  const InfoRow& row = GetParam();
  FrameShape shape = Mp3(320);
  shape.crc = row.crc;
  const Bytes block =
      testing::Join({WithTag(shape, row.at, row.tag), testing::MakeFrames(Mp3(), 12)});
  const ScanResult r = Scan(block);
  EXPECT_EQ(r.XingFrameSize, 1044u);
  ASSERT_EQ(r.Frames.FrameCount, 12);
  EXPECT_EQ(r.Frames[0].Offset, 1044u);
  EXPECT_EQ(r.XingFrameOffset, 0u);
  EXPECT_EQ(r.FirstHeaderOffset, 0u);
  // The first audio frame's header is the reference, not the information
  // frame's: twelve frames of one rate and without CRC words read as such.
  EXPECT_EQ(r.Stream.ReferenceHeader, testing::HeaderWordFor(Mp3()));
  EXPECT_FALSE(r.Stream.CrcPresent);
  // Its bitrate differs from the 128 kbit/s audio, but the mask stays full because the information
  // frame is left out of the comparison.
  EXPECT_EQ(r.ConsistencyMask, 0xFFFFFFFFu);
  // Only with a correct CRC word can the verification count be pinned to zero.
  if (row.crc == CrcWord::kCorrect) {
    EXPECT_EQ(r.BadCrcs, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LeadingInfoFrame,
    ::testing::Values(InfoRow{"XingAfterSideInfo", CrcWord::kNone, 36, "Xing"},
                      InfoRow{"InfoAfterSideInfo", CrcWord::kNone, 36, "Info"},
                      InfoRow{"XingAfterCrcAndSideInfo", CrcWord::kZero, 38, "Xing"},
                      InfoRow{"InfoWhereEncodersPutItWithCrc", CrcWord::kZero, 36, "Info"},
                      InfoRow{"InfoWhereEncodersPutItWithCorrectCrc", CrcWord::kCorrect, 36,
                              "Info"},
                      InfoRow{"VbriAtByte36", CrcWord::kNone, 36, "VBRI"}),
    [](const auto& info) { return std::string(info.param.name); });

// ffmpeg writes its information frame in plain stereo without the original
// bit, before joint-stereo audio with it.
TEST(ScanFrames, InfoFrameBitsDoNotCountAsChanges) {
  // Different channel mode and original bit from the audio that follows.
  FrameShape info = Mp3();
  info.mode = kStereo;
  info.original = false;
  FrameShape audio = Mp3();
  audio.mode = kJointStereo;
  audio.mode_extension = 2;
  const Bytes block = testing::Join(
      {testing::Junk(5), WithTag(info, 36, "Info"), testing::MakeFrames(audio, 10)});
  const ScanResult r = Scan(block);
  EXPECT_EQ(r.XingFrameSize, 417u);
  // The information frame lies after five junk bytes and still counts as the leading one.
  EXPECT_EQ(r.XingFrameOffset, 5u);
  EXPECT_EQ(r.FirstHeaderOffset, 5u);
  EXPECT_EQ(r.Stream.ReferenceHeader, testing::HeaderWordFor(audio));
  EXPECT_EQ(r.Stream.ChannelMode, kJointStereo);
  EXPECT_EQ(r.ConsistencyMask & (kChannelModeMask | kOriginalMask),
            kChannelModeMask | kOriginalMask);
}

// A tagged frame after three audio frames is not a leading information frame, so it is counted as
// the fourth of twelve.
TEST(ScanFrames, InfoFrameLaterInTheStreamIsAudio) {
  const Bytes block = testing::Join(
      {testing::MakeFrames(Mp3(), 3), WithTag(Mp3(), 36, "Xing"), testing::MakeFrames(Mp3(), 8)});
  const ScanResult r = Scan(block);
  EXPECT_EQ(r.XingFrameSize, 0u);
  EXPECT_EQ(r.Frames.FrameCount, 12);
}

// The first scan leaves an information frame, gaps, bad CRCs and an incomplete end in r; scanning
// a clean block into the same r must clear each of them.
TEST(ScanFrames, ARescanResetsEveryOutput) {
  FrameShape zero_crc = Mp3();
  zero_crc.crc = CrcWord::kZero;
  ScanResult r;
  NullProgress none;
  const Bytes first = testing::Join({WithTag(Mp3(), 36, "Xing"), testing::Junk(10),
                                     testing::MakeFrames(zero_crc, 20), testing::Junk(100)});
  ScanFrames(first.data(), static_cast<std::uint32_t>(first.size()), none, r);
  ASSERT_GT(r.BadCrcs, 0);
  const Bytes second = testing::MakeFrames(Mp3(), 15);
  ScanFrames(second.data(), static_cast<std::uint32_t>(second.size()), none, r);
  EXPECT_EQ(r.Frames.FrameCount, 15);
  EXPECT_EQ(r.MissingHeaders, 0);
  EXPECT_EQ(r.BadCrcs, 0);
  EXPECT_EQ(r.StoredCrcOr, 0);
  EXPECT_EQ(r.XingFrameSize, 0u);
  EXPECT_FALSE(r.LastFrameIncomplete);
  EXPECT_FALSE(r.Stream.CrcPresent);
  EXPECT_EQ(r.ConsistencyMask, 0xFFFFFFFFu);
}

// Each round builds 1 to 30 frames of one of five shapes and applies 0 to 11 edits: a random byte,
// a forced 0xFF that can fake a sync, or a truncation.
TEST(ScanFrames, DamagedStreamsNeverReadOutsideTheBlock) {
  // Frames of every layer cut, flipped and spliced at random. Run under the
  // sanitizers this is what proves the bounds; here it also checks the
  // table's invariants.
  std::mt19937 random(20261213);
  const FrameShape kinds[] = {Mp3(), Mp3(32),
                              [] {
                                FrameShape s;
                                s.layer = kLayer2;
                                s.kbps = 192;
                                s.crc = CrcWord::kCorrect;
                                return s;
                              }(),
                              [] {
                                FrameShape s;
                                s.layer = kLayer1;
                                s.kbps = 64;
                                s.hz = 48000;
                                s.crc = CrcWord::kWrong;
                                return s;
                              }(),
                              [] {
                                FrameShape s;
                                s.version = kMpeg25;
                                s.hz = 8000;
                                s.kbps = 8;
                                s.crc = CrcWord::kCorrect;
                                return s;
                              }()};
  for (int round = 0; round < 300; ++round) {
    Bytes block = testing::MakeFrames(kinds[round % 5], 1 + static_cast<int>(random() % 30));
    for (int edit = static_cast<int>(random() % 12); edit > 0; --edit) {
      const std::size_t at = random() % block.size();
      switch (random() % 3) {
        case 0:
          block[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          block[at] = 0xFF;
          break;
        case 2:
          // Truncating to at + 1 keeps at least one byte, so later edits always find a position to
          // change.
          block.resize(at + 1);
          break;
      }
    }
    SCOPED_TRACE(round);
    try {
      const ScanResult r = Scan(block);
      std::uint64_t end = 0;
      // Frames must come in order without overlap, each longer than its header and side
      // information, and the last must end inside the block.
      for (const FrameRecord& f : r.Frames) {
        EXPECT_GE(f.Offset, end);
        end = std::uint64_t{f.Offset} + f.Size;
        EXPECT_GT(f.Size, f.HeaderLength);
      }
      EXPECT_LE(end, block.size());
    } catch (const trimException& e) {
      EXPECT_STREQ(e.what(), kNoMpegHeaderMessage);
    }
  }
}

// ---- streams that change format, junk in front -------------------------------

FrameShape Shape(unsigned version, unsigned kbps, unsigned hz) {
  // Layer III shape for the given version, bitrate and sample rate.
  return testing::ShapeOf(version, kLayer3, kbps, hz);
}

// kStreamKeyMask keeps version, layer and sample-rate index, so bitrate, CRC, padding and channel
// mode may change within one stream.
TEST(StreamKey, VersionLayerAndSampleRateIndexBelongToTheKey) {
  const std::uint32_t base = testing::HeaderWordFor(Mp3());
  struct Row {
    const char* name;
    FrameShape shape;
    bool same;
  };
  FrameShape other_bitrate = Mp3(320);
  FrameShape with_crc = Mp3();
  with_crc.crc = CrcWord::kCorrect;
  FrameShape padded = Mp3();
  padded.padding = true;
  FrameShape mono = Mp3();
  mono.mode = kSingleChannel;
  const Row rows[] = {
      {"bitrate", other_bitrate, true},
      {"CRC word", with_crc, true},
      {"padding", padded, true},
      {"channel mode", mono, true},
      {"MPEG-2, same rate index", Shape(kMpeg2, 64, 22050), false},
      {"MPEG 2.5, same rate index", Shape(kMpeg25, 32, 11025), false},
      {"48000 Hz", Shape(kMpeg1, 128, 48000), false},
      {"Layer II", testing::ShapeOf(kMpeg1, kLayer2, 128, 44100), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ((testing::HeaderWordFor(row.shape) & kStreamKeyMask) == (base & kStreamKeyMask),
              row.same)
        << row.name;
  }
}

// A usable header has the sync, no reserved version, layer or sample-rate index, and a bitrate
// index other than 0 (free format) or 15.
TEST(IsUsableHeader, SyncKnownFieldsAndAUsableBitrate) {
  FrameShape free_format = Mp3();
  free_format.bitrate_index = 0;
  FrameShape forbidden = Mp3();
  forbidden.bitrate_index = 15;
  EXPECT_TRUE(IsUsableHeader(testing::HeaderWordFor(Mp3())));
  EXPECT_TRUE(IsUsableHeader(testing::HeaderWordFor(Shape(kMpeg25, 8, 8000))));
  EXPECT_FALSE(IsUsableHeader(testing::HeaderWordFor(free_format)));
  EXPECT_FALSE(IsUsableHeader(testing::HeaderWordFor(forbidden)));
  EXPECT_FALSE(IsUsableHeader(0x0090FBFFu ^ 0x00001000u));  // reserved version
  EXPECT_FALSE(IsUsableHeader(0x0090F9FFu & ~0x00000600u));  // reserved layer
  EXPECT_FALSE(IsUsableHeader(0x009CFBFFu));                 // reserved sample rate
  EXPECT_FALSE(IsUsableHeader(0x0090FBFEu));                 // no sync
}

// Four bytes or fewer left after the position means no whole header fits; a position past the
// block counts the same.
TEST(NoRoomForHeader, FourBytesOrFewerLeft) {
  EXPECT_FALSE(NoRoomForHeader(95, 100));
  EXPECT_TRUE(NoRoomForHeader(96, 100));
  EXPECT_TRUE(NoRoomForHeader(100, 100));
  EXPECT_TRUE(NoRoomForHeader(417, 100));  // the frame runs past the block
}

// A first header is confirmed when the word at the end of its own frame has the same key and a
// usable bitrate, or when no header fits there.
TEST(FirstHeaderConfirmed, TheWordAfterItsFrameDecides) {
  const Bytes frame = testing::MakeFrame(Mp3());
  FrameShape padded = Mp3();
  padded.padding = true;
  // 72 * 64000 / 22050 = 208 bytes, from the MPEG-2 Layer III formula.
  FrameShape mpeg2 = Shape(kMpeg2, 64, 22050);  // measured with its own tables: 208 bytes
  struct Row {
    const char* name;
    Bytes block;
    bool confirmed;
  };
  const Row rows[] = {
      {"a frame of the same stream", testing::Join({frame, frame}), true},
      {"another bitrate", testing::Join({frame, testing::MakeFrame(Mp3(320))}), true},
      {"junk", testing::Join({frame, testing::Junk(500)}), false},
      {"a frame of another rate",
       testing::Join({frame, testing::MakeFrame(Shape(kMpeg1, 128, 48000))}), false},
      {"a header with a forbidden bitrate",
       testing::Join({frame, Bytes{0xFF, 0xFB, 0xF0, 0x64}, testing::Junk(500)}), false},
      {"nothing after it", frame, true},
      {"four bytes after it", testing::Join({frame, testing::Junk(4)}), true},
      {"five bytes after it", testing::Join({frame, testing::Junk(5)}), false},
      {"cut short", Bytes(frame.begin(), frame.begin() + 100), true},
      {"its padding slot counts",
       testing::Join({testing::MakeFrame(padded), frame}), true},
      {"MPEG-2 measured as MPEG-2",
       testing::Join({testing::MakeFrame(mpeg2), testing::MakeFrame(mpeg2)}), true},
  };
  for (const Row& row : rows) {
    const std::uint32_t w = ReadHeaderWord(row.block.data());
    EXPECT_EQ(FirstHeaderConfirmed(row.block.data(), row.block.size(), 0, w), row.confirmed)
        << row.name;
  }
}

// At 834 the two frames end and junk begins; 840 leaves 10 - 6 = 4 bytes, too few for a header,
// which counts as confirmed.
TEST(ResyncConfirmed, AKeyMatchOrNoRoom) {
  const std::uint32_t key = testing::HeaderWordFor(Mp3()) & kStreamKeyMask;
  const Bytes block = testing::Join({testing::MakeFrames(Mp3(), 2), testing::Junk(10)});
  EXPECT_TRUE(ResyncConfirmed(block.data(), block.size(), 417, key));
  EXPECT_FALSE(ResyncConfirmed(block.data(), block.size(), 418, key));
  EXPECT_FALSE(ResyncConfirmed(block.data(), block.size(), 834, key));  // junk
  EXPECT_TRUE(ResyncConfirmed(block.data(), block.size(), 840, key));   // 4 bytes left
  EXPECT_TRUE(ResyncConfirmed(block.data(), block.size(), 9000, key));  // past the end
}

// A second stream with another version or sample rate has another key, so all its frames together
// form one gap to the end of the block.
TEST(ScanFrames, JoinedStreamsOfAnotherRateAreOneGap) {
  struct Row {
    const char* name;
    FrameShape second;
  };
  const Row rows[] = {
      {"44100 then 48000 Hz", Shape(kMpeg1, 128, 48000)},
      {"MPEG-1 then MPEG-2", Shape(kMpeg2, 64, 22050)},
      {"MPEG-1 then MPEG 2.5", Shape(kMpeg25, 32, 11025)},
  };
  for (const Row& row : rows) {
    const ScanResult r = Scan(testing::Join({testing::MakeFrames(Mp3(), 30),
                                             testing::MakeFrames(row.second, 40)}));
    EXPECT_EQ(r.Frames.FrameCount, 30) << row.name;
    EXPECT_EQ(r.MissingHeaders, 1) << row.name;
    EXPECT_TRUE(r.LastFrameIncomplete) << row.name;
    EXPECT_EQ(SizesOf(r), std::vector<std::size_t>(30, 417)) << row.name;
  }
}

// The fake word sits at byte 700 of the foreign run; its 64 kbit/s frame of 208 bytes ends where
// no header of the stream lies.
TEST(ScanFrames, AFalseSyncInAForeignStreamIsNotTaken) {
  // A word with the stream's key in the middle of a foreign stream, with no
  // header where its frame would end: after the gap the search passes it
  // and takes the stream's own frames when they come back.
  const Bytes foreign = testing::MakeFrames(Shape(kMpeg1, 128, 48000), 4);
  Bytes trap = foreign;
  const std::uint32_t fake = testing::HeaderWordFor(Mp3(64));
  for (int i = 0; i < 4; ++i) trap[700 + i] = static_cast<std::uint8_t>(fake >> (8 * i));
  const Bytes block =
      testing::Join({testing::MakeFrames(Mp3(), 12), trap, testing::MakeFrames(Mp3(), 12)});
  const ScanResult r = Scan(block);
  EXPECT_EQ(r.Frames.FrameCount, 24);
  EXPECT_EQ(r.MissingHeaders, 1);
  // The walk resumes right after the foreign run.
  EXPECT_EQ(r.Frames[12].Offset, 12 * 417 + trap.size());
  EXPECT_FALSE(r.LastFrameIncomplete);
}

// The fake 160 kbit/s frame is 144 * 160000 / 44100 = 522 bytes, so it ends at byte 1522, still
// inside the junk.
TEST(ScanFrames, AFalseHeaderInJunkInFrontIsPassedOver) {
  // A usable header in the junk whose frame ends in more junk starts no stream.
  Bytes junk = testing::Junk(3000);
  const std::uint32_t fake = testing::HeaderWordFor(Shape(kMpeg1, 160, 44100));
  for (int i = 0; i < 4; ++i) junk[1000 + i] = static_cast<std::uint8_t>(fake >> (8 * i));
  const ScanResult r = Scan(testing::Join({junk, testing::MakeFrames(Mp3(), 20)}));
  EXPECT_EQ(r.FirstHeaderOffset, 3000u);
  EXPECT_EQ(r.Frames.FrameCount, 20);
  EXPECT_EQ(r.MissingHeaders, 0);
}

}  // namespace
}  // namespace vestrak
