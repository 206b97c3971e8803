// Files tagged by real tag writers, and files with every layout of tags at
// the end: the analysis finds the tags where they are, with the contents the
// writers were given and no false alarm, and saves keep them byte for byte
// (or drop them all when asked).

#include <gtest/gtest.h>

#include <optional>

#include "core/document/document.h"
#include "core/scan/analyse_file.h"
#include "support/frame_builder.h"
#include "support/taggers.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;

// Each test file holds 40 audio frames. The size checks below treat every frame as 417 bytes, so
// cutting 5 of them removes 5 * 417 = 2085 bytes.
constexpr int kFrames = 40;

// A small PNG picture of one pixel, for the covers.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,    13,
                    'I',  'H', 'D', 'R', 0,    0,    0,    1,    0,    0,    0,    1,
                    8,    6,   0,   0,   0,    0x1f, 0x15, 0xc4, 0x89, 0,    0,    0,
                    13,   'I', 'D', 'A', 'T',  0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
                    0x1f, 0,   5,   0,   1,    0xff, 0x89, 0x99, 0x3d, 0x1d, 0,    0,
                    0,    0,   'I', 'E', 'N',  'D',  0xae, 'B',  0x60, 0x82};

// Each test starts from song.mp3 holding bare frames. A real tagger then rewrites that file in
// place, and the test analyses the result or saves it with a cut.
class TaggedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_ = testing::MakeFrames(testing::FrameShape{}, kFrames);
    testing::WriteFile(path_, audio_);
    // The cover sits beside song.mp3 because the eyeD3 command changes into this directory and
    // names the picture by its bare file name.
    testing::WriteFile(dir_.File("cover.png"), kPng);
  }
  // Opens song.mp3 with a window frame limit and keeps the Document in document_ until the fixture
  // is destroyed. It returns a copy of that document's report.
  AnalysisReport Analyse() {
    NullProgress progress;
    document_ = Document::Open(path_, FrameLimit::kWindow, progress);
    return document_->Report();
  }
  // Saves with `selection` to a new file, or in place; returns the output.
  Bytes Save(const Selection& selection, bool in_place, bool keep_tags = true) {
    // Opens a fresh Document for each save, independent of document_, so the plan describes the
    // file as it is on disk now.
    NullProgress progress;
    const Document document = Document::Open(path_, FrameLimit::kWindow, progress);
    SaveOptions options;
    options.KeepTags = keep_tags;
    const SavePlan plan = document.Plan(selection, options);
    if (in_place) {
      document.SaveInPlace(plan, progress);
      // An in-place save overwrites song.mp3, so callers that save again must first write the
      // source back.
      return testing::ReadFile(path_);
    }
    document.SaveAs(plan, out_, progress);
    return testing::ReadFile(out_);
  }
  // The frame count must be exactly kFrames, with no missing headers and no incomplete last frame.
  // Any tag read as audio, or audio read as a tag, breaks one of these.
  void ExpectNoFalseAlarm(const AnalysisReport& r) {
    EXPECT_EQ(r.Frames.FrameCount, kFrames);
    EXPECT_EQ(r.MissingHeaders, 0);
    EXPECT_FALSE(r.LastFrameIncomplete);
    EXPECT_FALSE(FirstFrameMissing(r));
  }
  // Narrowed to 32 bits to compare with the report's 32-bit offsets and sizes.
  std::uint32_t FileSize() { return static_cast<std::uint32_t>(testing::ReadFile(path_).size()); }

  // Declared before path_ and out_ because members initialise in declaration order, and both of
  // their initialisers call dir_.File.
  testing::TempDir dir_;
  std::string path_ = dir_.File("song.mp3");
  std::string out_ = dir_.File("out.mp3");
  Bytes audio_;
  // Stays empty until Analyse runs.
  std::optional<Document> document_;
};

TEST_F(TaggedFile, Id3v2ToolsTag) {
  VESTRAK_REQUIRE(testing::HaveTool("id3v2"), "id3v2");
  // The -2 option makes id3v2 write only an ID3v2 tag, so the checks below expect major version 3
  // and no tags at the end of the file.
  ASSERT_TRUE(
      testing::Run("id3v2 -2 -t 'Id Title' -a 'Id Artist' -A 'Id Album' -y 1999 "
                   "-c 'Id Comment' -g 17 '" +
                   path_ + "'"));
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  ASSERT_TRUE(r.Id3v2.has_value());
  EXPECT_EQ(r.Id3v2->MajorVersion, 3);
  EXPECT_EQ(r.Id3v2->Size, r.Id3v2Size);
  // The tag is the only thing in front of the audio, so the file size minus the audio size is the
  // whole tag.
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
  // Runs eyeD3 from the temp directory so that cover.png and song.mp3 resolve. One front-cover
  // picture is expected in an ID3v2.4 tag.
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

// Three text items, so the APE tag is small and its size is measured only from the file-size
// difference.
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
  // The APE tag is appended last, so the growth from before_ape to size is exactly the APE tag.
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
  // The audio starts right after the front tag, so the end tags begin at the front tag's size plus
  // the 40 frames.
  const std::uint32_t audio_end = r.Id3v2Size + static_cast<std::uint32_t>(audio_.size());
  EXPECT_FALSE(r.Id3Present);  // the last 128 bytes are the APE tag's
  // End tags are listed by offset: the ID3v1 tag, which is no longer last, counts as an end tag.
  // For example, with a 1000-byte front tag and 16680 bytes of audio, it lies at 17680 and the APE
  // tag at 17808.
  EXPECT_EQ(r.EndTags,
            (std::vector<EndTag>{{EndTagType::kId3v1, audio_end, 128},
                                 {EndTagType::kApeV2, audio_end + 128, size - before_ape}}));
}

// Mutagen's ID3 save appends the ID3v1 tag after the existing APE tag.
TEST_F(TaggedFile, MutagenApeThenId3v1) {
  // The usual order: the ID3v1 tag last, the APE tag before it.
  VESTRAK_REQUIRE(testing::HaveMutagen(), "python3-mutagen");
  ASSERT_TRUE(testing::RunMutagen(kMutagenApe, path_));
  const std::uint32_t ape_end = FileSize();
  ASSERT_TRUE(testing::RunMutagen(kMutagenId3, path_));
  const AnalysisReport r = Analyse();
  ExpectNoFalseAlarm(r);
  EXPECT_TRUE(r.Id3Present);
  const std::uint32_t audio_end = r.Id3v2Size + static_cast<std::uint32_t>(audio_.size());
  // Here the trailing ID3v1 tag shows only through Id3Present, and the APE tag is the sole end
  // tag.
  EXPECT_EQ(r.EndTags,
            (std::vector<EndTag>{{EndTagType::kApeV2, audio_end,
                                  ape_end - static_cast<std::uint32_t>(audio_.size())}}));
  // The APE tag ends exactly where the trailing 128-byte ID3v1 tag begins.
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
  // With no front tag, the APE tag starts right at the end of the audio.
  EXPECT_EQ(r.EndTags[0].Offset, audio_.size());
  EXPECT_EQ(r.EndTags[0].Size, FileSize() - audio_.size());
}

// A 60-byte ID3v2.4 tag with a footer is placed after 20 frames. The report still fills Id3v2 from
// it, and its size covers the whole appended tag.
TEST(Id3v2Contents, AnAppendedTagWithAFooterIsShownWithoutATagInFront) {
  testing::TempDir dir;
  const Bytes tag = testing::Id3v2(60, 4, true);  // a TIT2 frame "Title"
  const Bytes file = testing::Join({testing::MakeFrames(testing::FrameShape{}, 20), tag});
  testing::WriteFile(dir.File("a.mp3"), file);
  NullProgress progress;
  const Document document = Document::Open(dir.File("a.mp3"), FrameLimit::kWindow, progress);
  const AnalysisReport& r = document.Report();
  ASSERT_TRUE(r.Id3v2.has_value());
  EXPECT_EQ(r.Id3v2->MajorVersion, 4);
  EXPECT_EQ(r.Id3v2->Size, tag.size());
  EXPECT_EQ(r.Id3v2->Title, "Title");
}

// ---- saving ----------------------------------------------------------------

// Every item mutagen reads from the file at sys.argv[1], one "key=value" a
// line: the APEv2 items, then the ID3 frames (pictures by their description).
constexpr const char* kMutagenDump =
    "import sys\n"
    "from mutagen.apev2 import APEv2, APENoHeaderError\n"
    "from mutagen.id3 import ID3, ID3NoHeaderError\n"
    "try:\n"
    "    for k, v in sorted(APEv2(sys.argv[1]).items()): print('ape', k, v, sep='=')\n"
    "except APENoHeaderError: print('no ape')\n"
    "try:\n"
    "    t = ID3(sys.argv[1])\n"
    "    for f in sorted(t.values(), key=lambda f: f.HashKey):\n"
    "        print('id3', f.HashKey, getattr(f, 'desc', ''), f.pprint() if f.FrameID != 'APIC' "
    "else len(f.data), sep='=')\n"
    "except ID3NoHeaderError: print('no id3')\n";

// The script is wrapped in double quotes on the shell line, so it must contain no double quote,
// dollar sign or backtick. The path goes in single quotes.
std::string MutagenItems(const std::string& path) {
  return testing::RunAndRead("/usr/bin/python3 -c \"" + std::string(kMutagenDump) + "\" '" + path +
                             "'");
}

TEST_F(TaggedFile, MutagenReadsEveryItemBackAfterASave) {
  VESTRAK_REQUIRE(testing::HaveMutagen(), "python3-mutagen");
  ASSERT_TRUE(testing::RunMutagen(kMutagenApe, path_));
  ASSERT_TRUE(testing::RunMutagen(kMutagenId3, path_));
  // Baseline dump of every item before any save. Each save must reproduce it exactly.
  const std::string items = MutagenItems(path_);
  ASSERT_NE(items.find("ape=REPLAYGAIN_TRACK_GAIN=-6.10 dB"), std::string::npos) << items;
  ASSERT_NE(items.find("id3=TIT2"), std::string::npos) << items;
  const Bytes source = testing::ReadFile(path_);
  // The audio begins right after the front ID3v2 tag, so its size is where the frames start.
  const std::uint32_t frames_start = Analyse().Id3v2Size;

  for (const bool in_place : {false, true}) {
    // The source is rewritten each pass because the in-place pass overwrites path_.
    testing::WriteFile(path_, source);
    // Selection {2, 3} cuts 2 frames from the front and 3 from the back, keeping frames 2 to 36.
    const Bytes out = Save({2, 3}, in_place);
    EXPECT_EQ(MutagenItems(in_place ? path_ : out_), items) << "in place: " << in_place;
    // Everything but the five frames cut, in its order.
    EXPECT_EQ(out.size(), source.size() - 5 * 417);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + frames_start, source.begin()));
    // The tail after the audio (the APE tag, then the ID3v1 tag) is compared by its length: source
    // size minus front tag minus audio.
    EXPECT_TRUE(std::equal(
        out.end() - static_cast<std::ptrdiff_t>(source.size() - frames_start - audio_.size()),
        out.end(), source.begin() + frames_start + static_cast<std::ptrdiff_t>(audio_.size())));
  }

  testing::WriteFile(path_, source);
  const Bytes dropped = Save({2, 3}, false, false);
  // With tags dropped, only the 35 kept frames remain: 35 * 417 = 14595 bytes, and mutagen finds
  // neither tag.
  EXPECT_EQ(dropped.size(), (kFrames - 5) * 417u);
  EXPECT_EQ(MutagenItems(out_), "no ape\nno id3\n");
}

// name labels the test case and its failure messages. end_tags are appended in order after the
// frames, and id3v1 adds a trailing ID3v1 tag after them.
struct LayoutRow {
  const char* name;
  std::vector<Bytes> end_tags;
  bool id3v1;
};

class TagLayout : public ::testing::TestWithParam<LayoutRow> {};

// 30 distinct frames, an ID3v2 tag in front, the row's tags after the frames
// and perhaps an ID3v1 tag. Cutting frames 0-1 and 27-29 keeps 25 frames.
TEST_P(TagLayout, KeptByteForByteOrDroppedAll) {
  const LayoutRow& row = GetParam();
  std::vector<Bytes> frames;
  for (std::uint32_t i = 0; i < 30; ++i) {
    testing::FrameShape shape;
    // A distinct seed per frame makes every frame's bytes differ, so keeping the wrong frames
    // fails the byte comparison.
    shape.seed = 100 + i;
    frames.push_back(testing::MakeFrame(shape));
  }
  const Bytes front = testing::Id3v2(300, 3);
  const Bytes id3v1 = row.id3v1 ? testing::Id3v1("Title") : Bytes{};
  Bytes tags;
  for (const Bytes& tag : row.end_tags) testing::Append(tags, tag);
  Bytes source = front;
  for (const Bytes& frame : frames) testing::Append(source, frame);
  testing::Append(source, tags);
  testing::Append(source, id3v1);
  Bytes kept_frames;
  // Frames 2 to 26 are the 25 that selection {2, 3} keeps out of 30.
  for (std::size_t i = 2; i < 27; ++i) testing::Append(kept_frames, frames[i]);

  testing::TempDir dir;
  const std::string path = dir.File("in.mp3");
  for (const bool in_place : {false, true}) {
    for (const bool keep : {true, false}) {
      // The source is restored before every combination, since the in-place saves overwrite path.
      testing::WriteFile(path, source);
      NullProgress progress;
      const Document document = Document::Open(path, FrameLimit::kWindow, progress);
      // Each of the row's tags counts as one end tag, and the trailing ID3v1 tag is never among
      // them.
      EXPECT_EQ(document.Report().EndTags.size(), row.end_tags.size()) << row.name;
      EXPECT_EQ(document.Report().MissingHeaders, 0) << row.name;
      EXPECT_FALSE(document.Report().LastFrameIncomplete) << row.name;
      SaveOptions options;
      options.KeepTags = keep;
      const SavePlan plan = document.Plan({2, 3}, options);
      const std::string out = in_place ? path : dir.File("out.mp3");
      if (in_place) {
        document.SaveInPlace(plan, progress);
      } else {
        document.SaveAs(plan, out, progress);
      }
      // Kept tags stay in their source order around the kept frames. When tags are dropped, only
      // the frames are written.
      const Bytes expected = keep ? testing::Join({front, kept_frames, tags, id3v1}) : kept_frames;
      EXPECT_EQ(testing::ReadFile(out), expected)
          << row.name << (in_place ? ", in place" : ", new file")
          << (keep ? ", kept" : ", dropped");
      // The plan's predicted size must match the bytes actually written, in every mode.
      EXPECT_EQ(plan.OutputSize, expected.size()) << row.name;
    }
  }
}

// Each row's name becomes the test's name suffix. Id3v2FooterApeLyrics stacks three end tags, so
// three are expected there.
INSTANTIATE_TEST_SUITE_P(
    Rows, TagLayout,
    ::testing::Values(
        LayoutRow{"ApeWithHeader", {testing::ApeTag({{"Title", "Song"}, {"Year", "2001"}})}, false},
        LayoutRow{"ApeBeforeId3v1", {testing::ApeTag({{"Title", "Song"}})}, true},
        LayoutRow{"ApeFooterOnly", {testing::ApeTag({{"Title", "Song"}}, false)}, true},
        LayoutRow{"ApeV1", {testing::ApeTag({{"Title", "Song"}}, false, 1000)}, true},
        LayoutRow{"Lyrics3v1", {testing::Lyrics3v1("la la la")}, true},
        LayoutRow{"Lyrics3v2", {testing::Lyrics3v2("la la la")}, true},
        LayoutRow{"Lyrics3v2AndApe",
                  {testing::Lyrics3v2("la la"), testing::ApeTag({{"Title", "Song"}})},
                  true},
        LayoutRow{"Id3v2WithFooter", {testing::Id3v2(80, 4, true)}, false},
        LayoutRow{
            "Id3v2FooterApeLyrics",
            {testing::Id3v2(80, 4, true), testing::ApeTag({{"A", "B"}}), testing::Lyrics3v1("x")},
            true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrak
