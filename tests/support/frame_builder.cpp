#include "support/frame_builder.h"

#include <cstdio>
#include <stdexcept>

// The tables below are written out from the standards, not taken from src/:
// ISO/IEC 11172-3 (MPEG-1), ISO/IEC 13818-3 (MPEG-2, the lower sampling
// frequencies) and the MPEG 2.5 extension, which halves the MPEG-2 sampling
// frequencies and defines Layer III only. Numbers such as 2.4.2.3 are
// clauses of ISO/IEC 11172-3.

namespace vestrak::testing {
namespace {

// ---- header fields ---------------------------------------------------------

bool IsLsf(unsigned version) {  // MPEG-2 or 2.5: the lower sampling frequencies
  return version == field::kMpeg2 || version == field::kMpeg25;
}

// Throws for a version and layer this builder cannot write.
void CheckVersionAndLayer(unsigned version, unsigned layer) {
  if (version != field::kMpeg1 && version != field::kMpeg2 && version != field::kMpeg25) {
    throw std::invalid_argument("no such MPEG version field");
  }
  if (layer != field::kLayerI && layer != field::kLayerII && layer != field::kLayerIII) {
    throw std::invalid_argument("no such layer field");
  }
  if (version == field::kMpeg25 && layer != field::kLayerIII) {
    throw std::invalid_argument("MPEG 2.5 defines Layer III only");
  }
}

// ---- bitrates (2.4.2.3, bitrate_index) ---------------------------------------

// kbit/s per bitrate_index, laid out as the standards print them: one row per
// index, one column per layer. Index 0 is free format, 15 is forbidden.
struct Mpeg1Kbps {
  unsigned layer_i, layer_ii, layer_iii;
};
constexpr std::array<Mpeg1Kbps, 16> kMpeg1Kbps = {{
    {0, 0, 0},  // 0000 free format
    {32, 32, 32},
    {64, 48, 40},
    {96, 56, 48},
    {128, 64, 56},
    {160, 80, 64},
    {192, 96, 80},
    {224, 112, 96},
    {256, 128, 112},
    {288, 160, 128},
    {320, 192, 160},
    {352, 224, 192},
    {384, 256, 224},
    {416, 320, 256},
    {448, 384, 320},
    {0, 0, 0},  // 1111 forbidden
}};

// ISO/IEC 13818-3: Layers II and III share one column. MPEG 2.5 Layer III
// uses the same column.
struct LsfKbps {
  unsigned layer_i, layers_ii_iii;
};
constexpr std::array<LsfKbps, 16> kLsfKbps = {{
    {0, 0},  // 0000 free format
    {32, 8},
    {48, 16},
    {56, 24},
    {64, 32},
    {80, 40},
    {96, 48},
    {112, 56},
    {128, 64},
    {144, 80},
    {160, 96},
    {176, 112},
    {192, 128},
    {224, 144},
    {256, 160},
    {0, 0},  // 1111 forbidden
}};

// ---- sampling frequency (2.4.2.3, sampling_frequency) -------------------------

constexpr std::array<unsigned, 3> kMpeg1Hz = {44100, 48000, 32000};
constexpr std::array<unsigned, 3> kMpeg2Hz = {22050, 24000, 16000};
constexpr std::array<unsigned, 3> kMpeg25Hz = {11025, 12000, 8000};

// ---- frame arithmetic (2.4.2.3, padding_bit) -----------------------------------

// Layer I codes 12 x 32 subband samples per frame, Layer II 3 x 12 x 32;
// Layer III 2 granules of 576 in MPEG-1, one granule in MPEG-2 and 2.5.
unsigned SamplesPerFrame(unsigned version, unsigned layer) {
  if (layer == field::kLayerI) return 384;
  if (layer == field::kLayerII) return 1152;
  return IsLsf(version) ? 576 : 1152;
}

// Layer I frames are counted in slots of 4 bytes, the others in bytes.
unsigned SlotBytes(unsigned layer) {
  return layer == field::kLayerI ? 4 : 1;
}

unsigned BitrateIndex(const FrameShape& shape) {
  if (shape.bitrate_index >= 0) return static_cast<unsigned>(shape.bitrate_index);
  for (unsigned i = 1; i < 15; ++i) {
    if (BitrateKbps(shape.version, shape.layer, i) == shape.kbps) return i;
  }
  throw std::invalid_argument("no such bitrate for this version and layer");
}

// The frame's bitrate: the table's, or for the unusable indexes 0 and 15 the
// shape's kbps.
unsigned FrameKbps(const FrameShape& shape) {
  const unsigned kbps = BitrateKbps(shape.version, shape.layer, BitrateIndex(shape));
  return kbps != 0 ? kbps : shape.kbps;
}

unsigned SampleRateIndex(const FrameShape& shape) {
  const std::array<unsigned, 3> rates = SampleRatesHz(shape.version);
  for (unsigned i = 0; i < rates.size(); ++i) {
    if (rates[i] == shape.hz) return i;
  }
  throw std::invalid_argument("no such sample rate for this version");
}

unsigned Channels(const FrameShape& shape) {
  return shape.mode == field::kSingleChannel ? 1 : 2;
}

// ---- Layer I and II: what the CRC covers (error_check; syntax 2.4.1.5, 2.4.1.6) --

// Subbands below the bound carry an allocation per channel; in joint stereo
// the subbands from bound = 4 x (mode_extension + 1) up carry one shared
// allocation (intensity stereo, 2.4.2.3 mode_extension).
unsigned Bound(const FrameShape& shape, unsigned sblimit) {
  if (shape.mode != field::kJointStereo) return sblimit;
  const unsigned bound = 4 * (shape.mode_extension + 1);
  return bound < sblimit ? bound : sblimit;
}

// A Layer II allocation table as far as the CRC needs it: nbal, the width of
// each subband's allocation, written as runs of equal widths.
struct Run {
  unsigned subbands, nbal;
};
struct AllocationTable {
  std::array<Run, 3> runs;
  unsigned Sblimit() const { return runs[0].subbands + runs[1].subbands + runs[2].subbands; }
  unsigned Nbal(unsigned sb) const {
    for (const Run& run : runs) {
      if (sb < run.subbands) return run.nbal;
      sb -= run.subbands;
    }
    throw std::out_of_range("subband beyond sblimit");
  }
};
// ISO/IEC 11172-3 Annex B, Tables 3-B.2a to 3-B.2d: nbal of subbands
// 0-10: 4 bits, 11-22: 3 bits, 23-26 (a) or 23-29 (b): 2 bits; of subbands
// 0-1: 4 bits, then 2-7 (c) or 2-11 (d): 3 bits.
constexpr AllocationTable kTableB2a = {{{{11, 4}, {12, 3}, {4, 2}}}};  // sblimit 27
constexpr AllocationTable kTableB2b = {{{{11, 4}, {12, 3}, {7, 2}}}};  // sblimit 30
constexpr AllocationTable kTableB2c = {{{{2, 4}, {6, 3}, {0, 0}}}};    // sblimit 8
constexpr AllocationTable kTableB2d = {{{{2, 4}, {10, 3}, {0, 0}}}};   // sblimit 12
// ISO/IEC 13818-3 Annex B, Table B.1, for every lower sampling frequency:
// nbal of subbands 0-3: 4 bits, 4-10: 3 bits, 11-29: 2 bits.
constexpr AllocationTable kTableB1 = {{{{4, 4}, {7, 3}, {19, 2}}}};  // sblimit 30

// The headings of Tables 3-B.2a to d choose by the bitrate per channel (the
// whole bitrate in single-channel mode, half of it in the others):
//   3-B.2a: 48 kHz at 56 to 192 kbit/s and free format; 44.1 and 32 kHz at 56 to 80.
//   3-B.2b: 44.1 and 32 kHz at 96 to 192 kbit/s and free format.
//   3-B.2c: 48 and 44.1 kHz at 32 and 48 kbit/s.
//   3-B.2d: 32 kHz at 32 and 48 kbit/s.
// Rates the headings leave out (combinations the standard does not allow,
// such as 56 kbit/s in stereo) go to the table of their neighbours. Free
// format has no answer: the headings put it in 3-B.2a and b, the ISO
// reference code reads its bitrate as 0 and picks 3-B.2c or d.
const AllocationTable& Layer2Table(const FrameShape& shape) {
  if (IsLsf(shape.version)) return kTableB1;
  if (BitrateKbps(shape.version, shape.layer, BitrateIndex(shape)) == 0) {
    throw std::invalid_argument("no Layer II allocation table for bitrate index 0 or 15");
  }
  const unsigned per_channel = FrameKbps(shape) / Channels(shape);
  if (per_channel >= 96) return shape.hz == 48000 ? kTableB2a : kTableB2b;
  if (per_channel >= 56) return kTableB2a;
  return shape.hz == 32000 ? kTableB2d : kTableB2c;
}

// Reads `count` bits MSB first from `bytes`, of which `available` may be read.
unsigned ReadBits(const std::uint8_t* bytes, std::size_t available, std::size_t& position,
                  unsigned count) {
  if (position + count > 8 * available) {
    throw std::invalid_argument("the protected bits do not fit in the frame");
  }
  unsigned value = 0;
  for (unsigned i = 0; i < count; ++i, ++position) {
    value = (value << 1) | ((bytes[position / 8] >> (7 - position % 8)) & 1u);
  }
  return value;
}

// Bits after the CRC word that the CRC covers: Layer I's bit allocation
// (4 bits a subband and channel), Layer II's bit allocation and then a 2-bit
// scfsi for every channel of every subband whose allocation is not zero.
// Reads the allocations from the `available` bytes at `after_crc`.
std::size_t Layer12ProtectedBits(const FrameShape& shape, const std::uint8_t* after_crc,
                                 std::size_t available) {
  const unsigned channels = Channels(shape);
  if (shape.layer == field::kLayerI) {
    const unsigned bound = Bound(shape, 32);
    return 4 * (channels * bound + (32 - bound));
  }
  const AllocationTable& table = Layer2Table(shape);
  const unsigned sblimit = table.Sblimit();
  const unsigned bound = Bound(shape, sblimit);
  std::size_t position = 0;
  std::size_t scfsi_bits = 0;
  for (unsigned sb = 0; sb < sblimit; ++sb) {
    const unsigned readings = sb < bound ? channels : 1;
    for (unsigned r = 0; r < readings; ++r) {
      if (ReadBits(after_crc, available, position, table.Nbal(sb)) != 0) {
        scfsi_bits += 2 * (sb < bound ? 1 : channels);
      }
    }
  }
  return position + scfsi_bits;
}

// ---- bytes -------------------------------------------------------------------

std::uint32_t NextNoise(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void PutLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void FillPayload(const FrameShape& shape, std::size_t from, Bytes& frame) {
  std::uint32_t noise = shape.seed * 2654435761u + 12345u;
  if (noise == 0) noise = 1;
  for (std::size_t i = from; i < frame.size(); ++i) {
    switch (shape.payload) {
      case Payload::kZeros:
        frame[i] = 0x00;
        break;
      case Payload::kOnes:
        frame[i] = 0xFF;
        break;
      case Payload::kNoise:
        frame[i] = static_cast<std::uint8_t>(NextNoise(noise));
        break;
    }
  }
}

// main_data_begin opens the Layer III side information: 9 bits in MPEG-1,
// 8 bits in MPEG-2 and 2.5 (2.4.1.7).
void PutMainDataBegin(const FrameShape& shape, std::size_t side_info, Bytes& frame) {
  if (IsLsf(shape.version)) {
    frame[side_info] = static_cast<std::uint8_t>(shape.main_data_begin);
    return;
  }
  frame[side_info] = static_cast<std::uint8_t>(shape.main_data_begin >> 1);
  frame[side_info + 1] =
      static_cast<std::uint8_t>((frame[side_info + 1] & 0x7F) | ((shape.main_data_begin & 1) << 7));
}

}  // namespace

unsigned BitrateKbps(unsigned version, unsigned layer, unsigned bitrate_index) {
  CheckVersionAndLayer(version, layer);
  if (bitrate_index > 15) throw std::invalid_argument("bitrate index beyond 4 bits");
  if (!IsLsf(version)) {
    const Mpeg1Kbps& row = kMpeg1Kbps[bitrate_index];
    return layer == field::kLayerI    ? row.layer_i
           : layer == field::kLayerII ? row.layer_ii
                                      : row.layer_iii;
  }
  const LsfKbps& row = kLsfKbps[bitrate_index];
  return layer == field::kLayerI ? row.layer_i : row.layers_ii_iii;
}

std::array<unsigned, 3> SampleRatesHz(unsigned version) {
  if (version == field::kMpeg1) return kMpeg1Hz;
  if (version == field::kMpeg2) return kMpeg2Hz;
  if (version == field::kMpeg25) return kMpeg25Hz;
  throw std::invalid_argument("no such MPEG version field");
}

std::uint32_t HeaderWordFor(const FrameShape& shape) {
  CheckVersionAndLayer(shape.version, shape.layer);
  const std::uint32_t b0 = 0xFF;
  const std::uint32_t b1 =
      0xE0 | (shape.version << 3) | (shape.layer << 1) | (shape.crc == CrcWord::kNone ? 1u : 0u);
  const std::uint32_t b2 = (BitrateIndex(shape) << 4) | (SampleRateIndex(shape) << 2) |
                           (shape.padding ? 2u : 0u) | (shape.private_bit ? 1u : 0u);
  const std::uint32_t b3 = (shape.mode << 6) | (shape.mode_extension << 4) |
                           (shape.copyright ? 8u : 0u) | (shape.original ? 4u : 0u) |
                           shape.emphasis;
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// samples / 8 bytes per bit/s of bitrate, whole slots, then the padding slot:
// 4 x (12000 x kbps / Hz + padding) for Layer I, 144000 x kbps / Hz + padding
// for Layer II and MPEG-1 Layer III, 72000 x kbps / Hz + padding for Layer III
// of MPEG-2 and 2.5.
std::size_t ExpectedFrameBytes(const FrameShape& shape) {
  CheckVersionAndLayer(shape.version, shape.layer);
  const std::size_t slot = SlotBytes(shape.layer);
  const std::size_t bytes_per_kbps = SamplesPerFrame(shape.version, shape.layer) / 8 * 1000;
  SampleRateIndex(shape);  // throws for a rate the version does not have
  const std::size_t slots = bytes_per_kbps * FrameKbps(shape) / (slot * shape.hz);
  return slot * (slots + (shape.padding ? 1 : 0));
}

// The side information's syntax (2.4.1.7, and its ISO/IEC 13818-3 version for
// the lower sampling frequencies): 17 or 32 bytes in MPEG-1, 9 or 17 below.
unsigned SideInfoBytes(const FrameShape& shape) {
  const bool mono = shape.mode == field::kSingleChannel;
  if (IsLsf(shape.version)) return mono ? 9 : 17;
  return mono ? 17 : 32;
}

std::uint16_t ReferenceCrc16(const std::uint8_t* bytes, std::size_t bit_count, std::uint16_t crc) {
  for (std::size_t i = 0; i < bit_count; ++i) {
    const unsigned in = (bytes[i / 8] >> (7 - i % 8)) & 1u;
    const unsigned top = (crc >> 15) & 1u;
    crc = static_cast<std::uint16_t>(crc << 1);
    if (top ^ in) crc ^= 0x8005;
  }
  return crc;
}

// error_check: header bits 16 to 31 (bytes 2 and 3), then the protected bits
// after the CRC word.
std::uint16_t ReferenceFrameCrc(const FrameShape& shape, const std::uint8_t* frame,
                                std::size_t length) {
  if (length < 6) throw std::invalid_argument("no CRC word in the frame");
  const std::size_t bits = shape.layer == field::kLayerIII
                               ? 8 * SideInfoBytes(shape)
                               : Layer12ProtectedBits(shape, frame + 6, length - 6);
  if (6 + (bits + 7) / 8 > length) {
    throw std::invalid_argument("the protected bits do not fit in the frame");
  }
  return ReferenceCrc16(frame + 6, bits, ReferenceCrc16(frame + 2, 16));
}

Bytes MakeFrame(const FrameShape& shape) {
  Bytes frame(ExpectedFrameBytes(shape));
  PutLittleEndian32(frame, 0, HeaderWordFor(shape));
  const std::size_t after_header = shape.crc == CrcWord::kNone ? 4 : 6;
  FillPayload(shape, after_header, frame);
  if (shape.layer == field::kLayerIII) PutMainDataBegin(shape, after_header, frame);
  if (shape.crc != CrcWord::kNone) {
    std::uint16_t crc = 0;  // CrcWord::kZero
    if (shape.crc != CrcWord::kZero) crc = ReferenceFrameCrc(shape, frame.data(), frame.size());
    if (shape.crc == CrcWord::kWrong) crc ^= 0xFFFF;
    frame[4] = static_cast<std::uint8_t>(crc >> 8);  // stored most significant byte first
    frame[5] = static_cast<std::uint8_t>(crc);
  }
  return frame;
}

Bytes MakeFrames(FrameShape shape, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i, ++shape.seed) Append(out, MakeFrame(shape));
  return out;
}

Bytes Junk(std::size_t length, std::uint32_t seed) {
  // Printable noise: never 0xFF, so it cannot hold a sync pattern.
  Bytes out(length);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : out) b = static_cast<std::uint8_t>(0x20 + NextNoise(state) % 0x5F);
  return out;
}

Bytes Filled(std::size_t length, std::uint8_t value) {
  return Bytes(length, value);
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Id3v1(const std::string& title, const std::string& artist, const std::string& album,
            const std::string& year, const std::string& comment, std::uint8_t genre, int track) {
  Bytes tag(128, 0);
  auto put = [&](std::size_t at, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width && i < text.size(); ++i)
      tag[at + i] = static_cast<std::uint8_t>(text[i]);
  };
  put(0, 3, "TAG");
  put(3, 30, title);
  put(33, 30, artist);
  put(63, 30, album);
  put(93, 4, year);
  put(97, 30, comment);
  if (track > 0) {  // ID3v1.1: a zero byte, then the track number
    tag[125] = 0;
    tag[126] = static_cast<std::uint8_t>(track);
  }
  tag[127] = genre;
  return tag;
}

Bytes Id3v2(std::size_t body_length, unsigned major, bool footer) {
  Bytes tag = {'I', 'D',
               '3', static_cast<std::uint8_t>(major),
               0,   static_cast<std::uint8_t>(footer ? 0x10 : 0x00)};
  for (int shift = 21; shift >= 0; shift -= 7) {
    tag.push_back(static_cast<std::uint8_t>((body_length >> shift) & 0x7F));
  }
  Bytes body(body_length, 0);
  static constexpr char kTitleFrame[] = "TIT2\0\0\0\x06\0\0\x03Title";
  const std::string frame(kTitleFrame, sizeof kTitleFrame - 1);
  for (std::size_t i = 0; i < frame.size() && i < body.size(); ++i)
    body[i] = static_cast<std::uint8_t>(frame[i]);
  Append(tag, body);
  if (footer) {
    Bytes foot(tag.begin(), tag.begin() + 10);
    foot[0] = '3';
    foot[1] = 'D';
    foot[2] = 'I';
    Append(tag, foot);
  }
  return tag;
}

Bytes ApeTag(std::initializer_list<std::pair<std::string, std::string>> items, bool header,
             std::uint32_t version) {
  // Each item: value length (LE32), flags (LE32, 0: UTF-8 text), key, 0, value.
  Bytes body;
  for (const auto& [key, value] : items) {
    Bytes item(8, 0);
    PutLittleEndian32(item, 0, static_cast<std::uint32_t>(value.size()));
    Append(item, Text(key));
    item.push_back(0);
    Append(item, Text(value));
    Append(body, item);
  }
  const bool with_header = header && version == 2000;
  const auto frame = [&](bool is_header) {
    Bytes out = Text("APETAGEX");
    out.resize(32, 0);
    PutLittleEndian32(out, 8, version);
    PutLittleEndian32(out, 12, static_cast<std::uint32_t>(body.size() + 32));
    PutLittleEndian32(out, 16, static_cast<std::uint32_t>(items.size()));
    PutLittleEndian32(out, 20, (with_header ? 0x80000000u : 0u) | (is_header ? 0x20000000u : 0u));
    return out;
  };
  Bytes tag;
  if (with_header) tag = frame(true);
  Append(tag, body);
  Append(tag, frame(false));
  return tag;
}

Bytes Lyrics3v1(const std::string& text) {
  return Text("LYRICSBEGIN" + text + "LYRICSEND");
}

Bytes Lyrics3v2(const std::string& text) {
  char length[6];
  std::snprintf(length, sizeof length, "%05zu", text.size());
  const std::string fields = "LYRICSBEGIN" + std::string("LYR") + length + text;
  char size[7];
  std::snprintf(size, sizeof size, "%06zu", fields.size());
  return Text(fields + size + "LYRICS200");
}

Bytes RiffHeader(std::size_t header_length, std::size_t data_length) {
  // RIFF (12) + "fmt " chunk (8 + n) + "fact" chunk (12) + "data" header (8).
  if (header_length < 56) throw std::invalid_argument("RIFF header too short");
  const std::size_t fmt_length = header_length - 40;
  Bytes out(header_length, 0);
  auto put_text = [&](std::size_t at, const char* text) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
  };
  put_text(0, "RIFF");
  PutLittleEndian32(out, 4, static_cast<std::uint32_t>(header_length - 8 + data_length));
  put_text(8, "WAVE");
  put_text(12, "fmt ");
  PutLittleEndian32(out, 16, static_cast<std::uint32_t>(fmt_length));
  out[20] = 0x55;  // WAVE_FORMAT_MPEGLAYER3
  out[22] = 2;     // channels
  PutLittleEndian32(out, 24, 44100);
  const std::size_t fact = 20 + fmt_length;
  put_text(fact, "fact");
  PutLittleEndian32(out, fact + 4, 4);
  put_text(fact + 12, "data");
  PutLittleEndian32(out, fact + 16, static_cast<std::uint32_t>(data_length));
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) Append(out, part);
  return out;
}

void Append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::vector<std::uint32_t> Offsets(std::uint32_t start, const std::vector<std::size_t>& sizes) {
  std::vector<std::uint32_t> out;
  for (std::size_t size : sizes) {
    out.push_back(start);
    start += static_cast<std::uint32_t>(size);
  }
  return out;
}

}  // namespace vestrak::testing
