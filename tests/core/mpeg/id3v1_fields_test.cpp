/*
 * Checks how ID3v1 tag bytes become display text: TagFieldText trims a fixed-width field,
 * GenreText joins a name from GenreNames with the year, and TagTextToUtf8 converts single-byte
 * text to UTF-8. TagOf turns built bytes into an Id3v1Tag so raw fields can be overwritten by
 * offset first.
 */
#include "core/mpeg/id3v1_fields.h"

#include <gtest/gtest.h>

#include "support/frame_builder.h"

namespace vestrak {
namespace {

using testing::Bytes;

Id3v1Tag TagOf(const Bytes& bytes) {
  Id3v1Tag tag;
  // Precondition: bytes is no longer than tag.Bytes.
  std::copy(bytes.begin(), bytes.end(), tag.Bytes.begin());
  return tag;
}

struct FieldRow {
  const char* name;
  std::string bytes;  // the whole field
  std::string shown;
};
void PrintTo(const FieldRow& row, std::ostream* os) {
  *os << row.name;
}

class TagField : public ::testing::TestWithParam<FieldRow> {};

// The length is passed in, so text may run to the field's last byte with no zero after it, as in
// ThirtyLetters.
TEST_P(TagField, TextAsShown) {
  const FieldRow& row = GetParam();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
  EXPECT_EQ(TagFieldText(bytes, row.bytes.size()), row.shown);
}

using namespace std::string_literals;

// By these rows, text ends at the first zero byte, blanks and controls are trimmed from both ends,
// and bytes above 127 pass through unchanged for TagTextToUtf8 to convert.
INSTANTIATE_TEST_SUITE_P(
    Rows, TagField,
    ::testing::Values(
        FieldRow{"BlanksThenWordThenZeros", "  Word" + std::string(24, '\0'), "Word"},
        FieldRow{"FullWidthNoZero", std::string(28, 'A') + "  ", std::string(28, 'A')},
        FieldRow{"ThirtyLetters", std::string(30, 'B'), std::string(30, 'B')},
        FieldRow{"AllZeros", std::string(30, '\0'), ""},
        FieldRow{"AllBlanks", std::string(30, ' '), ""},
        // Everything at or below 32 goes at both ends, but stays inside.
        FieldRow{"ControlsAtTheEnds", "\t\r\n\x01 A\tB \x1f\x20" + std::string(20, ' '), "A\tB"},
        // Bytes after the first zero are never shown, however printable.
        FieldRow{"TextAfterZero", "Ab\0cd"s + std::string(25, 'x'), "Ab"},
        // ID3v1.1: a zero at byte 28 and the track number after it.
        FieldRow{"CommentWithTrack", std::string(28, 'C') + "\0\x07"s, std::string(28, 'C')},
        FieldRow{"HighBytesKept", "\xE9t\xE9"s + std::string(27, '\0'), "\xE9t\xE9"s},
        FieldRow{"Year", "1999", "1999"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GenreNames, TheWholeTable) {
  // Genres 0 to 147 have names; each fits a 22-character record, and entry 140 fills it exactly.
  ASSERT_EQ(GenreNames.size(), 148u);
  for (std::size_t i = 0; i < GenreNames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(GenreNames[i].empty());
    EXPECT_LE(GenreNames[i].size(), 22u);  // a 22-character record
  }
  // The entries written differently from the common list, and the ends.
  EXPECT_EQ(GenreNames[0], "Blues");
  EXPECT_EQ(GenreNames[10], "New age");
  EXPECT_EQ(GenreNames[22], "Death metal");
  EXPECT_EQ(GenreNames[40], "Alt. Rock");
  EXPECT_EQ(GenreNames[53], "Pop-folk");
  EXPECT_EQ(GenreNames[59], "Gangsta Rap");
  EXPECT_EQ(GenreNames[79], "Hard Rock");
  EXPECT_EQ(GenreNames[80], "Folk");
  EXPECT_EQ(GenreNames[81], "Folk/Rock");
  EXPECT_EQ(GenreNames[84], "Fast-Fusion");
  EXPECT_EQ(GenreNames[85], "Bebop");
  EXPECT_EQ(GenreNames[118], "Rhytmic Soul");
  EXPECT_EQ(GenreNames[123], "A Capella");
  EXPECT_EQ(GenreNames[140], "Contemporary Christian");
  EXPECT_EQ(GenreNames[140].size(), 22u);
  EXPECT_EQ(GenreNames[141], "Cristian Rock");
  EXPECT_EQ(GenreNames[147], "Synthpop");
}

struct GenreRow {
  const char* name;
  std::uint8_t genre;
  std::string year;
  std::string shown;
};
void PrintTo(const GenreRow& row, std::ostream* os) {
  *os << row.name;
}

class Genre : public ::testing::TestWithParam<GenreRow> {};

// The year field starts at byte 93, after "TAG" and three 30-byte fields; an empty year copies
// nothing, leaving the field as Id3v1 built it.
TEST_P(Genre, NameAndYear) {
  const GenreRow& row = GetParam();
  Bytes bytes = testing::Id3v1("Title", "", "", "", "", row.genre);
  std::copy(row.year.begin(), row.year.end(), bytes.begin() + 93);
  EXPECT_EQ(GenreText(TagOf(bytes)), row.shown);
}

// The year follows " - " only when something remains after trimming; numbers past the table, 148
// and 255 here, show as "unknown", and a two-digit year is kept as written.
INSTANTIATE_TEST_SUITE_P(Rows, Genre,
                         ::testing::Values(GenreRow{"RockWithYear", 17, "1999", "Rock - 1999"},
                                           GenreRow{"RockBlankYear", 17, "    ", "Rock"},
                                           GenreRow{"RockZeroYear", 17, "", "Rock"},
                                           GenreRow{"LastName", 147, "2001", "Synthpop - 2001"},
                                           GenreRow{"JustPastTheTable", 148, "1999",
                                                    "unknown - 1999"},
                                           GenreRow{"Unset", 255, "", "unknown"},
                                           GenreRow{"ShortYear", 0, "99  ", "Blues - 99"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes below 0x80 pass unchanged; each higher byte becomes the two- or three-byte UTF-8 of its
// code-page character, and one the code page leaves undefined becomes the replacement character
// U+FFFD.
TEST(TagTextToUtf8, WindowsCodePage) {
  EXPECT_EQ(TagTextToUtf8("plain"), "plain");
  EXPECT_EQ(TagTextToUtf8("caf\xE9"), "caf\xC3\xA9");        // U+00E9
  EXPECT_EQ(TagTextToUtf8("\x80"), "\xE2\x82\xAC");          // euro sign
  EXPECT_EQ(TagTextToUtf8("\x9F"), "\xC5\xB8");              // U+0178
  EXPECT_EQ(TagTextToUtf8("\x81"), "\xEF\xBF\xBD");          // undefined
  EXPECT_EQ(TagTextToUtf8("\xA0\xFF"), "\xC2\xA0\xC3\xBF");  // U+00A0, U+00FF
}

}  // namespace
}  // namespace vestrak
