/*
 * Turns the raw bytes of a 128-byte ID3v1 tag into display text. TagFieldText cuts a fixed-width
 * field at its first zero byte and trims it. GenreText joins the genre name with the year.
 * TagTextToUtf8 converts the resulting Windows-1252 bytes to UTF-8. The field functions pass bytes
 * through unchanged, so conversion is a separate, last step.
 */
#include "core/mpeg/id3v1_fields.h"

namespace vestrak {

// A genre byte indexes this array directly, so the number ending each row is the index of that
// row's first name. Inserting or moving a name shifts every genre after it.
const std::array<std::string_view, kGenreCount> GenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",  // 0
    "Jazz", "Metal", "New age", "Oldies", "Other", "Pop", "R&B", "Rap",                 // 8
    "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska", "Death metal",      // 16
    "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",              // 23
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House",      // 29
    "Game", "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk",       // 36
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic",           // 44
    "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-folk", "Eurodance",   // 49
    "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta Rap", "Top 40",                // 55
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",    // 61
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk",      // 67
    "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",               // 74
    // The common extension.
    "Folk", "Folk/Rock", "National Folk", "Swing", "Fast-Fusion", "Bebop", "Latin",     // 80
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",  // 87
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",            // 93
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",               // 98
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",       // 104
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",               // 110
    "Power Ballad", "Rhytmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",      // 117
    "A Capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",        // 123
    "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat",        // 129
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",                 // 136
    "Contemporary Christian", "Cristian Rock", "Merengue", "Salsa", "Thrash Metal",     // 140
    "Anime", "JPop", "Synthpop",                                                        // 145
};

std::string TagFieldText(const std::uint8_t* field, std::size_t width) {
  // The first scan finds the end, stopping at the first zero byte or at width. Trimming then works
  // inside that range, so bytes after a zero are never shown. Example: width 9 and bytes two
  // spaces, "Abc", 0, "xyz" give end 5, begin 2 and the text "Abc". A field of only spaces or
  // zeros gives an empty string.
  std::size_t end = 0;
  while (end < width && field[end] != 0) ++end;
  std::size_t begin = 0;
  while (begin < end && field[begin] <= 32) ++begin;
  while (end > begin && field[end - 1] <= 32) --end;
  return std::string(reinterpret_cast<const char*>(field) + begin, end - begin);
}

std::string TagFieldText(const Id3v1Tag& tag, Id3v1Field field) {
  // The field constants all lie within the 128 bytes, and the comment field (97 to 126) ends just
  // before the genre byte at 127.
  return TagFieldText(tag.Bytes.data() + field.offset, field.width);
}

std::string_view GenreName(std::uint8_t genre) {
  // Bytes 148 to 255 all give "unknown". Each view points at a string literal, so it outlives any
  // tag.
  return genre < kGenreCount ? GenreNames[genre] : std::string_view("unknown");
}

std::string GenreText(const Id3v1Tag& tag) {
  std::string text(GenreName(tag.Bytes[kId3v1GenreByte]));
  const std::string year = TagFieldText(tag, kId3v1Year);
  // A year of only blanks or zeros trims to empty, and the name then stands alone.
  if (!year.empty()) text += " - " + year;
  return text;
}

std::string TagTextToUtf8(std::string_view text) {
  // Windows-1252 0x80 to 0x9F; 0 marks the undefined bytes.
  static constexpr std::array<char16_t, 32> kHighControls = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  // Each input byte becomes one code point no higher than U+FFFF, so the output is one to three
  // bytes per input byte. Reserving the input's size covers pure ASCII with no regrowth.
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    unsigned code = byte;
    // Only 0x80 to 0x9F differ from ISO-8859-1; every other byte is its own code point.
    if (byte >= 0x80 && byte < 0xA0)
      code = kHighControls[byte - 0x80] ? kHighControls[byte - 0x80] : 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Example: 0xE9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Example: 0x80 maps to U+20AC and gives 0xE2 0x82 0xAC. An undefined byte gives U+FFFD,
      // which is 0xEF 0xBF 0xBD.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace vestrak
