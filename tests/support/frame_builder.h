#pragma once

// Builds byte-exact MPEG audio frames, and blocks of frames, junk and tags,
// for tests. Lengths and CRC words are worked out here from the standards'
// formulas and from tables frame_builder.cpp writes out itself (bitrates,
// sample rates, samples per frame, side-information sizes, the Layer II
// allocation tables), so a test row's expected values can be checked by hand.
// Nothing here calls the code under test or reads its tables: a mistyped row
// in src/ cannot hide behind the same row here.
//
// The one link to src/ is the include below, for the callers: tests spell a
// shape's version, layer and mode with the core's raw field values (kMpeg2,
// kLayer1, kSingleChannel...). The builder reads those fields as the bit
// patterns of the header (field:: below), and frame_builder_test checks that
// the core's names carry the same numbers.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/mpeg/mpeg_header.h"

namespace vestrak::testing {

using Bytes = std::vector<std::uint8_t>;

// The header's raw fields as ISO/IEC 11172-3 2.4.2.3 codes them; the version
// value 0 is the MPEG 2.5 extension, 1 is reserved.
namespace field {
inline constexpr unsigned kMpeg1 = 3, kMpeg2 = 2, kMpeg25 = 0;
inline constexpr unsigned kLayerI = 3, kLayerII = 2, kLayerIII = 1;
inline constexpr unsigned kStereo = 0, kJointStereo = 1, kDualChannel = 2, kSingleChannel = 3;
}  // namespace field

enum class CrcWord { kNone, kCorrect, kZero, kWrong };
enum class Payload { kZeros, kOnes, kNoise };

struct FrameShape {
  unsigned version = field::kMpeg1;   // raw version field: MPEG-1, 2 or 2.5
  unsigned layer = field::kLayerIII;  // raw layer field: Layer I, II or III
  unsigned kbps = 128;
  unsigned hz = 44100;
  bool padding = false;
  unsigned mode = field::kJointStereo;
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

// The default shape (MPEG-1 Layer III, 44100 Hz, noise) at `kbps`.
inline FrameShape Mp3(unsigned kbps = 128) {
  FrameShape shape;
  shape.kbps = kbps;
  return shape;
}

// `shape` with a payload of zeros: a frame of digital silence.
inline FrameShape Quiet(FrameShape shape) {
  shape.payload = Payload::kZeros;
  return shape;
}

// The default shape with another version, layer, bitrate and sample rate.
inline FrameShape ShapeOf(unsigned version, unsigned layer, unsigned kbps, unsigned hz) {
  FrameShape shape;
  shape.version = version;
  shape.layer = layer;
  shape.kbps = kbps;
  shape.hz = hz;
  return shape;
}

// The builder's own tables (ISO/IEC 11172-3, ISO/IEC 13818-3 and the MPEG 2.5
// extension), for tests that walk them. BitrateKbps is 0 for the indexes 0
// (free format) and 15 (forbidden); both throw std::invalid_argument for a
// version and layer no standard defines (MPEG 2.5 Layers I and II).
unsigned BitrateKbps(unsigned version, unsigned layer, unsigned bitrate_index);
std::array<unsigned, 3> SampleRatesHz(unsigned version);

// The header word (its four bytes read little-endian) of a frame.
std::uint32_t HeaderWordFor(const FrameShape& shape);
// Frame length from the standards' formulas, padding slot included.
std::size_t ExpectedFrameBytes(const FrameShape& shape);
// Bytes after the header (and CRC word) that a Layer III frame's side information takes.
unsigned SideInfoBytes(const FrameShape& shape);

// Throws std::invalid_argument for a shape it cannot write: a bitrate or
// sample rate the version and layer do not have, MPEG 2.5 Layers I and II, a
// CRC whose protected bits do not fit in the frame, or a CRC on a Layer II
// frame with bitrate index 0 or 15 (no allocation table applies).
Bytes MakeFrame(const FrameShape& shape);
// `count` frames, the seed advancing by one per frame.
Bytes MakeFrames(FrameShape shape, int count);

// A bit-at-a-time CRC-16 (0x8005, MSB first, register from 0xFFFF).
std::uint16_t ReferenceCrc16(const std::uint8_t* bytes, std::size_t bit_count,
                             std::uint16_t crc = 0xFFFF);
// The CRC word the protected frame at `frame` (`length` bytes, header first)
// should carry if its header is `shape`'s: header bytes 2 and 3, then Layer
// III's side information, or Layer I's bit allocation, or Layer II's bit
// allocation and scale-factor selection, read from the frame's own bytes.
// Throws std::invalid_argument when that range does not fit in the frame.
std::uint16_t ReferenceFrameCrc(const FrameShape& shape, const std::uint8_t* frame,
                                std::size_t length);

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
// An APEv2 tag holding text items {key, value}, with its 32-byte header when
// `header` (flag bit 31 set in both) and always its 32-byte footer; version
// 1000 makes an APEv1 tag, which has no header.
Bytes ApeTag(std::initializer_list<std::pair<std::string, std::string>> items, bool header = true,
             std::uint32_t version = 2000);
// A Lyrics3 v1 tag: "LYRICSBEGIN", the text, "LYRICSEND".
Bytes Lyrics3v1(const std::string& text);
// A Lyrics3 v2 tag: "LYRICSBEGIN", one "LYR" field holding the text, the
// six-digit size of both, "LYRICS200".
Bytes Lyrics3v2(const std::string& text);
// A RIFF/WAVE header of `header_length` bytes whose data chunk holds
// `data_length` bytes; 70 and 72 are what MP3-in-WAV writers produce.
Bytes RiffHeader(std::size_t header_length, std::size_t data_length);

Bytes Join(std::initializer_list<Bytes> parts);
void Append(Bytes& to, const Bytes& more);

// Offsets of frames laid out one after another from `start`.
std::vector<std::uint32_t> Offsets(std::uint32_t start, const std::vector<std::size_t>& sizes);

}  // namespace vestrak::testing
