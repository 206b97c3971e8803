#include "core/mpeg/frame_crc.h"

#include <array>

#include "core/mpeg/crc16.h"

namespace vestrak {
namespace {

// Reads bits MSB first from a byte range that is known to be long enough.
class BitReader {
 public:
  explicit BitReader(const std::uint8_t* bytes) : bytes_(bytes) {}
  unsigned Read(unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_) {
      value = (value << 1) | ((bytes_[position_ >> 3] >> (7 - (position_ & 7))) & 1u);
    }
    return value;
  }
  std::uint32_t position() const { return position_; }

 private:
  const std::uint8_t* bytes_;
  std::uint32_t position_ = 0;
};

// Layer II allocation tables: how many bits code each subband's allocation.
// The tables of ISO/IEC 11172-3 B.2a to B.2d and ISO/IEC 13818-3 B.1 differ
// only in these widths and in their number of subbands (sblimit).
struct AllocationTable {
  std::uint8_t sblimit;
  std::array<std::uint8_t, 30> nbal;
};
constexpr AllocationTable kTableB2a = {
    27, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2}};
constexpr AllocationTable kTableB2b = {
    30, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2}};
constexpr AllocationTable kTableB2c = {8, {4, 4, 3, 3, 3, 3, 3, 3}};
constexpr AllocationTable kTableB2d = {12, {4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
constexpr AllocationTable kTableLsf = {
    30, {4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};

const AllocationTable& SelectLayer2Table(const StreamParameters& stream, std::uint32_t w,
                                         unsigned channels) {
  if (stream.VersionIndex != kMpeg1) return kTableLsf;
  const unsigned per_channel = HeaderBitrate(stream, w) / channels;
  const std::uint32_t hz = stream.SampleRate;
  if ((hz == 48000 && per_channel >= 56) || (per_channel >= 56 && per_channel <= 80)) {
    return kTableB2a;
  }
  if (hz != 48000 && per_channel >= 96) return kTableB2b;
  if (hz != 32000 && per_channel <= 48) return kTableB2c;
  return kTableB2d;
}

// Subbands below the bound carry an allocation per channel; in joint stereo
// the subbands from the bound up share one (intensity stereo).
unsigned JointStereoBound(std::uint32_t w, unsigned sblimit) {
  if (ChannelModeOf(w) != kJointStereo) return sblimit;
  const unsigned bound = 4 * (ModeExtensionOf(w) + 1);
  return bound < sblimit ? bound : sblimit;
}

}  // namespace

std::optional<std::uint32_t> Layer12ProtectedBits(const StreamParameters& stream,
                                                  std::uint32_t w,
                                                  const std::uint8_t* after_crc,
                                                  std::uint32_t available) {
  const unsigned channels = ChannelModeOf(w) == kSingleChannel ? 1 : 2;
  if (stream.LayerIndex == kLayer1) {
    const unsigned bound = channels == 1 ? 32 : JointStereoBound(w, 32);
    const std::uint32_t bits = 4 * (channels * bound + (32 - bound));
    if (bits > available * 8u) return std::nullopt;
    return bits;
  }

  // Layer II: the allocation widths are fixed, but a scale-factor selection
  // (2 bits) follows for every allocation that is not zero.
  const AllocationTable& table = SelectLayer2Table(stream, w, channels);
  const unsigned bound = channels == 1 ? table.sblimit : JointStereoBound(w, table.sblimit);
  std::uint32_t allocation_bits = 0;
  for (unsigned sb = 0; sb < table.sblimit; ++sb) {
    allocation_bits += table.nbal[sb] * (sb < bound ? channels : 1);
  }
  if (allocation_bits > available * 8u) return std::nullopt;

  BitReader reader(after_crc);
  unsigned nonzero = 0;
  for (unsigned sb = 0; sb < table.sblimit; ++sb) {
    if (sb < bound) {
      for (unsigned ch = 0; ch < channels; ++ch) nonzero += reader.Read(table.nbal[sb]) != 0;
    } else if (reader.Read(table.nbal[sb]) != 0) {
      nonzero += channels;  // one shared allocation, a selection per channel
    }
  }
  const std::uint32_t bits = allocation_bits + 2 * nonzero;
  if (bits > available * 8u) return std::nullopt;
  return bits;
}

std::optional<std::uint16_t> ComputeFrameCrc(const StreamParameters& stream,
                                             const std::uint8_t* frame,
                                             std::uint32_t available) {
  constexpr std::uint32_t kProtectedStart = 6;  // header and CRC word come first
  if (available < kProtectedStart) return std::nullopt;
  const std::uint32_t rest = available - kProtectedStart;

  std::uint16_t crc = kCrc16Initial;
  Crc16Update(crc, frame + 2, 2);
  if (stream.LayerIndex == kLayer3) {
    const std::uint32_t side_info = MpegTables::SideInfoSizeTable[stream.VersionIndex][stream.ChannelMode];
    if (side_info > rest) return std::nullopt;
    Crc16Update(crc, frame + kProtectedStart, static_cast<std::uint16_t>(side_info));
    return crc;
  }
  const auto bits = Layer12ProtectedBits(stream, ReadHeaderWord(frame), frame + kProtectedStart, rest);
  if (!bits) return std::nullopt;
  Crc16Update(crc, frame + kProtectedStart, static_cast<std::uint16_t>(*bits / 8));
  if (*bits % 8) Crc16UpdateBits(crc, frame[kProtectedStart + *bits / 8], *bits % 8);
  return crc;
}

}  // namespace vestrak
