#pragma once

// The fields of an ID3v1 tag as the program shows them, and the genre names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/limits.h"

namespace vestrak {

// A copy of the last 128 bytes of a file, laid out as ID3v1:
// "TAG", title 30, artist 30, album 30, year 4, comment 30, genre 1.
struct Id3v1Tag {
  std::array<std::uint8_t, kId3v1Size> Bytes{};
};

// Byte offsets and widths of the fields in the 128-byte tag.
struct Id3v1Field {
  std::size_t offset, width;
};
inline constexpr Id3v1Field kId3v1Title{3, 30};
inline constexpr Id3v1Field kId3v1Artist{33, 30};
inline constexpr Id3v1Field kId3v1Album{63, 30};
inline constexpr Id3v1Field kId3v1Year{93, 4};
inline constexpr Id3v1Field kId3v1Comment{97, 30};
inline constexpr std::size_t kId3v1GenreByte = 127;

// The genre byte's names: the ID3v1 list (0 to 79) and its common extension
// (80 to 147), spelt as this program has always shown them.
inline constexpr std::size_t kGenreCount = 148;
extern const std::array<std::string_view, kGenreCount> GenreNames;

// A fixed-width field for display: the bytes before the first 0 byte (all of
// them when there is none), without leading and trailing bytes of code 32 or
// less. The bytes are returned as they are, one per character.
std::string TagFieldText(const std::uint8_t* field, std::size_t width);
std::string TagFieldText(const Id3v1Tag& tag, Id3v1Field field);

// GenreNames[genre], or "unknown" beyond the table.
std::string_view GenreName(std::uint8_t genre);

// The genre line of the tag page: the genre name, then " - " and the year
// when the year field is not blank ("Rock - 1999", "Rock", "unknown - 1999").
std::string GenreText(const Id3v1Tag& tag);

// Tag bytes are text in the Windows-1252 code page (a superset of the
// ISO-8859-1 that ID3v1 names). Converts such text to UTF-8; the five
// bytes that code page leaves undefined become U+FFFD.
std::string TagTextToUtf8(std::string_view text);

}  // namespace vestrak
