// Files tagged by real tag writers: the analysis finds their tags where
// they are, with the contents the writers were given, and no false alarm.

#include <gtest/gtest.h>

#include "core/document/document.h"
#include "core/scan/analyse_file.h"
#include "support/frame_builder.h"
#include "support/taggers.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;

// Checks that tags written by real tag writers (id3v2, eyeD3 and Python mutagen) on a 40-frame
// stream are found where they lie, with the text they were given, and without harming the frame
// count. SetUp writes the stream and a cover picture into a temporary folder. Each test then runs
// one or two writers on song.mp3, calls Analyse, and compares the report with sizes taken from the
// file itself. Tag sizes are derived as file size minus stream length, so no writer's padding has
// to be known in advance.
constexpr int kFrames = 40;

// A small PNG picture of one pixel, for the covers.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,    13,
                    'I',  'H', 'D', 'R', 0,    0,    0,    1,    0,    0,    0,    1,
                    8,    6,   0,   0,   0,    0x1f, 0x15, 0xc4, 0x89, 0,    0,    0,
                    13,   'I', 'D', 'A', 'T',  0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
                    0x1f, 0,   5,   0,   1,    0xff, 0x89, 0x99, 0x3d, 0x1d, 0,    0,
                    0,    0,   'I', 'E', 'N',  'D',  0xae, 'B',  0x60, 0x82};

class TaggedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // audio_ is kept so tests can subtract its length from the tagged file's size to get the bytes
    // the writers added.
    audio_ = testing::MakeFrames(testing::FrameShape{}, kFrames);
    testing::WriteFile(path_, audio_);
    // The picture sits next to song.mp3, so eyeD3, run from inside the folder, can name it as
    // cover.png.
    testing::WriteFile(dir_.File("cover.png"), kPng);
  }
  AnalysisReport Analyse() {
    AnalysisReport report;
    NullProgress progress;
    AnalysePath(path_, progress, report);
    return report;
  }
  // Tag bytes must neither add frames nor hide any: still exactly 40 frames, no gap, no cut last
  // frame, and the first frame found.
  void ExpectNoFalseAlarm(const AnalysisReport& r) {
    EXPECT_EQ(r.Frames.FrameCount, kFrames);
    EXPECT_EQ(r.MissingHeaders, 0);
    EXPECT_FALSE(r.LastFrameIncomplete);
    EXPECT_FALSE(FirstFrameMissing(r));
  }
  // The file is read again each call, so it reflects whatever the writers have done. The size is
  // narrowed to 32 bits to match the report's sizes and offsets.
  std::uint32_t FileSize() { return static_cast<std::uint32_t>(testing::ReadFile(path_).size()); }

  testing::TempDir dir_;
  // This must stay declared after dir_, because members are initialised in declaration order and
  // this initialiser calls dir_.File.
  std::string path_ = dir_.File("song.mp3");
  Bytes audio_;
};

TEST_F(TaggedFile, Id3v2ToolsTag) {
  VESTRAK_REQUIRE(testing::HaveTool("id3v2"), "id3v2");
  ASSERT_TRUE(
      testing::Run("id3v2 -2 -t 'Id Title' -a 'Id Artist' -A 'Id Album' -y 1999 "
                   "-c 'Id Comment' -g 17 '" +
                   path_ + "'"));
  // id3v2 only prepends a tag here, so all growth of the file is that tag: Id3v2Size must equal
  // file size minus stream length, and no end tags may appear.
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  ASSERT_TRUE(r.Id3v2.has_value());
  EXPECT_EQ(r.Id3v2->MajorVersion, 3);
  EXPECT_EQ(r.Id3v2->Size, r.Id3v2Size);
  EXPECT_EQ(r.Id3v2Size, FileSize() - audio_.size());
  EXPECT_EQ(r.Id3v2->Title, "Id Title");
  EXPECT_EQ(r.Id3v2->Artist, "Id Artist");
  EXPECT_EQ(r.Id3v2->Album, "Id Album");
  EXPECT_EQ(r.Id3v2->Year, "1999");
  EXPECT_EQ(r.Id3v2->Comment, "Id Comment");
  EXPECT_EQ(r.Id3v2->Genre, "Rock");  // genre 17 of the ID3v1 list
  EXPECT_EQ(r.Id3v2->Pictures, 0u);
  EXPECT_TRUE(r.EndTags.empty());
}

TEST_F(TaggedFile, EyeD3TagWithACover) {
  VESTRAK_REQUIRE(testing::HaveTool("eyeD3"), "eyeD3");
  // The command changes into the folder first, so the relative names cover.png and song.mp3 both
  // resolve.
  ASSERT_TRUE(testing::Run(
      "cd '" + dir_.path().string() +
      "' && eyeD3 --quiet -t 'Ey Title' -a 'Ey Artist' -A 'Ey Album' "
      "-c 'Ey Comment' -G Jazz --recording-date 2001 --add-image cover.png:FRONT_COVER song.mp3"));
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  ASSERT_TRUE(r.Id3v2.has_value());
  EXPECT_EQ(r.Id3v2->MajorVersion, 4);
  EXPECT_EQ(r.Id3v2->Title, "Ey Title");
  EXPECT_EQ(r.Id3v2->Artist, "Ey Artist");
  EXPECT_EQ(r.Id3v2->Album, "Ey Album");
  EXPECT_EQ(r.Id3v2->Year, "2001");
  EXPECT_EQ(r.Id3v2->Comment, "Ey Comment");
  EXPECT_EQ(r.Id3v2->Genre, "Jazz");
  EXPECT_EQ(r.Id3v2->Pictures, 1u);
}

// mutagen: an ID3v2.3 tag with two pictures and non-Latin text, an ID3v1
// tag, then an APEv2 tag that it puts before the ID3v1 tag.
constexpr const char* kMutagenId3 =
    "import sys\n"
    "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, COMM, TCON, APIC\n"
    "t = ID3()\n"
    "t.add(TIT2(encoding=1, text='Mu Tïtle ✓'))\n"
    "t.add(TPE1(encoding=1, text='Mu Artist'))\n"
    "t.add(TALB(encoding=1, text='Mu Album'))\n"
    "t.add(TDRC(encoding=1, text='1987'))\n"
    "t.add(COMM(encoding=1, lang='eng', desc='', text='Mu Comment'))\n"
    "t.add(TCON(encoding=1, text='Ambient'))\n"
    "for kind in (3, 4):\n"
    "    t.add(APIC(encoding=0, mime='image/png', type=kind, desc=str(kind), data=b'x' * 50))\n"
    "t.save(sys.argv[1], v1=2, v2_version=3)\n";

constexpr const char* kMutagenApe =
    "import sys\n"
    "from mutagen.apev2 import APEv2\n"
    "t = APEv2()\n"
    "t['Title'] = 'Ape Title'\n"
    "t['REPLAYGAIN_TRACK_GAIN'] = '-6.10 dB'\n"
    "t['REPLAYGAIN_TRACK_PEAK'] = '0.988'\n"
    "t.save(sys.argv[1])\n";

TEST_F(TaggedFile, MutagenId3v2Id3v1ThenApe) {
  // A new APE tag goes at the very end, after the ID3v1 tag mutagen wrote.
  VESTRAK_REQUIRE(testing::HaveMutagen(), "python3-mutagen");
  ASSERT_TRUE(testing::RunMutagen(kMutagenId3, path_));
  // This is the size with both ID3 tags in place; the APE tag's size is the growth after the
  // second script, size - before_ape.
  const std::uint32_t before_ape = FileSize();
  ASSERT_TRUE(testing::RunMutagen(kMutagenApe, path_));
  const std::uint32_t size = FileSize();
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  ASSERT_TRUE(r.Id3v2.has_value());
  EXPECT_EQ(r.Id3v2->MajorVersion, 3);
  EXPECT_EQ(r.Id3v2->Title, "Mu Tïtle ✓");
  EXPECT_EQ(r.Id3v2->Artist, "Mu Artist");
  EXPECT_EQ(r.Id3v2->Album, "Mu Album");
  EXPECT_EQ(r.Id3v2->Year, "1987");
  EXPECT_EQ(r.Id3v2->Comment, "Mu Comment");
  EXPECT_EQ(r.Id3v2->Genre, "Ambient");
  EXPECT_EQ(r.Id3v2->Pictures, 2u);
  // The ID3v2 tag comes first, so the audio ends at tag size plus stream length. For example, with
  // audio_end at 20000 and 150 APE bytes added, the expected tags are ID3v1 {20000,128} and APE
  // {20128,150}, and the file ends at 20278.
  const std::uint32_t audio_end = r.Id3v2Size + static_cast<std::uint32_t>(audio_.size());
  EXPECT_FALSE(r.Id3Present);  // the last 128 bytes are the APE tag's
  EXPECT_EQ(r.EndTags,
            (std::vector<EndTag>{{EndTagType::kId3v1, audio_end, 128},
                                 {EndTagType::kApeV2, audio_end + 128, size - before_ape}}));
}

TEST_F(TaggedFile, MutagenApeThenId3v1) {
  // The usual order: the ID3v1 tag last, the APE tag before it.
  VESTRAK_REQUIRE(testing::HaveMutagen(), "python3-mutagen");
  ASSERT_TRUE(testing::RunMutagen(kMutagenApe, path_));
  // Before any ID3 tag exists, the file is stream plus APE tag, so the APE size is ape_end minus
  // the stream length. The later ID3 run must not change that size.
  const std::uint32_t ape_end = FileSize();
  ASSERT_TRUE(testing::RunMutagen(kMutagenId3, path_));
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  EXPECT_TRUE(r.Id3Present);
  const std::uint32_t audio_end = r.Id3v2Size + static_cast<std::uint32_t>(audio_.size());
  EXPECT_EQ(r.EndTags,
            (std::vector<EndTag>{{EndTagType::kApeV2, audio_end,
                                  ape_end - static_cast<std::uint32_t>(audio_.size())}}));
  // The ID3v1 tag's 128 bytes must end the file, directly after the APE tag.
  EXPECT_EQ(r.EndTags[0].Offset + r.EndTags[0].Size + 128, FileSize());
}

TEST_F(TaggedFile, MutagenApeAlone) {
  VESTRAK_REQUIRE(testing::HaveMutagen(), "python3-mutagen");
  ASSERT_TRUE(testing::RunMutagen(kMutagenApe, path_));
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  EXPECT_FALSE(r.Id3Present);
  EXPECT_FALSE(r.Id3v2.has_value());
  ASSERT_EQ(r.EndTags.size(), 1u);
  EXPECT_EQ(r.EndTags[0].Type, EndTagType::kApeV2);
  // With no ID3v2 tag the audio starts at byte 0, so the APE tag starts right at the stream's
  // length.
  EXPECT_EQ(r.EndTags[0].Offset, audio_.size());
  EXPECT_EQ(r.EndTags[0].Size, FileSize() - audio_.size());
}

TEST(Id3v2Contents, AnAppendedTagWithAFooterIsShownWithoutATagInFront) {
  testing::TempDir dir;
  // The tag is appended after the frames instead of standing in front of them. The report must
  // still show it as the ID3v2 tag, with its full length and its title.
  const Bytes tag = testing::Id3v2(60, 4, true);  // a TIT2 frame "Title"
  const Bytes file = testing::Join({testing::MakeFrames(testing::FrameShape{}, 20), tag});
  testing::WriteFile(dir.File("a.mp3"), file);
  AnalysisReport r;
  NullProgress progress;
  AnalysePath(dir.File("a.mp3"), progress, r);
  ASSERT_TRUE(r.Id3v2.has_value());
  EXPECT_EQ(r.Id3v2->MajorVersion, 4);
  EXPECT_EQ(r.Id3v2->Size, tag.size());
  EXPECT_EQ(r.Id3v2->Title, "Title");
}

}  // namespace
}  // namespace vestrak
