// The information frame: reading what encoders wrote (with lame and
// mp3guessenc as the judges of what the real files hold), surviving frames
// that lie or stop short, and building new ones.

#include "core/mpeg/info_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mpeg/crc16_arc.h"
#include "core/mpeg/mpeg_header.h"
#include "support/frame_builder.h"
#include "support/real_files.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::DataFile;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One bit at a time from the definition: CRC-16/ARC.
std::uint16_t BitwiseArc(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

StreamParameters StreamOf(std::uint32_t w) {
  StreamParameters s;
  s.VersionIndex = static_cast<std::uint8_t>(VersionIndexOf(w));
  s.LayerIndex = static_cast<std::uint8_t>(LayerIndexOf(w));
  s.SampleRate = MpegTables::SampleRateTable[s.VersionIndex][SampleRateIndexOf(w)];
  return s;
}

// Sizes of the frames from `offset` to the end of a file without tags.
std::vector<std::uint32_t> FrameSizes(const Bytes& file, std::size_t offset) {
  std::vector<std::uint32_t> sizes;
  while (offset + 4 <= file.size()) {
    const std::uint32_t w = ReadHeaderWord(file.data() + offset);
    const std::uint32_t size = FrameLength(StreamOf(w), w) + (HasPadding(w) ? 1 : 0);
    if (!HasSync(w) || size == 0 || offset + size > file.size()) break;
    sizes.push_back(size);
    offset += size;
  }
  return sizes;
}

// ---- real encoder files ---------------------------------------------------

struct LameRow {
  const char* file;
  InfoFrameType type;
  std::uint32_t frame_size, frames, bytes, quality;
  std::uint16_t delay, padding;
};
// As mp3guessenc -v reports them.
const LameRow kLameRows[] = {
    {"lame-cbr128.mp3", InfoFrameType::kInfo, 417, 124, 52243, 57, 576, 1152},
    {"lame-vbr.mp3", InfoFrameType::kXing, 417, 124, 16590, 50, 576, 1152},
    {"lame-crc.mp3", InfoFrameType::kInfo, 192, 135, 26112, 57, 576, 1344},
};

class LameFile : public ::testing::TestWithParam<LameRow> {};

TEST_P(LameFile, ReadsWhatMp3guessencReports) {
  const LameRow& row = GetParam();
  const Bytes file = ReadAll(DataFile(row.file));
  const auto info = ReadInfoFrame(file.data(), row.frame_size);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Type, row.type);
  EXPECT_EQ(info->Flags, 0xFu);
  EXPECT_EQ(info->Frames, row.frames);
  EXPECT_EQ(info->Bytes, row.bytes);
  EXPECT_EQ(info->Quality, row.quality);
  EXPECT_TRUE(info->Toc && info->TocOrdered);
  EXPECT_FALSE(info->FieldsCutShort || info->LameCutShort);
  ASSERT_TRUE(info->Lame);
  EXPECT_EQ(info->Lame->Version(), "LAME3.100");
  EXPECT_EQ(info->Lame->Delay(), row.delay);
  EXPECT_EQ(info->Lame->Padding(), row.padding);
  EXPECT_EQ(info->Lame->MusicLength(), row.bytes);
  EXPECT_TRUE(info->TagCrcMatches);
  EXPECT_FALSE(InfoFrameIsStale(*info, row.frames, row.bytes - row.frame_size, row.frame_size));
  EXPECT_TRUE(InfoFrameIsStale(*info, row.frames - 1, row.bytes - row.frame_size, row.frame_size));
}

TEST_P(LameFile, MusicCrcAgreesWithLames) {
  const LameRow& row = GetParam();
  const Bytes file = ReadAll(DataFile(row.file));
  const auto info = ReadInfoFrame(file.data(), row.frame_size);
  ASSERT_TRUE(info && info->Lame);
  const std::uint8_t* music = file.data() + row.frame_size;
  const std::size_t length = file.size() - row.frame_size;
  EXPECT_EQ(Crc16ArcUpdate(kCrc16ArcInitial, music, length), info->Lame->MusicCrc());
}

// Given what lame had (the first audio header, the frame sizes, the quality
// and its extension), the builder makes lame's own frame, byte for byte but
// for the seek table and so the tag CRC over it: lame fills the table from
// sums of bitrates, not of bytes, a few 256ths off the byte positions (the
// entries are checked by hand below; the tag CRC by reading it back).
TEST_P(LameFile, RebuildWithoutCutMatchesLamesFrame) {
  const LameRow& row = GetParam();
  const Bytes file = ReadAll(DataFile(row.file));
  const auto info = ReadInfoFrame(file.data(), row.frame_size);
  ASSERT_TRUE(info && info->Lame);
  const std::vector<std::uint32_t> sizes = FrameSizes(file, row.frame_size);
  ASSERT_EQ(sizes.size(), row.frames);
  std::vector<std::uint64_t> before = {0};
  for (std::uint32_t s : sizes) before.push_back(before.back() + s);

  const auto layout = LayOutInfoFrame(ReadHeaderWord(file.data() + row.frame_size),
                                      row.type == InfoFrameType::kXing, true);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->Size, row.frame_size);
  InfoFrameContents contents;
  contents.Frames = row.frames;
  contents.AudioBytes = before.back();
  contents.Toc = MakeInfoToc(row.frames, row.frame_size, before.back(),
                             [&](std::uint32_t n) { return before[n]; });
  contents.Quality = row.quality;
  contents.Lame = info->Lame;
  contents.MusicCrc = info->Lame->MusicCrc();
  const Bytes built = BuildInfoFrame(*layout, contents);

  const auto reread = ReadInfoFrame(built.data(), layout->Size);
  ASSERT_TRUE(reread && reread->Lame);
  EXPECT_TRUE(reread->TagCrcMatches);
  EXPECT_EQ(reread->Frames, info->Frames);
  EXPECT_EQ(reread->Bytes, info->Bytes);
  EXPECT_EQ(reread->Quality, info->Quality);
  EXPECT_EQ(reread->Lame->Delay(), row.delay);
  EXPECT_EQ(reread->Lame->Padding(), row.padding);

  const std::size_t toc_at = info->TagOffset + 16;
  const std::size_t tag_crc_at = info->TagOffset + kInfoFieldsSize + kLameTagCrcAt;
  for (std::size_t i = 0; i < row.frame_size; ++i) {
    SCOPED_TRACE(i);
    const bool toc = i >= toc_at && i < toc_at + kInfoTocSize;
    const bool tag_crc = i >= tag_crc_at && i < tag_crc_at + 2;
    if (!toc && !tag_crc) {
      EXPECT_EQ(built[i], file[i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Real, LameFile, ::testing::ValuesIn(kLameRows),
                         [](const auto& info) { return testing::TestNameOfFile(info.param.file); });

TEST(InfoFrameOfRealFiles, FilesWithoutOneHaveNone) {
  // lame writes no tag where it does not fit (32 kbit/s at 24 kHz, 16 at
  // 8 kHz); twolame writes none at all.
  for (const char* name : {"lame-mpeg2.mp3", "lame-mpeg25.mp3", "twolame-l2.mp2"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadAll(DataFile(name));
    const std::uint32_t w = ReadHeaderWord(file.data());
    const std::uint32_t size = FrameLength(StreamOf(w), w) + (HasPadding(w) ? 1 : 0);
    EXPECT_FALSE(ReadInfoFrame(file.data(), size));
  }
}

// ---- hostile frames -------------------------------------------------------

// A 417-byte MPEG-1 frame with "Xing" at 36 and every field after it.
Bytes HandMadeXing(std::uint32_t frames, std::uint32_t bytes, bool ordered_toc) {
  testing::FrameShape shape;
  shape.payload = testing::Payload::kZeros;
  Bytes f = testing::MakeFrame(shape);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  std::memcpy(&f[36], "Xing", 4);
  put32(40, 0xF);
  put32(44, frames);
  put32(48, bytes);
  for (int i = 0; i < 100; ++i) f[52 + i] = static_cast<std::uint8_t>(ordered_toc ? i * 2 : 200 - i);
  put32(152, 77);
  std::memcpy(&f[156], "LAME3.100", 9);
  f[156 + 21] = 0x24;  // delay 576 (0x240), padding 0x2F4 = 756
  f[156 + 22] = 0x02;
  f[156 + 23] = 0xF4;
  return f;
}

struct CutRow {
  const char* name;
  std::uint32_t size;  // bytes that may be read
  bool fields_cut, lame_cut, has_frames, has_toc, has_quality, has_lame;
};
const CutRow kCutRows[] = {
    {"NameOnly", 40, true, false, false, false, false, false},
    {"FramesCut", 46, true, false, false, false, false, false},
    {"TocCut", 150, true, false, true, false, false, false},
    {"QualityCut", 154, true, false, true, true, false, false},
    {"ExtensionMissing", 156, false, false, true, true, true, false},
    {"ExtensionCutShort", 170, false, true, true, true, true, false},
    {"Whole", 417, false, false, true, true, true, true},
};

class CutShort : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutShort, ReportsWhatFitsAndNothingMore) {
  const CutRow& row = GetParam();
  const Bytes whole = HandMadeXing(10, 5000, true);
  // A copy of exactly `size` bytes, so that a read past it is caught by tools.
  const Bytes frame(whole.begin(), whole.begin() + row.size);
  const auto info = ReadInfoFrame(frame.data(), row.size);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->FieldsCutShort, row.fields_cut);
  EXPECT_EQ(info->LameCutShort, row.lame_cut);
  EXPECT_EQ(info->Frames.has_value(), row.has_frames);
  EXPECT_EQ(info->Toc.has_value(), row.has_toc);
  EXPECT_EQ(info->Quality.has_value(), row.has_quality);
  EXPECT_EQ(info->Lame.has_value(), row.has_lame);
  if (info->Lame) {
    EXPECT_EQ(info->Lame->Delay(), 576);
    EXPECT_EQ(info->Lame->Padding(), 756);
    EXPECT_FALSE(info->TagCrcMatches);  // the hand-made frame has none
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, CutShort, ::testing::ValuesIn(kCutRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoFrameHostile, LiesAreReportedAsRead) {
  const Bytes frame = HandMadeXing(0, 0xFFFFFFF0, false);
  const auto info = ReadInfoFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Frames, 0u);
  EXPECT_EQ(info->Bytes, 0xFFFFFFF0u);
  EXPECT_FALSE(info->TocOrdered);
  EXPECT_TRUE(InfoFrameIsStale(*info, 30, 12000, 417));
}

TEST(InfoFrameHostile, TinyAndForeignFramesAreNone) {
  const std::uint8_t sync_only[] = {0xFF, 0xFB, 0x90, 0x64};
  EXPECT_FALSE(ReadInfoFrame(sync_only, 0));
  EXPECT_FALSE(ReadInfoFrame(sync_only, 3));
  EXPECT_FALSE(ReadInfoFrame(sync_only, 4));
  const Bytes noise = testing::MakeFrame(testing::FrameShape{});
  EXPECT_FALSE(ReadInfoFrame(noise.data(), static_cast<std::uint32_t>(noise.size())));
}

TEST(InfoFrameHostile, VbriIsReadWithinBounds) {
  testing::FrameShape shape;
  shape.payload = testing::Payload::kZeros;
  Bytes f = testing::MakeFrame(shape);
  std::memcpy(&f[36], "VBRI", 4);
  f[36 + 6] = 0x02, f[36 + 7] = 0x40;                       // delay 576
  f[36 + 13] = 0x10;                                        // bytes 16
  f[36 + 17] = 0x07;                                        // frames 7
  const auto whole = ReadInfoFrame(f.data(), static_cast<std::uint32_t>(f.size()));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Type, InfoFrameType::kVbri);
  EXPECT_EQ(whole->VbriDelay, 576);
  EXPECT_EQ(whole->Bytes, 16u);
  EXPECT_EQ(whole->Frames, 7u);
  const auto cut = ReadInfoFrame(f.data(), 50);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->FieldsCutShort);
  EXPECT_FALSE(cut->Frames);
}

// ---- building ---------------------------------------------------------------

struct LayoutRow {
  const char* name;
  testing::FrameShape audio;
  bool varying, lame;
  bool made;
  std::uint32_t size, tag_offset;
};

testing::FrameShape Shape(unsigned version, unsigned layer, unsigned kbps, unsigned hz,
                          unsigned mode = kJointStereo, bool crc = false) {
  testing::FrameShape s = testing::ShapeOf(version, layer, kbps, hz);
  s.mode = mode;
  s.crc = crc ? testing::CrcWord::kCorrect : testing::CrcWord::kNone;
  return s;
}

// Sizes from 144000 * kbps / Hz (MPEG-1) and 72000 * kbps / Hz (MPEG-2, 2.5);
// the tag 4 header bytes and 32/17/9 bytes of side information in.
const LayoutRow kLayoutRows[] = {
    {"Mpeg1Vbr", Shape(kMpeg1, kLayer3, 192, 44100), true, true, true, 417, 36},
    {"Mpeg1VbrAt48k", Shape(kMpeg1, kLayer3, 320, 48000), true, true, true, 384, 36},
    {"Mpeg1Mono", Shape(kMpeg1, kLayer3, 96, 44100, kSingleChannel), true, true, true, 417, 21},
    // The name where lame and ffmpeg have it: 32 bytes after the header, CRC word or not.
    {"Mpeg1Protected", Shape(kMpeg1, kLayer3, 96, 44100, kStereo, true), true, true, true, 417, 36},
    {"Mpeg1Cbr320", Shape(kMpeg1, kLayer3, 320, 44100), false, true, true, 1044, 36},
    {"Mpeg1Cbr56TooSmall", Shape(kMpeg1, kLayer3, 56, 44100), false, true, false, 0, 0},
    {"Mpeg1Cbr48NoLame", Shape(kMpeg1, kLayer3, 48, 44100), false, false, true, 156, 36},
    {"Mpeg1Cbr32", Shape(kMpeg1, kLayer3, 32, 44100), false, false, false, 0, 0},
    {"Mpeg2Vbr", Shape(kMpeg2, kLayer3, 32, 22050), true, true, true, 208, 21},
    {"Mpeg2VbrMono", Shape(kMpeg2, kLayer3, 32, 24000, kSingleChannel), true, true, true, 192, 13},
    {"Mpeg2Cbr32", Shape(kMpeg2, kLayer3, 32, 24000), false, true, false, 0, 0},
    {"Mpeg25Vbr", Shape(kMpeg25, kLayer3, 16, 8000), true, true, true, 288, 21},
    {"Mpeg25VbrMono", Shape(kMpeg25, kLayer3, 16, 12000, kSingleChannel), true, true, true, 192, 13},
    {"LayerII", Shape(kMpeg1, kLayer2, 192, 44100), true, true, false, 0, 0},
    {"LayerI", Shape(kMpeg1, kLayer1, 192, 44100), false, false, false, 0, 0},
};

class Layout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(Layout, SizeAndTagPlace) {
  const LayoutRow& row = GetParam();
  const auto layout = LayOutInfoFrame(testing::HeaderWordFor(row.audio), row.varying, row.lame);
  ASSERT_EQ(layout.has_value(), row.made);
  if (!layout) return;
  EXPECT_EQ(layout->Size, row.size);
  EXPECT_EQ(layout->TagOffset, row.tag_offset);
  const Bytes built = BuildInfoFrame(*layout, InfoFrameContents{});
  ASSERT_EQ(built.size(), row.size);
  // The audio's version, rate, mode and flags; Layer III; no padding.
  const std::uint32_t audio = testing::HeaderWordFor(row.audio);
  const std::uint32_t w = ReadHeaderWord(built.data());
  EXPECT_EQ(w & ~(kBitrateMask | kPaddingMask), audio & ~(kBitrateMask | kPaddingMask));
  EXPECT_FALSE(HasPadding(w));
  EXPECT_EQ(std::memcmp(&built[row.tag_offset], row.varying ? "Xing" : "Info", 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Layout, ::testing::ValuesIn(kLayoutRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoFrameLayout, FreeFormatGetsNone) {
  testing::FrameShape shape;
  shape.bitrate_index = 0;
  EXPECT_FALSE(LayOutInfoFrame(testing::HeaderWordFor(shape), true, true));
}

struct CutValuesRow {
  const char* name;
  std::uint32_t delay, padding;
  std::uint64_t head, tail;
  unsigned spf;
  std::uint32_t want_delay, want_padding;
};
// delay = max(E - a*spf, 0); padding = P when t = 0, else max(P - t*spf, 529).
const CutValuesRow kCutValues[] = {
    {"NoCut", 576, 1242, 0, 0, 1152, 576, 1242},
    {"HeadFrameTakesAllDelay", 576, 1242, 1, 0, 1152, 0, 1242},
    {"HeadFrameOfMpeg2", 1105, 900, 1, 0, 576, 529, 900},
    {"LongDelayShrinks", 2880, 300, 2, 0, 1152, 576, 300},
    {"TailFrameLeavesDecoderDelay", 576, 1242, 0, 1, 1152, 576, 529},
    {"TailFrameOfLongPadding", 576, 2000, 0, 1, 1152, 576, 848},
    {"SmallPaddingAfterTailCut", 576, 100, 0, 3, 1152, 576, 529},
    {"BothEnds", 576, 1800, 5, 5, 1152, 0, 529},
};

class CutValues : public ::testing::TestWithParam<CutValuesRow> {};

TEST_P(CutValues, AsTheTableSays) {
  const CutValuesRow& row = GetParam();
  const DelayAndPadding got =
      DelayAndPaddingAfterCut({row.delay, row.padding}, row.head, row.tail, row.spf);
  EXPECT_EQ(got.Delay, row.want_delay);
  EXPECT_EQ(got.Padding, row.want_padding);
}

INSTANTIATE_TEST_SUITE_P(Table, CutValues, ::testing::ValuesIn(kCutValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoToc, EvenFramesClimbEvenly) {
  // An information frame of 100 bytes and 99 frames of 100: entry i points
  // at frame floor(99 i / 100), which starts at 100 + 100 * that of 10000
  // bytes: entry 1 -> frame 0 -> 2 (2.56), entry 50 -> frame 49 -> 128,
  // entry 99 -> frame 98 -> 253 (253.44).
  const InfoToc toc =
      MakeInfoToc(99, 100, 9900, [](std::uint32_t n) { return std::uint64_t{n} * 100; });
  EXPECT_EQ(toc[0], 0);
  EXPECT_EQ(toc[1], 2);
  EXPECT_EQ(toc[50], 128);
  EXPECT_EQ(toc[99], 253);
}

TEST(InfoToc, FewUnevenFrames) {
  // A frame of 40 bytes, then 3 of 100, 200, 300: entries 1-33 point at
  // frame 0 (40 of 640 bytes: 16), 34-66 at frame 1 (140: 56), 67-99 at
  // frame 2 (340: 136).
  const std::uint64_t before[] = {0, 100, 300, 600};
  const InfoToc toc = MakeInfoToc(3, 40, 600, [&](std::uint32_t n) { return before[n]; });
  EXPECT_EQ(toc[0], 0);
  EXPECT_EQ(toc[33], 16);
  EXPECT_EQ(toc[34], 56);
  EXPECT_EQ(toc[66], 56);
  EXPECT_EQ(toc[67], 136);
  EXPECT_EQ(toc[99], 136);
}

TEST(BuildInfoFrame, CutAdjustsTheExtensionAndBothCrcsCheck) {
  const Bytes file = ReadAll(DataFile("lame-crc.mp3"));  // protected, mono, 48 kHz
  const auto source = ReadInfoFrame(file.data(), 192);
  ASSERT_TRUE(source && source->Lame);
  LameExtension lame = *source->Lame;
  lame.Bytes[kLamePeakAt] = 0x55;
  lame.Bytes[kLameGainsAt] = 0x2C;

  const auto layout = LayOutInfoFrame(ReadHeaderWord(file.data() + 192), false, true);
  ASSERT_TRUE(layout);
  InfoFrameContents c;
  c.Frames = 100;
  c.AudioBytes = 100 * 192;
  c.Quality = 57;
  c.Lame = lame;
  c.HeadCut = 10;
  c.TailCut = 25;
  c.MusicCrc = 0xABCD;
  const Bytes built = BuildInfoFrame(*layout, c);

  const auto got = ReadInfoFrame(built.data(), layout->Size);
  ASSERT_TRUE(got && got->Lame);
  EXPECT_EQ(got->TagOffset, 21u);  // 4 + 17 bytes of mono side information, as lame has it
  EXPECT_EQ(got->Frames, 100u);
  EXPECT_EQ(got->Bytes, 192u + 100 * 192);
  EXPECT_EQ(got->Lame->Version(), "LAME3.100");
  EXPECT_EQ(got->Lame->Delay(), 0);         // 576 - 10 * 1152 < 0
  EXPECT_EQ(got->Lame->Padding(), 529);     // 1344 - 25 * 1152 < 529
  EXPECT_EQ(got->Lame->MusicLength(), 192u + 100 * 192);
  EXPECT_EQ(got->Lame->MusicCrc(), 0xABCD);
  const std::uint8_t* ext = built.data() + 21 + kInfoFieldsSize;
  for (std::uint32_t i = kLamePeakAt; i < kLameGainsAt + 4; ++i) EXPECT_EQ(ext[i], 0) << i;
  // The tag CRC covers the 21 + 120 + 34 bytes before it, the frame's CRC word included.
  EXPECT_EQ(BitwiseArc(built.data(), 175), (ext[kLameTagCrcAt] << 8) | ext[kLameTagCrcAt + 1]);
  // The frame CRC: header bytes 2 and 3 and the 17 bytes after the CRC word
  // (zeros, then the first two letters of the name).
  Bytes covered = {built[2], built[3]};
  covered.insert(covered.end(), built.begin() + 6, built.begin() + 23);
  EXPECT_EQ(covered[17], 'I');
  EXPECT_EQ(testing::ReferenceCrc16(covered.data(), 8 * covered.size()),
            (built[4] << 8) | built[5]);
}

TEST(BuildInfoFrame, WithoutSourceExtensionNoEncoderDataIsInvented) {
  testing::FrameShape shape;
  const auto layout = LayOutInfoFrame(testing::HeaderWordFor(shape), true, false);
  ASSERT_TRUE(layout);
  InfoFrameContents c;
  c.Frames = 9;
  c.AudioBytes = 4000;
  const Bytes built = BuildInfoFrame(*layout, c);
  const auto got = ReadInfoFrame(built.data(), layout->Size);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Type, InfoFrameType::kXing);
  EXPECT_FALSE(got->Lame);
  EXPECT_FALSE(got->LameCutShort);
  for (std::size_t i = 36 + kInfoFieldsSize; i < built.size(); ++i) EXPECT_EQ(built[i], 0) << i;
}

}  // namespace
}  // namespace vestrak
