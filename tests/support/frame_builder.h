#pragma once

// Builds byte-exact MPEG audio frames, and blocks of frames, junk and tags,
// for tests. Lengths and CRC words are worked out here from the standards'
// formulas, independently of the code under test, so a test row's expected
// values can be checked by hand.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/mpeg/mpeg_header.h"

namespace vestrak::testing {

using Bytes = std::vector<std::uint8_t>;

enum class CrcWord { kNone, kCorrect, kZero, kWrong };
enum class Payload { kZeros, kOnes, kNoise };

struct FrameShape {
  unsigned version = kMpeg1;  // raw version index: kMpeg1, kMpeg2, kMpeg25
  unsigned layer = kLayer3;   // raw layer index: kLayer1, kLayer2, kLayer3
  unsigned kbps = 128;
  unsigned hz = 44100;
  bool padding = false;
  unsigned mode = kJointStereo;
  unsigned mode_extension = 0;
  CrcWord crc = CrcWord::kNone;
  Payload payload = Payload::kNoise;
  unsigned main_data_begin = 0;  // written into the Layer III side information
  bool private_bit = false;
  bool copyright = false;
  bool original = true;
  unsigned emphasis = 0;
  std::uint32_t seed = 1;  // noise of different frames differs by seed
  // When set, written as is instead of the index of kbps; for the unusable
  // indexes 0 and 15 the frame is still kbps long.
  int bitrate_index = -1;
};

// The default shape with another version, layer, bitrate and sample rate.
inline FrameShape ShapeOf(unsigned version, unsigned layer, unsigned kbps, unsigned hz) {
  FrameShape shape;
  shape.version = version;
  shape.layer = layer;
  shape.kbps = kbps;
  shape.hz = hz;
  return shape;
}

// The header word and the four header bytes of a frame.
std::uint32_t HeaderWordFor(const FrameShape& shape);
// Frame length from the standards' formulas, padding slot included.
std::size_t ExpectedFrameBytes(const FrameShape& shape);
// Bytes after the header (and CRC word) that a Layer III frame's side information takes.
unsigned SideInfoBytes(const FrameShape& shape);

Bytes MakeFrame(const FrameShape& shape);
// `count` frames, the seed advancing by one per frame.
Bytes MakeFrames(FrameShape shape, int count);

// A bit-at-a-time CRC-16 (0x8005, MSB first, register from 0xFFFF).
std::uint16_t ReferenceCrc16(const std::uint8_t* bytes, std::size_t bit_count,
                             std::uint16_t crc = 0xFFFF);

Bytes Junk(std::size_t length, std::uint32_t seed = 7);
Bytes Filled(std::size_t length, std::uint8_t value);
Bytes Text(const std::string& text);
// A 128-byte ID3v1 tag.
Bytes Id3v1(const std::string& title, const std::string& artist = "", const std::string& album = "",
            const std::string& year = "", const std::string& comment = "", std::uint8_t genre = 0,
            int track = 0);
// An ID3v2 tag of `body_length` bytes after its 10-byte header (v2.`major`),
// optionally with a footer; the body is padding with a short text frame.
Bytes Id3v2(std::size_t body_length, unsigned major = 3, bool footer = false);
// A RIFF/WAVE header of `header_length` bytes whose data chunk holds
// `data_length` bytes; 70 and 72 are what MP3-in-WAV writers produce.
Bytes RiffHeader(std::size_t header_length, std::size_t data_length);

Bytes Join(std::initializer_list<Bytes> parts);
void Append(Bytes& to, const Bytes& more);

// Offsets of frames laid out one after another from `start`.
std::vector<std::uint32_t> Offsets(std::uint32_t start, const std::vector<std::size_t>& sizes);

}  // namespace vestrak::testing
