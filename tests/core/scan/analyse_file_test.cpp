#include "core/scan/analyse_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "core/base/error.h"
#include "core/io/mapped_file.h"
#include "support/as_ordinary_user.h"
#include "support/frame_builder.h"
#include "support/real_files.h"
#include "support/temp_dir.h"
#include "text/display_text.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;
using testing::Mp3;
using testing::Payload;
using testing::Quiet;

// Runs the open sequence on a copy of `bytes` held in an allocation of
// exactly its size, so the sanitizers catch any read past the file.
AnalysisReport Analyse(const Bytes& bytes) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  AnalysisReport report;
  NullProgress progress;
  AnalyseData(exact.get(), static_cast<std::uint32_t>(bytes.size()), progress, report);
  return report;
}

std::string AnalyseError(const Bytes& bytes) {
  try {
    Analyse(bytes);
  } catch (const trimException& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::uint32_t> OffsetsOf(const AnalysisReport& r) {
  std::vector<std::uint32_t> out;
  for (const FrameRecord& f : r.Frames) out.push_back(f.Offset);
  return out;
}

std::vector<std::uint32_t> EveryFrame(std::uint32_t start, int count, std::uint32_t size = 417) {
  return testing::Offsets(start, std::vector<std::size_t>(static_cast<std::size_t>(count), size));
}

// The layout ffmpeg writes: "fmt " of 30 bytes, "fact", an odd-sized "LIST"
// chunk with its pad byte, then "data" at byte 104.
Bytes RiffWithList(std::size_t data_length) {
  Bytes riff = testing::RiffHeader(70, data_length);
  Bytes list = testing::Text("LIST");
  const std::uint8_t list_size = 25;
  testing::Append(list, Bytes{list_size, 0, 0, 0});
  testing::Append(list, testing::Filled(list_size + 1, 'i'));
  riff.insert(riff.begin() + 62, list.begin(), list.end());
  return riff;
}

// ---- the file around the stream ------------------------------------------

TEST(DetectRiffHeader, SeventyBytesBeginningRiff) {
  AnalysisReport report;
  Bytes riff = testing::RiffHeader(70, 0);
  EXPECT_TRUE(DetectRiffHeader(riff.data(), 70, report));
  EXPECT_TRUE(report.RiffHeader);
  EXPECT_FALSE(DetectRiffHeader(riff.data(), 69, report));  // too short, whatever it begins with
  EXPECT_FALSE(report.RiffHeader);
  riff[3] = 'X';  // "RIFX"
  EXPECT_FALSE(DetectRiffHeader(riff.data(), 70, report));
}

TEST(FindRiffDataOffset, WalksTheChunksToTheData) {
  const auto le32 = [](Bytes bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
  };
  const Bytes riff = testing::RiffHeader(70, 0);  // fmt at 12, fact at 50, data at 62
  struct Row {
    const char* name;
    Bytes file;
    std::uint32_t offset;
  };
  const Row rows[] = {
      {"70-byte layout", riff, 70},
      {"72-byte layout", testing::RiffHeader(72, 0), 72},
      {"with a LIST chunk", RiffWithList(0), 104},
      {"not WAVE", le32(riff, 8, 0x49564141), 0},
      {"fmt size past the end", le32(riff, 16, 0xFFFFFFF0u), 0},
      {"fmt size odd: a pad byte follows", le32(riff, 16, 29), 70},
      {"no data chunk", Bytes(riff.begin(), riff.begin() + 62), 0},
      {"data header cut short", Bytes(riff.begin(), riff.begin() + 69), 0},
      {"data header whole, no payload", Bytes(riff.begin(), riff.begin() + 70), 70},
      {"too short for WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FindRiffDataOffset(row.file.data(), static_cast<std::uint32_t>(row.file.size())),
              row.offset)
        << row.name;
  }
}

TEST(CaptureId3v1Tag, TakesATrailingTagOffTheData) {
  const Bytes tag = testing::Id3v1("Title");
  const Bytes file = testing::Join({testing::Junk(10), tag});
  AnalysisReport report;
  std::uint32_t size = static_cast<std::uint32_t>(file.size());
  CaptureId3v1Tag(file.data(), size, report);
  EXPECT_TRUE(report.Id3Present);
  EXPECT_EQ(size, 10u);
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), report.Id3Tag.Bytes.begin()));

  // The last 128 bytes are copied even when they are no tag; "tag" is not "TAG".
  Bytes lower = file;
  lower[10] = 't';
  size = static_cast<std::uint32_t>(lower.size());
  report.Id3Present = true;
  CaptureId3v1Tag(lower.data(), size, report);
  EXPECT_FALSE(report.Id3Present);
  EXPECT_EQ(size, lower.size());
  EXPECT_EQ(report.Id3Tag.Bytes[0], 't');

  // Shorter than a tag: nothing is taken.
  const Bytes short_file(tag.begin(), tag.begin() + 127);
  size = 127;
  CaptureId3v1Tag(short_file.data(), size, report);
  EXPECT_FALSE(report.Id3Present);
  EXPECT_EQ(size, 127u);
}

TEST(AnalyseData, ScannerNeverSeesTheId3v1Tag) {
  // Seen by the scanner, the tag would be a gap and an incomplete last frame.
  const Bytes file = testing::Join({testing::MakeFrames(Mp3(), 15), testing::Id3v1("Title")});
  const AnalysisReport r = Analyse(file);
  EXPECT_TRUE(r.Id3Present);
  EXPECT_EQ(r.FileSize, file.size());
  EXPECT_EQ(r.Frames.FrameCount, 15);
  EXPECT_EQ(r.MissingHeaders, 0);
  EXPECT_FALSE(r.LastFrameIncomplete);
}

struct Id3v2Row {
  const char* name;
  Bytes file;
  std::uint32_t expected;
};
void PrintTo(const Id3v2Row& row, std::ostream* os) {
  *os << row.name;
}

class MeasureId3v2 : public ::testing::TestWithParam<Id3v2Row> {};

TEST_P(MeasureId3v2, FindsWholeTagsAtTheStart) {
  const Id3v2Row& row = GetParam();
  EXPECT_EQ(MeasureId3v2Tags(row.file.data(), static_cast<std::uint32_t>(row.file.size())),
            row.expected);
}

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes WithoutLastByte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

const Bytes kAudio = testing::MakeFrames(Mp3(), 3);

INSTANTIATE_TEST_SUITE_P(
    Rows, MeasureId3v2,
    ::testing::Values(
        Id3v2Row{"None", kAudio, 0},
        Id3v2Row{"Version22", testing::Join({testing::Id3v2(100, 2), kAudio}), 110},
        Id3v2Row{"Version23", testing::Join({testing::Id3v2(100, 3), kAudio}), 110},
        Id3v2Row{"Version24", testing::Join({testing::Id3v2(100, 4), kAudio}), 110},
        Id3v2Row{"Version24Footer", testing::Join({testing::Id3v2(100, 4, true), kAudio}), 120},
        // The footer flag means nothing before 2.4.
        Id3v2Row{"Version23FooterFlag", testing::Join({testing::Id3v2(100, 3, true), kAudio}), 110},
        // 2^21 + 2^14 + 2^7 + 1 in four 7-bit bytes.
        Id3v2Row{"SynchsafeSize",
                 testing::Join({testing::Id3v2((1u << 21) + (1u << 14) + (1u << 7) + 1), kAudio}),
                 (1u << 21) + (1u << 14) + (1u << 7) + 1 + 10},
        Id3v2Row{"SeveralInARow",
                 testing::Join({testing::Id3v2(100, 3), testing::Id3v2(50, 4, true),
                                testing::Id3v2(0, 2), kAudio}),
                 110 + 70 + 10},
        Id3v2Row{"ExactlyTheWholeFile", testing::Id3v2(100, 3), 110},
        Id3v2Row{"Version5", WithByte(testing::Join({testing::Id3v2(100, 3), kAudio}), 3, 5), 0},
        Id3v2Row{"Version1", WithByte(testing::Join({testing::Id3v2(100, 3), kAudio}), 3, 1), 0},
        Id3v2Row{"RevisionFF", WithByte(testing::Join({testing::Id3v2(100, 3), kAudio}), 4, 0xFF),
                 0},
        Id3v2Row{"SizeNotSynchsafe",
                 WithByte(testing::Join({testing::Id3v2(100, 3), kAudio}), 9, 0x80 | 100), 0},
        Id3v2Row{"LowerCase", WithByte(testing::Join({testing::Id3v2(100, 3), kAudio}), 0, 'i'), 0},
        Id3v2Row{"ShorterThanAHeader", testing::Text("ID3\x03"), 0},
        // A second tag that does not fit ends the run after the first.
        Id3v2Row{"SecondRunsPastTheEnd",
                 WithoutLastByte(testing::Join({testing::Id3v2(100, 3), testing::Id3v2(100, 3)})),
                 110}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasureId3v2, DeclaredLengthPastTheEndIsNoTag) {
  const Bytes tag = testing::Id3v2(100, 3);
  EXPECT_EQ(MeasureId3v2Tags(tag.data(), 110), 110u);
  EXPECT_EQ(MeasureId3v2Tags(tag.data(), 109), 0u);
}

// A cover picture whose bytes hold frame headers: scanned as leading junk it
// would give false frames, or, being long, make the open fail.
Bytes CoverWithFalseFrames(std::size_t length) {
  Bytes body = testing::Junk(length);
  const Bytes stray = testing::MakeFrames(Mp3(64), 3);
  std::copy(stray.begin(), stray.end(), body.begin() + 1000);
  return body;
}

Bytes Id3v2Holding(const Bytes& body) {
  Bytes tag = testing::Id3v2(body.size(), 3);
  std::copy(body.begin(), body.end(), tag.begin() + 10);
  return tag;
}

TEST(AnalyseData, LeadingId3v2TagsAreNotScanned) {
  const Bytes tag = Id3v2Holding(CoverWithFalseFrames(150000));
  const Bytes file = testing::Join({tag, testing::MakeFrames(Mp3(), 20)});
  const AnalysisReport r = Analyse(file);
  EXPECT_EQ(r.Id3v2Size, tag.size());
  EXPECT_EQ(r.Frames.FrameCount, 20);
  EXPECT_EQ(OffsetsOf(r), EveryFrame(static_cast<std::uint32_t>(tag.size()), 20));
  EXPECT_EQ(r.FirstHeaderOffset, 0u);
  EXPECT_FALSE(FirstFrameMissing(r));
  EXPECT_FALSE(r.FirstFramesInvalid);
  EXPECT_EQ(r.ConsistencyMask, 0xFFFFFFFFu);  // no 64 kbit/s frame from the picture
}

TEST(AnalyseData, LongId3v2TagDoesNotCountAgainstAShortStream) {
  // Two MiB of picture would ask for 33 frames of a stream that has 20.
  const Bytes tag = Id3v2Holding(testing::Junk(2u << 20));
  const AnalysisReport r = Analyse(testing::Join({tag, testing::MakeFrames(Mp3(), 20)}));
  EXPECT_EQ(r.Frames.FrameCount, 20);
  EXPECT_EQ(r.Frames[0].Offset, tag.size());
}

TEST(AnalyseData, Id3v2TagRunningIntoTheId3v1TagIsNoTag) {
  // The ID3v1 tag is taken off first, so a "tag" that would need its bytes
  // runs past the end and is scanned as junk.
  const Bytes frames = testing::MakeFrames(Mp3(), 20);
  const Bytes header = testing::Id3v2(frames.size() + 50, 3);
  const AnalysisReport r = Analyse(
      testing::Join({Bytes(header.begin(), header.begin() + 10), frames, testing::Id3v1("Title")}));
  EXPECT_EQ(r.Id3v2Size, 0u);
  EXPECT_TRUE(r.Id3Present);
  EXPECT_EQ(r.Frames.FrameCount, 20);
  EXPECT_EQ(r.FirstHeaderOffset, 10u);
}

// ---- where the stream starts -------------------------------------------------

struct StartRow {
  const char* name;
  Bytes prefix;
  bool riff;
  bool first_frame_missing;
};
void PrintTo(const StartRow& row, std::ostream* os) {
  *os << row.name;
}

class StreamStart : public ::testing::TestWithParam<StartRow> {};

TEST_P(StreamStart, FirstFrameMissing) {
  const StartRow& row = GetParam();
  const Bytes frames = testing::MakeFrames(Mp3(), 20);
  const AnalysisReport r = Analyse(testing::Join({row.prefix, frames}));
  EXPECT_EQ(r.RiffHeader, row.riff);
  EXPECT_EQ(FirstFrameMissing(r), row.first_frame_missing);
  EXPECT_EQ(r.FirstHeaderOffset, row.prefix.size());
  EXPECT_EQ(OffsetsOf(r), EveryFrame(static_cast<std::uint32_t>(row.prefix.size()), 20));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StreamStart,
    ::testing::Values(StartRow{"RawAtZero", {}, false, false},
                      StartRow{"RawAfterOneByte", testing::Junk(1), false, true},
                      StartRow{"RawAfterJunk", testing::Junk(417), false, true},
                      StartRow{"RiffAt70", testing::RiffHeader(70, 8340), true, false},
                      StartRow{"RiffAt72", testing::RiffHeader(72, 8340), true, false},
                      // The data chunk's payload starts the stream, wherever
                      // the chunks before it put it.
                      StartRow{"RiffAt58", testing::RiffHeader(58, 8340), true, false},
                      StartRow{"RiffAt100", testing::RiffHeader(100, 8340), true, false},
                      StartRow{"RiffWithListChunk", RiffWithList(8340), true, false},
                      StartRow{"RiffFramesBeforeTheData",
                               testing::Join({testing::RiffHeader(70, 8757), testing::Junk(417)}),
                               true, true},
                      // Not a RIFF file: the wrapper offsets mean nothing.
                      StartRow{"JunkOf70", testing::Junk(70), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the attempts --------------------------------------------------------------

struct AcceptRow {
  const char* name;
  std::function<Bytes()> make;
  std::string error;  // empty when accepted
  std::int32_t frames;
  std::int32_t missing;
  bool first_frames_invalid;
};
void PrintTo(const AcceptRow& row, std::ostream* os) {
  *os << row.name;
}

class Acceptance : public ::testing::TestWithParam<AcceptRow> {};

TEST_P(Acceptance, ThreeTestsDecide) {
  const AcceptRow& row = GetParam();
  const Bytes file = row.make();
  if (!row.error.empty()) {
    EXPECT_EQ(AnalyseError(file), row.error);
    return;
  }
  const AnalysisReport r = Analyse(file);
  EXPECT_EQ(r.Frames.FrameCount, row.frames);
  EXPECT_EQ(r.MissingHeaders, row.missing);
  EXPECT_EQ(r.FirstFramesInvalid, row.first_frames_invalid);
}

// `count` silent frames (no false sync inside them) spread over a file of
// exactly 31 x 65536 - 1 bytes: junk of under a MiB before them, one gap of
// under a MiB in the middle.
Bytes SparseFrames(int count) {
  constexpr std::size_t kLength = 31 * 65536 - 1;
  constexpr std::size_t kLead = 1000000;
  const Bytes first = testing::MakeFrames(Quiet(Mp3()), count / 2);
  const Bytes second = testing::MakeFrames(Quiet(Mp3()), count - count / 2);
  const std::size_t gap = kLength - kLead - first.size() - second.size();
  return testing::Join({testing::Junk(kLead), first, testing::Junk(gap, 9), second});
}

// 100 frames with `gaps` short runs of junk, one after each of frames 1 to
// `gaps`, each a missing header.
Bytes FramesWithGaps(int gaps) {
  Bytes out;
  for (int i = 0; i < 100; ++i) {
    FrameShape shape = Quiet(Mp3());
    shape.seed = static_cast<std::uint32_t>(i);
    testing::Append(out, testing::MakeFrame(shape));
    if (i >= 1 && i <= gaps) testing::Append(out, testing::Junk(5, static_cast<std::uint32_t>(i)));
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Acceptance,
    ::testing::Values(
        AcceptRow{"ElevenFrames", [] { return testing::MakeFrames(Quiet(Mp3()), 11); }, "", 11, 0,
                  false},
        // Each retry starts one frame further on, so ten frames never make it.
        AcceptRow{"TenFrames", [] { return testing::MakeFrames(Quiet(Mp3()), 10); },
                  kNotMpegFileMessage, 0, 0, false},
        // The second attempt, 4 bytes into the only frame, finds no header.
        AcceptRow{"OneFrame", [] { return testing::MakeFrame(Quiet(Mp3())); }, kNoMpegHeaderMessage,
                  0, 0, false},
        // Thirty whole 64 KiB units ask for 31 frames. The first attempt is
        // rejected; the second block, 1000004 bytes shorter, takes the rest.
        AcceptRow{"ThirtyFramesIn31Units", [] { return SparseFrames(30); }, "", 29, 1, true},
        AcceptRow{"ThirtyOneFramesIn31Units", [] { return SparseFrames(31); }, "", 31, 1, false},
        // A frame found after a gap is taken only when a header follows it:
        // frames 2 to `gaps`, each with junk after it, are passed over with
        // the junk, one gap in all. (Before that rule each was a frame and
        // each gap a missing header, and 89 of them in 100 frames failed the
        // missing-header test.)
        AcceptRow{"EightyNineIsolatedFrames", [] { return FramesWithGaps(89); }, "", 12, 1, false},
        AcceptRow{"EightyEightIsolatedFrames", [] { return FramesWithGaps(88); }, "", 13, 1, false},
        AcceptRow{"Text", [] { return testing::Text(std::string(3000, 'x') + "\nplain text\n"); },
                  kNoMpegHeaderMessage, 0, 0, false},
        // A later attempt that finds no header at all ends with the scanner's message.
        AcceptRow{"NoHeaderOnRetry",
                  [] {
                    return testing::Join({testing::MakeFrame(Quiet(Mp3())), testing::Junk(500)});
                  },
                  kNoMpegHeaderMessage, 0, 0, false},
        AcceptRow{"Empty", [] { return Bytes{}; }, kNoMpegHeaderMessage, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyseData, TooManyFramesForTheWindow) {
  FrameShape small;
  small.version = kMpeg25;
  small.hz = 8000;
  small.kbps = 8;
  small.payload = Payload::kZeros;
  EXPECT_EQ(AnalyseError(testing::MakeFrames(small, FrameTable::kWindowMaxFrames + 1)),
            kFileTooBigMessage);
  EXPECT_EQ(Analyse(testing::MakeFrames(small, FrameTable::kWindowMaxFrames)).Frames.FrameCount,
            FrameTable::kWindowMaxFrames);
}

TEST(AnalyseData, RetryAfterAStraySyncGivesFileOffsets) {
  // Two Layer II frames in the leading junk, the first confirmed by the
  // second, fix the wrong stream; the walk then finds no Layer III frame and
  // the attempt is rejected with two frames.
  FrameShape stray = Quiet(Mp3());
  stray.layer = kLayer2;
  const Bytes prefix = testing::Join(
      {testing::Junk(300), testing::MakeFrames(stray, 2), testing::Junk(50)});
  const Bytes file = testing::Join({prefix, testing::MakeFrames(Mp3(), 20)});
  const AnalysisReport r = Analyse(file);
  EXPECT_TRUE(r.FirstFramesInvalid);
  EXPECT_EQ(r.Stream.LayerIndex, kLayer3);
  EXPECT_EQ(OffsetsOf(r), EveryFrame(static_cast<std::uint32_t>(prefix.size()), 20));
  // Measured from the second block, which starts 4 bytes into the first
  // stray frame; the second one, with junk after it, starts no stream.
  EXPECT_EQ(r.FirstHeaderOffset, prefix.size() - 304);
  EXPECT_TRUE(FirstFrameMissing(r));
}

TEST(AnalyseData, AStrayHeaderInJunkIsPassedOver) {
  // One Layer II frame with junk after it: the word where it ends is no
  // header, so the search goes on and the first attempt finds the stream.
  FrameShape stray = Quiet(Mp3());
  stray.layer = kLayer2;
  const Bytes prefix =
      testing::Join({testing::Junk(300), testing::MakeFrame(stray), testing::Junk(50)});
  const AnalysisReport r = Analyse(testing::Join({prefix, testing::MakeFrames(Mp3(), 20)}));
  EXPECT_FALSE(r.FirstFramesInvalid);
  EXPECT_EQ(r.FirstHeaderOffset, prefix.size());
  EXPECT_EQ(OffsetsOf(r), EveryFrame(static_cast<std::uint32_t>(prefix.size()), 20));
  EXPECT_TRUE(FirstFrameMissing(r));
}

TEST(AnalyseData, RetriesStartAfterTheId3v2Tags) {
  const Bytes tag = testing::Id3v2(500, 4);
  FrameShape stray = Quiet(Mp3());
  stray.layer = kLayer2;
  const Bytes file = testing::Join(
      {tag, testing::MakeFrames(stray, 2), testing::Junk(50), testing::MakeFrames(Mp3(), 20)});
  const AnalysisReport r = Analyse(file);
  EXPECT_TRUE(r.FirstFramesInvalid);
  EXPECT_EQ(OffsetsOf(r), EveryFrame(510 + 2 * 417 + 50, 20));
}

// ---- derived values ------------------------------------------------------------

Bytes XingFrame(FrameShape shape) {
  shape.payload = Payload::kZeros;
  Bytes frame = testing::MakeFrame(shape);
  const std::size_t at = 4 + (shape.crc == CrcWord::kNone ? 0 : 2) + testing::SideInfoBytes(shape);
  std::memcpy(frame.data() + at, "Xing", 4);
  return frame;
}

FrameShape With(FrameShape shape, const std::function<void(FrameShape&)>& change) {
  change(shape);
  return shape;
}

struct DerivedRow {
  const char* name;
  Bytes file;
  bool vbr;
  const char* crc;
  std::vector<std::string> fields;
  const char* type;
};
void PrintTo(const DerivedRow& row, std::ostream* os) {
  *os << row.name;
}

class Derived : public ::testing::TestWithParam<DerivedRow> {};

TEST_P(Derived, FromTheReport) {
  const DerivedRow& row = GetParam();
  const AnalysisReport r = Analyse(row.file);
  EXPECT_EQ(IsVbr(r), row.vbr);
  EXPECT_STREQ(CrcStateText(CrcStateOf(r)), row.crc);
  EXPECT_EQ(InconsistentFieldTexts(r), row.fields);
  EXPECT_EQ(StreamTypeText(r), row.type);
}

const std::vector<std::string> kNone = {"- none -"};
const FrameShape kMonoMpeg2 = With(Mp3(64), [](FrameShape& s) {
  s.version = kMpeg2;
  s.hz = 22050;
  s.mode = kSingleChannel;
});

INSTANTIATE_TEST_SUITE_P(
    Rows, Derived,
    ::testing::Values(
        DerivedRow{"ConstantRate", testing::MakeFrames(Mp3(), 20), false, "no", kNone,
                   "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{"OneFrameOfAnotherRate",
                   testing::Join({testing::MakeFrames(Mp3(), 10), testing::MakeFrame(Mp3(160)),
                                  testing::MakeFrames(Mp3(), 10)}),
                   true, "no", kNone, "MPEG 1 layer III - VBR 44100Hz joint-stereo"},
        // The first audio frame's header is the reference: an information
        // frame at another rate makes no VBR, two rates of audio do.
        DerivedRow{
            "XingThenOneRate",
            testing::Join({XingFrame(kMonoMpeg2),
                           testing::MakeFrames(With(kMonoMpeg2, [](FrameShape& s) { s.kbps = 32; }),
                                               20)}),
            false, "no", kNone, "MPEG 2 layer III - 32kbps 22050Hz single-channel"},
        DerivedRow{
            "XingThenTwoRates",
            testing::Join({XingFrame(kMonoMpeg2),
                           testing::MakeFrames(With(kMonoMpeg2, [](FrameShape& s) { s.kbps = 32; }),
                                               10),
                           testing::MakeFrames(kMonoMpeg2, 10)}),
            true, "no", kNone, "MPEG 2 layer III - VBR+ 22050Hz single-channel"},
        // ffmpeg's information frame: plain stereo, not original, unlike its audio.
        DerivedRow{"XingOfOtherModeAndOriginalBit",
                   testing::Join({XingFrame(With(Mp3(),
                                                 [](FrameShape& s) {
                                                   s.mode = kStereo;
                                                   s.original = false;
                                                 })),
                                  testing::MakeFrames(Mp3(), 20)}),
                   false, "no", kNone, "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{"XingSameRate",
                   testing::Join({XingFrame(Mp3()), testing::MakeFrames(Mp3(), 20)}), false, "no",
                   kNone, "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{
            "CrcCorrect",
            testing::MakeFrames(With(Mp3(), [](FrameShape& s) { s.crc = CrcWord::kCorrect; }), 20),
            false, "yes", kNone, "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{
            "OneCrcWrong",
            testing::Join(
                {testing::MakeFrames(With(Mp3(), [](FrameShape& s) { s.crc = CrcWord::kCorrect; }),
                                     10),
                 testing::MakeFrame(With(Mp3(), [](FrameShape& s) { s.crc = CrcWord::kWrong; })),
                 testing::MakeFrames(With(Mp3(), [](FrameShape& s) { s.crc = CrcWord::kCorrect; }),
                                     10)}),
            false, "bad", kNone, "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{
            "CopyrightClearedOnce",
            testing::Join(
                {testing::MakeFrames(With(Mp3(), [](FrameShape& s) { s.copyright = true; }), 10),
                 testing::MakeFrame(Mp3()),
                 testing::MakeFrames(With(Mp3(), [](FrameShape& s) { s.copyright = true; }), 10)}),
            false,
            "no",
            {"Copyright bit"},
            "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{
            "EmphasisAndChannelMode",
            testing::Join({testing::MakeFrames(Mp3(), 10),
                           testing::MakeFrame(With(Mp3(), [](FrameShape& s) { s.emphasis = 1; })),
                           testing::MakeFrame(With(Mp3(), [](FrameShape& s) { s.mode = kStereo; })),
                           testing::MakeFrames(Mp3(), 10)}),
            false,
            "no",
            {"Emphasis setting", "Channel Mode"},
            "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"},
        DerivedRow{"EveryListedField",
                   testing::Join({testing::MakeFrames(Mp3(), 10),
                                  testing::MakeFrame(With(Mp3(),
                                                          [](FrameShape& s) {
                                                            s.emphasis = 2;
                                                            s.original = false;
                                                            s.copyright = true;
                                                            s.mode = kDualChannel;
                                                            s.private_bit = true;
                                                            s.crc = CrcWord::kCorrect;
                                                          })),
                                  testing::MakeFrames(Mp3(), 10)}),
                   false,
                   "no",
                   {"Emphasis setting", "Original music", "Copyright bit", "Channel Mode",
                    "Private bit", "CRC protection"},
                   "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the leading information frame ------------------------------------------

struct InfoFrameRow {
  const char* name;
  std::size_t id3v2;      // bytes of ID3v2 tag in front
  std::size_t drop_tail;  // bytes of audio taken off the end
  bool id3v1;
  bool stale;
};
void PrintTo(const InfoFrameRow& row, std::ostream* os) {
  *os << row.name;
}

class LeadingInfoFrame : public ::testing::TestWithParam<InfoFrameRow> {};

// lame-vbr.mp3: a 417-byte Xing frame saying 124 frames, 16590 bytes.
TEST_P(LeadingInfoFrame, IsReadAndComparedWithTheFramesFound) {
  const InfoFrameRow& row = GetParam();
  Bytes audio = testing::ReadFile(testing::DataFile("lame-vbr.mp3"));
  ASSERT_EQ(audio.size(), 16590u);
  audio.resize(audio.size() - row.drop_tail);
  const Bytes file = testing::Join({row.id3v2 > 0 ? testing::Id3v2(row.id3v2) : Bytes{}, audio,
                                    row.id3v1 ? testing::Id3v1("Title") : Bytes{}});
  const AnalysisReport r = Analyse(file);
  ASSERT_TRUE(r.InfoFrame);
  EXPECT_EQ(r.XingFrameOffset, row.id3v2 > 0 ? row.id3v2 + 10 : 0);
  EXPECT_EQ(r.InfoFrame->Type, InfoFrameType::kXing);
  EXPECT_EQ(r.InfoFrame->Frames, 124u);
  EXPECT_EQ(r.InfoFrame->Bytes, 16590u);
  if (row.stale) {
    EXPECT_LT(r.Frames.FrameCount, 124);
  } else {
    EXPECT_EQ(r.Frames.FrameCount, 124);
  }
  EXPECT_EQ(r.InfoFrameStale, row.stale);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LeadingInfoFrame,
    ::testing::Values(InfoFrameRow{"AsEncoded", 0, 0, false, false},
                      InfoFrameRow{"BetweenTags", 300, 0, true, false},
                      // Frames gone from the end: the frame says too many.
                      InfoFrameRow{"TailCutShort", 0, 2000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeadingInfoFrameOfBuiltStreams, OnlyANamedFrameIsRead) {
  // Audio alone has no information frame; a VBRI frame is read as one.
  EXPECT_FALSE(Analyse(testing::MakeFrames(Mp3(), 20)).InfoFrame);
  FrameShape shape = Mp3();
  shape.payload = Payload::kZeros;
  Bytes vbri = testing::MakeFrame(shape);
  std::memcpy(vbri.data() + 36, "VBRI", 4);
  const AnalysisReport r = Analyse(testing::Join({vbri, testing::MakeFrames(Mp3(), 20)}));
  ASSERT_TRUE(r.InfoFrame);
  EXPECT_EQ(r.InfoFrame->Type, InfoFrameType::kVbri);
  EXPECT_TRUE(r.InfoFrameStale);  // its counts are zero, 20 frames follow
}

}  // namespace
}  // namespace vestrak
