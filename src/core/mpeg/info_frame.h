#pragma once

// The information frame some encoders put before the audio: a Layer III
// frame without sound that tells players how many frames and bytes follow,
// where to seek (a table of contents), and, in LAME's extension, how many
// samples of encoder delay and padding to drop for gapless playback.
//
// Xing/Info layout (big-endian), as many bytes after the header as the side
// information has (in a protected frame that is two bytes short of its end):
//   "Xing" or "Info"  flags(4)  [frames(4)] [bytes(4)] [TOC(100)] [quality(4)]
// then LAME's extension (36 bytes):
//   version string(9) revision/method(1) lowpass(1) peak(4) radio gain(2)
//   audiophile gain(2) flags/ATH(1) bitrate(1) delay+padding(3, 12 bits each)
//   misc(1) MP3 gain(1) preset/surround(2) music length(4) music CRC(2) tag CRC(2)
// Fraunhofer's "VBRI" sits 32 bytes after the header instead:
//   "VBRI" version(2) delay(2) quality(2) bytes(4) frames(4) ...
//
// Reading trusts nothing: every field is checked against the frame's size,
// and the numbers read are reported, never used to measure anything.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestrak {

enum class InfoFrameType : std::uint8_t { kXing, kInfo, kVbri };

inline constexpr std::uint32_t kInfoHasFrames = 0x1;
inline constexpr std::uint32_t kInfoHasBytes = 0x2;
inline constexpr std::uint32_t kInfoHasToc = 0x4;
inline constexpr std::uint32_t kInfoHasQuality = 0x8;
inline constexpr std::uint32_t kInfoAllFields = 0xF;

inline constexpr std::size_t kInfoTocSize = 100;
// Name, flags, frames, bytes, TOC and quality.
inline constexpr std::uint32_t kInfoFieldsSize = 120;
inline constexpr std::uint32_t kLameExtensionSize = 36;
inline constexpr std::uint32_t kLameVersionSize = 9;
// Byte positions inside the LAME extension.
inline constexpr std::uint32_t kLamePeakAt = 11;
inline constexpr std::uint32_t kLameGainsAt = 15;  // radio, then audiophile: 4 bytes
inline constexpr std::uint32_t kLameDelayPaddingAt = 21;
inline constexpr std::uint32_t kLameMusicLengthAt = 28;
inline constexpr std::uint32_t kLameMusicCrcAt = 32;
inline constexpr std::uint32_t kLameTagCrcAt = 34;
// The decoder's own delay, which players add to the encoder delay.
inline constexpr std::uint32_t kDecoderDelaySamples = 529;
// Delay and padding are 12-bit fields.
inline constexpr std::uint32_t kMaxDelayOrPadding = 0xFFF;

using InfoToc = std::array<std::uint8_t, kInfoTocSize>;

struct LameExtension {
  std::array<std::uint8_t, kLameExtensionSize> Bytes{};  // as stored

  std::string Version() const;  // the version string, unprintable bytes as '?'
  std::uint16_t Delay() const;
  std::uint16_t Padding() const;
  std::uint32_t MusicLength() const;
  std::uint16_t MusicCrc() const;
  std::uint16_t TagCrc() const;
};

// What a source's information frame says, as far as it can be read.
struct SourceInfoFrame {
  InfoFrameType Type = InfoFrameType::kXing;
  std::uint32_t TagOffset = 0;  // where the name lies, from the frame's first byte
  std::uint32_t Flags = 0;
  std::optional<std::uint32_t> Frames;
  std::optional<std::uint32_t> Bytes;
  std::optional<InfoToc> Toc;
  bool TocOrdered = false;  // no entry smaller than the one before it
  std::optional<std::uint32_t> Quality;
  std::optional<std::uint16_t> VbriDelay;
  std::optional<LameExtension> Lame;
  bool FieldsCutShort = false;  // the flags announce more than the frame holds
  bool LameCutShort = false;    // a version string starts, the extension does not fit
  bool TagCrcMatches = false;   // the LAME extension's tag CRC is right
};

// Reads the information frame in the `size` bytes at `frame` (header first);
// empty when there is none. Reads nothing outside those bytes.
std::optional<SourceInfoFrame> ReadInfoFrame(const std::uint8_t* frame, std::uint32_t size);

// True when the frame's counts differ from the stream found: `frames` audio
// frames of `audio_bytes` bytes after an information frame of `frame_size`.
// A count the frame does not give is no disagreement.
bool InfoFrameIsStale(const SourceInfoFrame& info, std::uint32_t frames, std::uint64_t audio_bytes,
                      std::uint32_t frame_size);

// ---- building a new one ---------------------------------------------------

struct InfoFrameLayout {
  std::uint32_t Header = 0;     // header word, in ReadHeaderWord's order
  std::uint32_t Size = 0;       // the whole frame
  std::uint32_t TagOffset = 0;  // where the name goes
  bool Xing = false;            // "Xing" (several bitrates) or "Info"
  bool Lame = false;            // followed by a LAME extension
};

// The frame to put before audio whose first frame has header word
// `first_audio`: Layer III only, the audio's version, sample rate, mode and
// flag bits and protection, padding off; at 128 (MPEG-1), 64 (MPEG-2) or 32
// (MPEG 2.5) kbit/s when the bitrate varies, else at the audio's own
// bitrate. Empty for Layer I or II, free format, or a tag that does not fit.
std::optional<InfoFrameLayout> LayOutInfoFrame(std::uint32_t first_audio, bool varying_bitrate,
                                               bool with_lame);

// Entry i of the seek table: where audio frame floor(i * frames / 100)
// starts, in 256ths of the stream that the frame's byte count describes (the
// information frame of `frame_size` bytes and the `audio_bytes` after it),
// as lame writes it and players read it; entry 0 is 0. `bytes_before(n)`
// gives the bytes of the first n audio frames.
InfoToc MakeInfoToc(std::uint32_t frames, std::uint32_t frame_size, std::uint64_t audio_bytes,
                    const std::function<std::uint64_t(std::uint32_t)>& bytes_before);

struct DelayAndPadding {
  std::uint32_t Delay = 0;
  std::uint32_t Padding = 0;
};

// The source's delay and padding once `head_cut` frames are gone from the
// start and `tail_cut` from the end: the delay shrinks by what was cut at
// the start, the padding by what was cut at the end but never below the
// decoder's delay.
DelayAndPadding DelayAndPaddingAfterCut(DelayAndPadding source, std::uint64_t head_cut,
                                        std::uint64_t tail_cut, unsigned samples_per_frame);

struct InfoFrameContents {
  std::uint32_t Frames = 0;       // kept audio frames
  std::uint64_t AudioBytes = 0;   // their bytes
  InfoToc Toc{};
  std::uint32_t Quality = 0;
  std::optional<LameExtension> Lame;  // the source's, to be adjusted
  std::uint64_t HeadCut = 0;      // frames cut at the start
  std::uint64_t TailCut = 0;      // frames cut at the end
  std::uint16_t MusicCrc = 0;     // CRC-16/ARC of the kept audio frames as written
};

// The frame's bytes: Layout.Size of them.
std::vector<std::uint8_t> BuildInfoFrame(const InfoFrameLayout& layout,
                                         const InfoFrameContents& contents);

}  // namespace vestrak
