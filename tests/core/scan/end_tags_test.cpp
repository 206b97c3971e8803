/*
 * Tests the search for tags appended after the audio: FindEndTags on raw bytes, and AnalyseData,
 * which reports those tags next to the frame table. Each buffer is copied into an allocation of
 * exactly its size. Test files are built from junk or frames followed by APE, Lyrics3 and
 * ID3v2-with-footer tags. AppendTags records where each tag lands as it appends it, so the
 * expected EndTag list comes from the same appends. Table-driven cases cover every layout and
 * combination, corrupted sizes, versions and digits, the floor below which no tag may start, and
 * how tags bound the frame table and the ID3 fields of the report.
 */
#include "core/scan/end_tags.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/base/error.h"
#include "core/scan/analyse_file.h"
#include "support/frame_builder.h"

namespace vestrak {

// gtest calls this to print an EndTag in failure messages; the type is shown as its integer value.
void PrintTo(const EndTag& tag, std::ostream* out) {
  *out << "{type " << static_cast<int>(tag.Type) << ", offset " << tag.Offset << ", size "
       << tag.Size << "}";
}

namespace {

using testing::Bytes;
using testing::Join;

// Short aliases keep each case table entry on one line.
constexpr EndTagType kApe = EndTagType::kApeV2;
constexpr EndTagType kLyrics1 = EndTagType::kLyrics3v1;
constexpr EndTagType kLyrics2 = EndTagType::kLyrics3v2;
constexpr EndTagType kId3 = EndTagType::kId3v2;

// A copy in an allocation of exactly its size, so the sanitizers catch any
// read past the end.
std::vector<EndTag> Find(const Bytes& bytes, std::uint32_t floor = 0) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  // The floor is the lowest offset at which a tag may start: with the APE tag at 100, a floor of
  // 100 finds it and 101 finds nothing.
  return FindEndTags(exact.get(), floor, static_cast<std::uint32_t>(bytes.size()));
}

// Runs the whole analysis on an exact-size copy, with a progress sink that ignores updates.
AnalysisReport Analyse(const Bytes& bytes) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  AnalysisReport report;
  NullProgress progress;
  AnalyseData(exact.get(), static_cast<std::uint32_t>(bytes.size()), progress, report);
  return report;
}

using TagParts = std::vector<std::pair<EndTagType, Bytes>>;

// Appends the tags to `file` and returns where they stand, in order.
std::vector<EndTag> AppendTags(Bytes& file, const TagParts& parts) {
  std::vector<EndTag> tags;
  for (const auto& [type, bytes] : parts) {
    // The offset is the file size before the append. After 500 junk bytes, a Lyrics3 v2 tag of 49
    // bytes and then an APE tag stand at 500 and 549.
    tags.push_back(
        {type, static_cast<std::uint32_t>(file.size()), static_cast<std::uint32_t>(bytes.size())});
    testing::Append(file, bytes);
  }
  return tags;
}

const Bytes kApeWithHeader =
    testing::ApeTag({{"Title", "Song"}, {"REPLAYGAIN_TRACK_GAIN", "-6.1 dB"}});
// The false argument leaves out the APE header, so only the 32-byte footer follows the items.
const Bytes kApeFooterOnly = testing::ApeTag({{"Artist", "Band"}}, false);
// Although built with different arguments, this tag is still expected as kApe, like the other APE
// layouts.
const Bytes kApeV1 = testing::ApeTag({{"Album", "Record"}}, false, 1000);
const Bytes kLyricsV1 = testing::Lyrics3v1("[00:01]la la la");
const Bytes kLyricsV2 = testing::Lyrics3v2("[00:01]la la la");
const Bytes kId3Footer = testing::Id3v2(40, 4, true);

TEST(FrameBuilderTags, SizesAsTheirLayoutsSay) {
  // Header 32 + items (8 + key + 1 + value each) + footer 32.
  EXPECT_EQ(kApeWithHeader.size(), 32u + (8 + 5 + 1 + 4) + (8 + 21 + 1 + 7) + 32);
  EXPECT_EQ(kApeFooterOnly.size(), (8 + 6 + 1 + 4) + 32u);
  // "LYRICSBEGIN" 11, the text 15, "LYRICSEND" 9.
  EXPECT_EQ(kLyricsV1.size(), 11u + 15 + 9);
  // 11 for "LYRICSBEGIN", then a 3-byte field id and 5-digit field size, the 15-byte text, the 6
  // size digits and a 9-byte end marker.
  EXPECT_EQ(kLyricsV2.size(), 11u + 3 + 5 + 15 + 6 + 9);
  // A 10-byte header, 40 bytes of body and a 10-byte footer.
  EXPECT_EQ(kId3Footer.size(), 10u + 40 + 10);
}

struct LayoutCase {
  const char* name;
  TagParts tags;
};

TEST(FindEndTags, FindsEachLayoutWithItsOffsetAndSize) {
  const Bytes audio = testing::Junk(500);
  const LayoutCase cases[] = {
      {"APEv2 with header", {{kApe, kApeWithHeader}}},
      {"APEv2 footer only", {{kApe, kApeFooterOnly}}},
      {"APEv1", {{kApe, kApeV1}}},
      {"Lyrics3 v1", {{kLyrics1, kLyricsV1}}},
      {"Lyrics3 v2", {{kLyrics2, kLyricsV2}}},
      {"ID3v2 with footer", {{kId3, kId3Footer}}},
      {"Lyrics3 v2, then APEv2", {{kLyrics2, kLyricsV2}, {kApe, kApeWithHeader}}},
      {"APEv2, then Lyrics3 v1", {{kApe, kApeFooterOnly}, {kLyrics1, kLyricsV1}}},
      {"ID3v2, APEv2, Lyrics3 v2",
       {{kId3, kId3Footer}, {kApe, kApeWithHeader}, {kLyrics2, kLyricsV2}}},
      {"two APEv2", {{kApe, kApeFooterOnly}, {kApe, kApeWithHeader}}},
      {"ID3v1, then APEv2",
       {{EndTagType::kId3v1, testing::Id3v1("Title")}, {kApe, kApeFooterOnly}}},
  };
  for (const LayoutCase& c : cases) {
    Bytes file = audio;
    const std::vector<EndTag> expected = AppendTags(file, c.tags);
    // The same tags are searched twice: once after 500 junk bytes, and once alone, where every
    // offset drops by 500 and the first tag must be found at byte 0.
    EXPECT_EQ(Find(file), expected) << c.name;
    // Nothing but the tags: found as well, from the first byte.
    Bytes only;
    for (const auto& part : c.tags) testing::Append(only, part.second);
    std::vector<EndTag> shifted = expected;
    for (EndTag& tag : shifted) tag.Offset -= static_cast<std::uint32_t>(audio.size());
    EXPECT_EQ(Find(only), shifted) << c.name;
  }
}

// Writes little-endian into a copy: 32 becomes 20 00 00 00.
Bytes WithLe32(Bytes bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

Bytes WithText(Bytes bytes, std::size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

struct HostileCase {
  const char* name;
  Bytes file;
  std::vector<EndTag> expected;
};

TEST(FindEndTags, HostileFootersNeverReachOutsideTheData) {
  const Bytes audio = testing::Junk(300);
  const Bytes ape = Join({audio, kApeFooterOnly});
  // The APE footer is the last 32 bytes. The cases write its version at +8, its tag size at +12
  // and its flags at +20. A size of 32 means a footer with no items, and anything below 32 is
  // rejected.
  const std::size_t ape_footer = ape.size() - 32;
  const Bytes lyrics2 = Join({audio, kLyricsV2});
  // The six size digits sit just before the 9-byte end marker.
  const std::size_t lyrics2_digits = lyrics2.size() - 15;
  const Bytes id3 = Join({audio, kId3Footer});
  // The ID3v2 footer is the last 10 bytes: version byte at +3, four-byte synchsafe size at +6.
  // 0x7F7F7F7F is the largest synchsafe value, while 0x80000000 sets the high bit of the last size
  // byte.
  const std::size_t id3_footer = id3.size() - 10;
  const auto u32 = [](std::size_t n) { return static_cast<std::uint32_t>(n); };

  // Each case expects either no tag or the exact tag; a read outside the data would surface
  // through the exact-size copy in Find.
  const HostileCase cases[] = {
      {"APE size past the start", WithLe32(ape, ape_footer + 12, u32(ape.size() + 1)), {}},
      {"APE size 0xFFFFFFFF", WithLe32(ape, ape_footer + 12, 0xFFFFFFFFu), {}},
      {"APE size zero", WithLe32(ape, ape_footer + 12, 0), {}},
      {"APE size below its footer", WithLe32(ape, ape_footer + 12, 31), {}},
      {"APE size the whole file",
       WithLe32(ape, ape_footer + 12, u32(ape.size())),
       {{kApe, 0, u32(ape.size())}}},
      {"APE header flag past the start",
       WithLe32(WithLe32(ape, ape_footer + 12, u32(ape.size())), ape_footer + 20, 0x80000000u),
       {}},
      {"APE version 3000", WithLe32(ape, ape_footer + 8, 3000), {}},
      {"APE without items",
       Join({audio, WithLe32(Bytes(kApeFooterOnly.end() - 32, kApeFooterOnly.end()), 12, 32)}),
       {{kApe, 300, 32}}},
      {"Lyrics3 v2 size past the start", WithText(lyrics2, lyrics2_digits, "999999"), {}},
      {"Lyrics3 v2 size zero", WithText(lyrics2, lyrics2_digits, "000000"), {}},
      {"Lyrics3 v2 size not digits", WithText(lyrics2, lyrics2_digits, "00 03a"), {}},
      {"Lyrics3 v2 size one short", WithText(lyrics2, lyrics2_digits, "000042"), {}},
      {"Lyrics3 v1 without its beginning", Join({audio, testing::Text("la la LYRICSEND")}), {}},
      {"Lyrics3 v1 beginning too far back",
       Join({audio, testing::Text("LYRICSBEGIN"), testing::Filled(5090, 'a'),
             testing::Text("LYRICSEND")}),
       {}},
      {"Lyrics3 v1 beginning at the limit",
       Join({audio, testing::Text("LYRICSBEGIN"), testing::Filled(5089, 'a'),
             testing::Text("LYRICSEND")}),
       {{kLyrics1, 300, 11 + 5089 + 9}}},
      {"Lyrics3 v1, the last beginning counts",
       Join({audio, testing::Text("LYRICSBEGINaLYRICSBEGINb"), testing::Text("LYRICSEND")}),
       {{kLyrics1, 312, 11 + 1 + 9}}},
      {"LYRICSEND alone", testing::Text("LYRICSEND"), {}},
      {"ID3v2 footer size past the start", WithLe32(id3, id3_footer + 6, 0x7F7F7F7Fu), {}},
      {"ID3v2 footer not synchsafe", WithLe32(id3, id3_footer + 6, 0x80000000u), {}},
      {"ID3v2 footer without its header", WithText(id3, id3.size() - 60, "XYZ"), {}},
      {"ID3v2 footer of version 3", WithText(id3, id3_footer + 3, "\x03"), {}},
      {"ID3v2 footer alone", Join({audio, Bytes(kId3Footer.end() - 10, kId3Footer.end())}), {}},
      // A tag whose size takes in the one before it is one tag.
      {"nested: APE over a Lyrics3 v2",
       WithLe32(Join({audio, kLyricsV2, kApeFooterOnly}),
                300 + kLyricsV2.size() + kApeFooterOnly.size() - 20,
                u32(kLyricsV2.size() + kApeFooterOnly.size())),
       {{kApe, 300, u32(kLyricsV2.size() + kApeFooterOnly.size())}}},
      // A Lyrics3 v2 size that points into the APE tag before it: no tag.
      {"overlapping: Lyrics3 v2 into an APE",
       WithText(Join({audio, kApeFooterOnly, kLyricsV2}),
                300 + kApeFooterOnly.size() + kLyricsV2.size() - 15, "000050"),
       {}},
      {"empty", {}, {}},
      {"eight bytes", testing::Text("APETAGEX"), {}},
  };
  // Each case uses a fresh exact-size copy, so one case's failure does not affect the next.
  for (const HostileCase& c : cases) EXPECT_EQ(Find(c.file), c.expected) << c.name;
}

TEST(FindEndTags, NoTagStartsBeforeTheFloor) {
  const Bytes file = Join({testing::Junk(100), kApeWithHeader});
  EXPECT_EQ(Find(file, 100),
            (std::vector<EndTag>{{kApe, 100, static_cast<std::uint32_t>(kApeWithHeader.size())}}));
  EXPECT_TRUE(Find(file, 101).empty());
  // A floor equal to the size leaves no room for any tag.
  EXPECT_TRUE(Find(file, static_cast<std::uint32_t>(file.size())).empty());
}

TEST(AnalyseData, ScannerStopsBeforeTheTagsAtTheEnd) {
  const Bytes frames = testing::MakeFrames(testing::FrameShape{}, 15);
  const auto at = static_cast<std::uint32_t>(frames.size());
  const std::pair<const char*, TagParts> layouts[] = {
      {"APEv2", {{kApe, kApeWithHeader}}},
      {"Lyrics3 v1", {{kLyrics1, kLyricsV1}}},
      {"Lyrics3 v2 and APEv2", {{kLyrics2, kLyricsV2}, {kApe, kApeFooterOnly}}},
      {"ID3v2 with footer", {{kId3, kId3Footer}}},
  };
  for (const auto& [name, tags] : layouts) {
    for (const bool id3v1 : {false, true}) {
      Bytes file = frames;
      // The frames end at `at`, so the expected tags start right there; an ID3v1 tag after them
      // must not appear among the end tags.
      const std::vector<EndTag> expected = AppendTags(file, tags);
      if (id3v1) testing::Append(file, testing::Id3v1("Title"));
      const AnalysisReport r = Analyse(file);
      EXPECT_EQ(r.EndTags, expected) << name;
      EXPECT_EQ(r.Id3Present, id3v1) << name;
      EXPECT_EQ(r.Frames.FrameCount, 15) << name;
      EXPECT_EQ(r.MissingHeaders, 0) << name;
      EXPECT_FALSE(r.LastFrameIncomplete) << name;
      // The last frame must end exactly where the first tag begins, so no tag bytes count as
      // audio.
      EXPECT_EQ(r.Frames[14].Offset + r.Frames[14].Size, at) << name;
    }
  }
}

TEST(AnalyseData, TagInsideAnApeFooterIsNoId3v1Tag) {
  // The APE tag's "APETAGEX" stands 131 bytes before the end (32 + 39 + 60
  // bytes of footer, Lyrics3 tag and ID3v2 tag): its "TAG" begins the last
  // 128 bytes, which an ID3v2 tag that ends the file overlaps.
  const Bytes file = testing::Join({testing::MakeFrames(testing::FrameShape{}, 15),
                                    testing::ApeTag({{"Title", "Song"}}), testing::Lyrics3v2("la la"),
                                    testing::Id3v2(40, 4, true)});
  const AnalysisReport r = Analyse(file);
  // Confirms the layout the test depends on: the last 128 bytes start with the 'T' of "APETAGEX".
  ASSERT_EQ(file[file.size() - 128], 'T');
  EXPECT_FALSE(r.Id3Present);
  ASSERT_EQ(r.EndTags.size(), 3u);
  // The APE tag starts right after the 15 frames of 417 bytes each.
  EXPECT_EQ(r.EndTags[0].Offset, 15u * 417);
  EXPECT_EQ(r.Frames.FrameCount, 15);
  EXPECT_FALSE(r.LastFrameIncomplete);
}

TEST(AnalyseData, TagsAtTheEndNeverReachIntoALeadingId3v2Tag) {
  // The whole ID3v2 tag in front, seen from the end, is no tag at the end.
  const Bytes front = testing::Id3v2(40, 4, true);
  const Bytes file = Join({front, testing::MakeFrames(testing::FrameShape{}, 15), kApeFooterOnly});
  const AnalysisReport r = Analyse(file);
  // The reported size covers the whole leading tag, footer included, and the end search does not
  // reach into it.
  EXPECT_EQ(r.Id3v2Size, front.size());
  ASSERT_EQ(r.EndTags.size(), 1u);
  EXPECT_EQ(r.EndTags[0].Type, kApe);
}

}  // namespace
}  // namespace vestrak
