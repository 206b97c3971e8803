#pragma once

// Tags that taggers append after the audio, before the ID3v1 tag: APEv2,
// Lyrics3 (versions 1 and 2) and ID3v2 with a footer, and an ID3v1 tag that
// one of them was appended after (mutagen puts a new APEv2 tag after it).
// Each is found from the end of the data backwards, the last one first,
// until nothing more matches; the scan then ends where the first of them
// begins, and a save writes them back as they are.

#include <cstdint>
#include <vector>

namespace vestrak {

enum class EndTagType : std::uint8_t { kApeV2, kLyrics3v1, kLyrics3v2, kId3v2, kId3v1 };

struct EndTag {
  EndTagType Type = EndTagType::kApeV2;
  std::uint32_t Offset = 0;  // first byte, from the start of the data
  std::uint32_t Size = 0;    // every byte of the tag, header and footer included
  explicit operator bool() const { return Size != 0; }
  bool operator==(const EndTag&) const = default;
};

// The tags whose last one ends at `end`, in file order. None of them starts
// before `floor` (the first byte the audio may occupy), and each ends where
// the next begins. Reads only bytes in [floor, end).
std::vector<EndTag> FindEndTags(const std::uint8_t* data, std::uint32_t floor, std::uint32_t end);

// The one tag of any kind that ends at `end` and starts at `floor` or later;
// a tag of size 0 (false) when there is none.
EndTag MatchEndTag(const std::uint8_t* data, std::uint32_t floor, std::uint32_t end);

// Bytes of all `tags` together.
std::uint64_t EndTagBytes(const std::vector<EndTag>& tags);

}  // namespace vestrak
