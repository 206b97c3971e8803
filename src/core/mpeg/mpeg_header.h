#pragma once

// MPEG audio frame headers (ISO/IEC 11172-3, ISO/IEC 13818-3 and the
// MPEG 2.5 extension): field access, the constant tables of the format and
// the arithmetic that turns headers into frame lengths and frame counts into
// playing times.
//
// A header is handled as one 32-bit word read little-endian from its four
// bytes, so the first byte in the file is the low byte:
//
//   byte:  b3       b2       b1       b0
//   bits:  MMNNCOEE BBBBRRPX 111VVLLp 11111111
//
//   1 sync   V version   L layer   p protection (0: CRC follows)
//   B bitrate index   R sample-rate index   P padding   X private
//   M channel mode   N mode extension   C copyright   O original   E emphasis

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vestrak {

// ---- header word ---------------------------------------------------------

inline std::uint32_t ReadHeaderWord(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

inline std::uint16_t ReadLittleEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// b0 and the top three bits of b1 all set.
inline constexpr std::uint32_t kSyncMask = 0x0000E0FF;
inline constexpr std::uint32_t kProtectionMask = 0x00000100;  // b1 bit 0
inline constexpr std::uint32_t kVersionMask = 0x00001800;     // b1 bits 4-3
inline constexpr std::uint32_t kLayerMask = 0x00000600;       // b1 bits 2-1
inline constexpr std::uint32_t kBitrateMask = 0x00F00000;     // b2 bits 7-4
inline constexpr std::uint32_t kSampleRateMask = 0x000C0000;  // b2 bits 3-2
inline constexpr std::uint32_t kPaddingMask = 0x00020000;     // b2 bit 1
inline constexpr std::uint32_t kPrivateMask = 0x00010000;     // b2 bit 0
inline constexpr std::uint32_t kChannelModeMask = 0xC0000000;  // b3 bits 7-6
inline constexpr std::uint32_t kModeExtensionMask = 0x30000000;  // b3 bits 5-4
inline constexpr std::uint32_t kCopyrightMask = 0x08000000;    // b3 bit 3
inline constexpr std::uint32_t kOriginalMask = 0x04000000;     // b3 bit 2
inline constexpr std::uint32_t kEmphasisMask = 0x03000000;     // b3 bits 1-0

// Two frames belong to one stream when b0, the sync bits, version and layer
// of b1 (b1 & 0xFE) and the sample-rate index of b2 (b2 & 0x0C) agree: the
// version and the sample-rate index together name the sample rate, and the
// version picks the tables a frame is measured with. Protection, bitrate,
// padding, private bit and all of b3 may differ.
inline constexpr std::uint32_t kStreamKeyMask = 0x000CFEFF;
static_assert(kStreamKeyMask == (kSyncMask | kVersionMask | kLayerMask | kSampleRateMask));

constexpr bool HasSync(std::uint32_t w) { return (w & kSyncMask) == kSyncMask; }
constexpr unsigned VersionIndexOf(std::uint32_t w) { return (w >> 11) & 3; }
constexpr unsigned LayerIndexOf(std::uint32_t w) { return (w >> 9) & 3; }
constexpr bool HasCrcWord(std::uint32_t w) { return (w & kProtectionMask) == 0; }
constexpr unsigned BitrateIndexOf(std::uint32_t w) { return (w >> 20) & 15; }
constexpr unsigned SampleRateIndexOf(std::uint32_t w) { return (w >> 18) & 3; }
constexpr bool HasPadding(std::uint32_t w) { return (w & kPaddingMask) != 0; }
constexpr unsigned ChannelModeOf(std::uint32_t w) { return w >> 30; }
constexpr unsigned ModeExtensionOf(std::uint32_t w) { return (w >> 28) & 3; }

// Raw field values, used as table indexes throughout.
enum VersionIndex : std::uint8_t { kMpeg25 = 0, kVersionReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };
enum LayerIndex : std::uint8_t { kLayerReserved = 0, kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };
enum ChannelMode : std::uint8_t { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kSingleChannel = 3 };

// ---- tables ----------------------------------------------------------------

namespace MpegTables {

// [layer index]: reserved, III, II, I. A frame is a whole number of slots.
inline constexpr std::array<std::uint8_t, 4> SlotSizeTable = {0, 1, 1, 4};

// [version index][layer index]
inline constexpr std::array<std::array<std::uint16_t, 4>, 4> SamplesPerFrameTable = {{
    {0, 576, 1152, 384},   // MPEG 2.5
    {0, 0, 0, 0},          // reserved
    {0, 576, 1152, 384},   // MPEG-2
    {0, 1152, 1152, 384},  // MPEG-1
}};

// [version index][sample-rate index], Hz; index 3 is reserved.
inline constexpr std::array<std::array<std::uint16_t, 4>, 4> SampleRateTable = {{
    {11025, 12000, 8000, 0},  // MPEG 2.5
    {0, 0, 0, 0},             // reserved
    {22050, 24000, 16000, 0},  // MPEG-2
    {44100, 48000, 32000, 0},  // MPEG-1
}};

// [version index][channel mode]: Layer III side-information bytes.
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> SideInfoSizeTable = {{
    {17, 17, 17, 9},   // MPEG 2.5
    {0, 0, 0, 0},      // reserved
    {17, 17, 17, 9},   // MPEG-2
    {32, 32, 32, 17},  // MPEG-1
}};

using BitrateRow = std::array<std::uint16_t, 16>;
// kbit/s; index 0 (free format) and 15 (forbidden) are 0 everywhere.
inline constexpr BitrateRow kNoBitrates = {};
inline constexpr BitrateRow kMpeg1Layer1 = {0,   32,  64,  96,  128, 160, 192, 224,
                                            256, 288, 320, 352, 384, 416, 448, 0};
inline constexpr BitrateRow kMpeg1Layer2 = {0,   32,  48,  56,  64,  80,  96,  112,
                                            128, 160, 192, 224, 256, 320, 384, 0};
inline constexpr BitrateRow kMpeg1Layer3 = {0,   32,  40,  48,  56,  64,  80,  96,
                                            112, 128, 160, 192, 224, 256, 320, 0};
inline constexpr BitrateRow kMpeg2Layer1 = {0,   32,  48,  56,  64,  80,  96,  112,
                                            128, 144, 160, 176, 192, 224, 256, 0};
inline constexpr BitrateRow kMpeg2Layer23 = {0,  8,  16, 24,  32,  40,  48,  56,
                                             64, 80, 96, 112, 128, 144, 160, 0};

// [version index][layer index][bitrate index]. MPEG 2.5 borrows the MPEG-2
// Layer III row; its Layers I and II, which no standard defines, take the
// MPEG-1 rows.
inline constexpr std::array<std::array<BitrateRow, 4>, 4> BitrateTable = {{
    {kNoBitrates, kMpeg2Layer23, kMpeg1Layer2, kMpeg1Layer1},   // MPEG 2.5
    {kNoBitrates, kNoBitrates, kNoBitrates, kNoBitrates},       // reserved
    {kNoBitrates, kMpeg2Layer23, kMpeg2Layer23, kMpeg2Layer1},  // MPEG-2
    {kNoBitrates, kMpeg1Layer3, kMpeg1Layer2, kMpeg1Layer1},    // MPEG-1
}};

inline constexpr std::array<const char*, 4> VersionNames = {"2.5", "?", "2", "1"};
inline constexpr std::array<const char*, 4> LayerNames = {"?", "III", "II", "I"};
inline constexpr std::array<const char*, 4> ChannelModeNames = {"stereo", "joint-stereo",
                                                                "dual-channel", "single-channel"};

}  // namespace MpegTables

// ---- the stream --------------------------------------------------------------

// Fixed by the scanner from the first valid header of a stream; every later
// frame is measured with these, of its own header only the bitrate index and
// the padding bit count.
struct StreamParameters {
  std::uint32_t ReferenceHeader = 0;
  std::uint8_t VersionIndex = 0;
  std::uint8_t LayerIndex = 0;
  std::uint8_t ChannelMode = 0;
  std::uint32_t SampleRate = 0;  // Hz; 0 means no stream is loaded
  bool CrcPresent = false;
};

inline unsigned SamplesPerFrame(const StreamParameters& stream) {
  return MpegTables::SamplesPerFrameTable[stream.VersionIndex][stream.LayerIndex];
}

// kbit/s of header word w, read with the stream's version and layer.
inline std::uint16_t HeaderBitrate(const StreamParameters& stream, std::uint32_t w) {
  return MpegTables::BitrateTable[stream.VersionIndex][stream.LayerIndex][BitrateIndexOf(w)];
}

// Frame length in bytes, header included, without the padding slot; 0 for an
// unusable bitrate index. Equals 4 * (12000 * kbps / Hz) for Layer I,
// 144000 * kbps / Hz for MPEG-1 Layers II and III and 72000 * kbps / Hz for
// Layer III of MPEG-2 and 2.5.
inline std::uint32_t FrameLength(const StreamParameters& stream, std::uint32_t w) {
  const std::uint32_t bytes = std::uint32_t{HeaderBitrate(stream, w)} * 125u *
                              SamplesPerFrame(stream) / stream.SampleRate;
  const std::uint32_t slot = MpegTables::SlotSizeTable[stream.LayerIndex];
  return bytes & ~(slot - 1u);
}

// Playing time of n frames in seconds. Precondition: SampleRate != 0.
double FramesToSeconds(const StreamParameters& stream, std::uint32_t frames);

// The smallest number of frames that lasts at least `seconds` whole seconds.
std::uint32_t SecondsToFrames(const StreamParameters& stream, std::uint32_t seconds);

// The smallest number of frames that lasts at least `milliseconds`.
std::uint64_t MillisecondsToFrames(const StreamParameters& stream, std::uint64_t milliseconds);

}  // namespace vestrak
