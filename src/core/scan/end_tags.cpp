#include "core/scan/end_tags.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/base/limits.h"

namespace vestrak {
namespace {

// APEv2 (and APEv1): a 32-byte footer
//
//   "APETAGEX"  version (LE32, 1000 or 2000)  size (LE32: items + footer)
//   item count (LE32)  flags (LE32; bit 31: a 32-byte header comes first)
//   8 reserved bytes
constexpr std::uint32_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHeaderSize = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000u;

// Lyrics3 v2 ends in six ASCII digits, the length of everything from
// "LYRICSBEGIN" up to them, and "LYRICS200"; version 1 ends in "LYRICSEND",
// with "LYRICSBEGIN" at most 5,100 bytes before it.
constexpr std::string_view kLyricsBegin = "LYRICSBEGIN";
constexpr std::string_view kLyrics2End = "LYRICS200";
constexpr std::string_view kLyrics1End = "LYRICSEND";
constexpr std::uint32_t kLyrics2SizeDigits = 6;
constexpr std::uint32_t kLyrics1Window = 5100;

// ID3v2 with a footer: "3DI", major, revision, flags, synchsafe size S;
// the tag is the 10-byte header "ID3", S bytes, and the footer.
constexpr std::uint32_t kId3v2FrameSize = 10;

// An ID3v1 tag that is not the last thing in the file: 128 bytes from "TAG".

using Span = std::pair<std::uint32_t, std::uint32_t>;  // [floor, end)

std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool TextAt(const std::uint8_t* data, std::uint64_t at, std::string_view text) {
  return std::memcmp(data + at, text.data(), text.size()) == 0;
}

// A tag of `size` bytes ending at span.second, when it starts inside the span.
EndTag Fitting(EndTagType type, Span span, std::uint64_t size) {
  if (size == 0 || size > span.second - span.first) return {};
  return {type, static_cast<std::uint32_t>(span.second - size), static_cast<std::uint32_t>(size)};
}

EndTag MatchApe(const std::uint8_t* data, Span span) {
  if (span.second - span.first < kApeFooterSize) return {};
  const std::uint8_t* footer = data + span.second - kApeFooterSize;
  if (!TextAt(footer, 0, "APETAGEX")) return {};
  const std::uint32_t version = Load32(footer + 8);
  const std::uint64_t size = Load32(footer + 12);
  if ((version != 1000 && version != 2000) || size < kApeFooterSize) return {};
  const bool header = (Load32(footer + 20) & kApeHasHeaderFlag) != 0;
  return Fitting(EndTagType::kApeV2, span, size + (header ? kApeHeaderSize : 0));
}

EndTag MatchLyrics3v2(const std::uint8_t* data, Span span) {
  const std::uint32_t trailer = kLyrics2SizeDigits + kLyrics2End.size();
  if (span.second - span.first < trailer) return {};
  const std::uint8_t* digits = data + span.second - trailer;
  if (!TextAt(digits, kLyrics2SizeDigits, kLyrics2End)) return {};
  std::uint64_t n = 0;
  for (std::uint32_t i = 0; i < kLyrics2SizeDigits; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return {};
    n = n * 10 + (digits[i] - '0');
  }
  const EndTag tag = Fitting(EndTagType::kLyrics3v2, span, n + trailer);
  if (tag.Size == 0 || n < kLyricsBegin.size() || !TextAt(data, tag.Offset, kLyricsBegin))
    return {};
  return tag;
}

EndTag MatchLyrics3v1(const std::uint8_t* data, Span span) {
  const std::uint32_t length = span.second - span.first;
  if (length < kLyricsBegin.size() + kLyrics1End.size()) return {};
  const std::uint32_t end_marker = span.second - kLyrics1End.size();
  if (!TextAt(data, end_marker, kLyrics1End)) return {};
  const std::uint32_t lowest = end_marker - std::min(end_marker - span.first, kLyrics1Window);
  // The last "LYRICSBEGIN" that ends before "LYRICSEND".
  for (std::uint32_t at = end_marker - kLyricsBegin.size() + 1; at-- > lowest;) {
    if (TextAt(data, at, kLyricsBegin))
      return Fitting(EndTagType::kLyrics3v1, span, span.second - at);
  }
  return {};
}

EndTag MatchId3v2Footer(const std::uint8_t* data, Span span) {
  if (span.second - span.first < 2 * kId3v2FrameSize) return {};
  const std::uint8_t* footer = data + span.second - kId3v2FrameSize;
  if (!TextAt(footer, 0, "3DI") || footer[3] != 4 || footer[4] == 0xFF) return {};
  std::uint64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (footer[i] & 0x80) return {};  // not synchsafe
    body = (body << 7) | footer[i];
  }
  const EndTag tag = Fitting(EndTagType::kId3v2, span, body + 2 * kId3v2FrameSize);
  if (tag.Size == 0) return {};
  // The header repeats the footer but for its first three bytes.
  const std::uint8_t* header = data + tag.Offset;
  if (!TextAt(header, 0, "ID3") || std::memcmp(header + 3, footer + 3, 7) != 0) return {};
  return tag;
}

EndTag MatchId3v1(const std::uint8_t* data, Span span) {
  if (span.second - span.first < kId3v1Size) return {};
  if (!TextAt(data, span.second - kId3v1Size, "TAG")) return {};
  return Fitting(EndTagType::kId3v1, span, kId3v1Size);
}

}  // namespace

EndTag MatchEndTag(const std::uint8_t* data, std::uint32_t floor, std::uint32_t end) {
  if (end <= floor) return {};
  const Span span{floor, end};
  for (const auto match :
       {MatchApe, MatchLyrics3v2, MatchLyrics3v1, MatchId3v2Footer, MatchId3v1}) {
    if (const EndTag tag = match(data, span); tag.Size != 0) return tag;
  }
  return {};
}

std::vector<EndTag> FindEndTags(const std::uint8_t* data, std::uint32_t floor, std::uint32_t end) {
  std::vector<EndTag> tags;
  // Every match is at least one byte long, so `end` falls each time round.
  while (const EndTag tag = MatchEndTag(data, floor, end)) {
    tags.push_back(tag);
    end = tag.Offset;
  }
  std::reverse(tags.begin(), tags.end());
  return tags;
}

std::uint64_t EndTagBytes(const std::vector<EndTag>& tags) {
  std::uint64_t total = 0;
  for (const EndTag& tag : tags) total += tag.Size;
  return total;
}

}  // namespace vestrak
