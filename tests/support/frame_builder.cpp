#include "support/frame_builder.h"

#include <stdexcept>

#include "core/mpeg/frame_crc.h"

namespace vestrak::testing {
namespace {

unsigned BitrateIndex(const FrameShape& shape) {
  if (shape.bitrate_index >= 0) return static_cast<unsigned>(shape.bitrate_index);
  const auto& row = MpegTables::BitrateTable[shape.version][shape.layer];
  for (unsigned i = 1; i < 15; ++i) {
    if (row[i] == shape.kbps) return i;
  }
  throw std::invalid_argument("no such bitrate for this version and layer");
}

unsigned SampleRateIndex(const FrameShape& shape) {
  const auto& row = MpegTables::SampleRateTable[shape.version];
  for (unsigned i = 0; i < 3; ++i) {
    if (row[i] == shape.hz) return i;
  }
  throw std::invalid_argument("no such sample rate for this version");
}

std::uint32_t NextNoise(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void PutLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::uint32_t HeaderWordFor(const FrameShape& shape) {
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

std::size_t ExpectedFrameBytes(const FrameShape& shape) {
  std::size_t kbps = MpegTables::BitrateTable[shape.version][shape.layer][BitrateIndex(shape)];
  if (kbps == 0) kbps = shape.kbps;
  const std::size_t pad = shape.padding ? 1 : 0;
  if (shape.layer == kLayer1) return 4 * (12000 * kbps / shape.hz + pad);
  if (shape.layer == kLayer3 && shape.version != kMpeg1) return 72000 * kbps / shape.hz + pad;
  return 144000 * kbps / shape.hz + pad;
}

unsigned SideInfoBytes(const FrameShape& shape) {
  const bool mono = shape.mode == kSingleChannel;
  if (shape.version == kMpeg1) return mono ? 17 : 32;
  return mono ? 9 : 17;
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

Bytes MakeFrame(const FrameShape& shape) {
  Bytes frame(ExpectedFrameBytes(shape));
  const std::uint32_t word = HeaderWordFor(shape);
  PutLittleEndian32(frame, 0, word);
  const std::size_t c = shape.crc == CrcWord::kNone ? 0 : 2;

  std::uint32_t noise = shape.seed * 2654435761u + 12345u;
  if (noise == 0) noise = 1;
  for (std::size_t i = 4 + c; i < frame.size(); ++i) {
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

  if (shape.layer == kLayer3) {
    const std::size_t m = 4 + c;
    if (shape.version == kMpeg1) {
      frame[m] = static_cast<std::uint8_t>(shape.main_data_begin >> 1);
      frame[m + 1] =
          static_cast<std::uint8_t>((frame[m + 1] & 0x7F) | ((shape.main_data_begin & 1) << 7));
    } else {
      frame[m] = static_cast<std::uint8_t>(shape.main_data_begin);
    }
  }

  if (c != 0) {
    std::uint16_t crc = 0;
    if (shape.crc != CrcWord::kZero) {
      std::size_t bits = 0;
      if (shape.layer == kLayer3) {
        bits = 8 * SideInfoBytes(shape);
      } else {
        StreamParameters stream;
        stream.VersionIndex = static_cast<std::uint8_t>(shape.version);
        stream.LayerIndex = static_cast<std::uint8_t>(shape.layer);
        stream.SampleRate = shape.hz;
        bits = *Layer12ProtectedBits(stream, word, frame.data() + 6,
                                     static_cast<std::uint32_t>(frame.size() - 6));
      }
      crc = ReferenceCrc16(frame.data() + 6, bits, ReferenceCrc16(frame.data() + 2, 16));
      if (shape.crc == CrcWord::kWrong) crc ^= 0xFFFF;
    }
    frame[4] = static_cast<std::uint8_t>(crc >> 8);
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
