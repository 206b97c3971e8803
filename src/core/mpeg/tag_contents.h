#pragma once

// What an ID3v2 tag says (title, artist and the rest), read with TagLib from
// the tag's bytes in memory. Where tags are and how long they are is the
// analysis's business; this only reads one it has found.

#include <cstdint>
#include <optional>
#include <string>

namespace vestrak {

struct Id3v2Contents {
  std::uint8_t MajorVersion = 0;  // 2, 3 or 4: ID3v2.2, 2.3, 2.4
  std::uint8_t Revision = 0;
  std::uint32_t Size = 0;  // the whole tag: header, frames, padding, footer
  std::string Title, Artist, Album, Year, Comment, Genre;  // UTF-8; empty when absent
  std::uint32_t Pictures = 0;  // attached pictures (APIC, or PIC in 2.2)
};

// The module that reads tags with TagLib, found through the programs' run
// path.
inline constexpr const char* kTagReaderModule = "libvestrak-taglib.so";

// Reads the ID3v2 tag that the `size` bytes at `tag` begin with. Empty when
// TagLib finds no tag there. Reads nothing outside the bytes given. Throws
// trimException(kTagReaderMissingMessage) when the module cannot be loaded.
std::optional<Id3v2Contents> ReadId3v2Contents(const std::uint8_t* tag, std::uint32_t size);

}  // namespace vestrak
