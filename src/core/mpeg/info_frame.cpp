/*
 * Reads the tag frame that may lead an MPEG audio stream, and builds a new one for a saved file.
 * ReadInfoFrame looks for an Xing or Info name at two candidate places, then for a VBRI name at a
 * fixed offset, and fills a SourceInfoFrame. ReadXing goes on into the LAME extension only when
 * its own fields end whole. For writing, LayOutInfoFrame picks the header and size, and
 * MakeInfoToc and DelayAndPaddingAfterCut derive values. BuildInfoFrame then fills the bytes,
 * writing the CRC word before the tag CRC because the tag CRC covers it.
 */
#include "core/mpeg/info_frame.h"

#include <algorithm>
#include <cstring>

#include "core/mpeg/crc16_arc.h"
#include "core/mpeg/frame_crc.h"
#include "core/mpeg/mpeg_header.h"

namespace vestrak {
namespace {

// Fraunhofer's tag: 32 bytes after the header, whatever the mode.
constexpr std::uint32_t kVbriOffset = 36;
// These offsets count from kVbriOffset: a 16-bit delay, then 32-bit byte and frame counts.
// ReadVbri therefore needs a frame of at least 36 + 14 + 4 = 54 bytes.
constexpr std::uint32_t kVbriDelayAt = 6;
constexpr std::uint32_t kVbriBytesAt = 10;
constexpr std::uint32_t kVbriFramesAt = 14;

// Tag fields are big-endian, unlike the header word, whose lowest bits hold frame byte 0.
std::uint32_t Big32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint16_t Big16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void PutBig32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
void PutBig16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

bool HasNameAt(const std::uint8_t* frame, std::uint32_t size, std::uint32_t at, const char* name) {
  // The sum is taken in 64 bits so that an offset near the top of the 32-bit range cannot wrap and
  // pass the check. A name that would run past `size` counts as absent.
  return std::uint64_t{at} + 4 <= size && std::memcmp(frame + at, name, 4) == 0;
}

StreamParameters StreamOfHeader(std::uint32_t w) {
  // Sets only the fields derived from the header word. LayOutInfoFrame calls it only after
  // rejecting sample-rate index 3.
  StreamParameters stream;
  stream.ReferenceHeader = w;
  stream.VersionIndex = static_cast<std::uint8_t>(VersionIndexOf(w));
  stream.LayerIndex = static_cast<std::uint8_t>(LayerIndexOf(w));
  stream.ChannelMode = static_cast<std::uint8_t>(ChannelModeOf(w));
  stream.SampleRate = MpegTables::SampleRateTable[stream.VersionIndex][SampleRateIndexOf(w)];
  stream.CrcPresent = HasCrcWord(w);
  return stream;
}

// The first byte after the header, CRC word and side information.
std::uint32_t EndOfSideInfo(std::uint32_t w) {
  // For MPEG-1 stereo, whose side information is 32 bytes, this is 36 without a CRC word and 38
  // with one.
  return 4 + (HasCrcWord(w) ? 2u : 0u) +
         MpegTables::SideInfoSizeTable[VersionIndexOf(w)][ChannelModeOf(w)];
}

// Where lame writes the name and ffmpeg and lame look for it: after the
// header and as many bytes as the side information has, not counting a CRC
// word. In a protected frame the name thus ends two bytes into the side
// information's place, and the CRC word covers its first two bytes.
std::uint32_t NamePlace(std::uint32_t w) {
  // Same example: 36, with or without a CRC word.
  return 4 + MpegTables::SideInfoSizeTable[VersionIndexOf(w)][ChannelModeOf(w)];
}

// A version string: printable characters, the first not a space, at least
// four before any zero bytes that pad it. Noise where an extension would be
// is not copied into a new frame.
bool LooksLikeVersion(const std::uint8_t* p) {
  if (p[0] <= 0x20 || p[0] >= 0x7F) return false;
  // The first loop counts printable bytes. The version passes when they fill the field, or when at
  // least four are followed only by zeros to its end. Example: "LAM" then zeros fails at i = 3,
  // and a printable run broken by any other non-zero byte fails too.
  std::uint32_t i = 1;
  while (i < kLameVersionSize && p[i] >= 0x20 && p[i] < 0x7F) ++i;
  if (i == kLameVersionSize) return true;
  if (i < 4) return false;
  while (i < kLameVersionSize && p[i] == 0) ++i;
  return i == kLameVersionSize;
}

void ReadLameExtension(const std::uint8_t* frame, std::uint32_t size, std::uint32_t at,
                       SourceInfoFrame& info) {
  // With no byte at `at`, or an unprintable one, there is no extension and no flag is set.
  if (std::uint64_t{at} + 1 > size || frame[at] <= 0x20 || frame[at] >= 0x7F) return;
  // A printable start with no room for the whole extension is flagged but not read.
  if (std::uint64_t{at} + kLameExtensionSize > size) {
    info.LameCutShort = true;
    return;
  }
  if (!LooksLikeVersion(frame + at)) return;
  LameExtension lame;
  std::memcpy(lame.Bytes.data(), frame + at, kLameExtensionSize);
  // The tag CRC covers every frame byte before the tag CRC field itself, header and CRC word
  // included. The extension is kept whether or not the CRC matches.
  info.TagCrcMatches = Crc16ArcUpdate(kCrc16ArcInitial, frame, at + kLameTagCrcAt) == lame.TagCrc();
  info.Lame = lame;
}

SourceInfoFrame ReadXing(const std::uint8_t* frame, std::uint32_t size, std::uint32_t at) {
  SourceInfoFrame info;
  // The caller has matched either "Xing" or "Info" at `at`, so the first letter tells them apart.
  info.Type = frame[at] == 'X' ? InfoFrameType::kXing : InfoFrameType::kInfo;
  info.TagOffset = at;
  std::uint64_t pos = std::uint64_t{at} + 4;
  // The next field of `n` bytes when the flags announce it and it fits.
  const auto field = [&](std::uint32_t flag, std::uint64_t n) -> const std::uint8_t* {
    // Fields follow in flag order, and an absent one takes no room, so the next present field sits
    // in its place. Once one field runs past `size`, every later one would start past it too, so
    // all later fields are skipped.
    if ((info.Flags & flag) == 0 || info.FieldsCutShort) return nullptr;
    if (pos + n > size) {
      info.FieldsCutShort = true;
      return nullptr;
    }
    const std::uint8_t* p = frame + pos;
    pos += n;
    return p;
  };
  // Without the flags no field can be placed.
  if (pos + 4 > size) {
    info.FieldsCutShort = true;
    return info;
  }
  info.Flags = Big32(frame + pos);
  pos += 4;
  if (const auto* p = field(kInfoHasFrames, 4)) info.Frames = Big32(p);
  if (const auto* p = field(kInfoHasBytes, 4)) info.Bytes = Big32(p);
  if (const auto* p = field(kInfoHasToc, kInfoTocSize)) {
    InfoToc toc;
    std::memcpy(toc.data(), p, kInfoTocSize);
    // A valid table never decreases. A disordered one is still stored, with TocOrdered false.
    info.TocOrdered = std::is_sorted(toc.begin(), toc.end());
    info.Toc = toc;
  }
  if (const auto* p = field(kInfoHasQuality, 4)) info.Quality = Big32(p);
  // The extension starts right after the last announced field, and is read only when all of those
  // fields were whole.
  if (!info.FieldsCutShort) ReadLameExtension(frame, size, static_cast<std::uint32_t>(pos), info);
  return info;
}

SourceInfoFrame ReadVbri(const std::uint8_t* frame, std::uint32_t size) {
  SourceInfoFrame info;
  info.Type = InfoFrameType::kVbri;
  info.TagOffset = kVbriOffset;
  // The tag sits at a fixed offset whatever the mode or CRC word. Its fields are read only when
  // the frame count, the last of them, fits.
  if (std::uint64_t{kVbriOffset} + kVbriFramesAt + 4 > size) {
    info.FieldsCutShort = true;
    return info;
  }
  const std::uint8_t* tag = frame + kVbriOffset;
  info.VbriDelay = Big16(tag + kVbriDelayAt);
  info.Bytes = Big32(tag + kVbriBytesAt);
  info.Frames = Big32(tag + kVbriFramesAt);
  return info;
}

}  // namespace

std::string LameExtension::Version() const {
  std::string text;
  // Reading stops at the first zero byte. Unprintable bytes show as '?', and trailing spaces are
  // dropped.
  for (std::uint32_t i = 0; i < kLameVersionSize && Bytes[i] != 0; ++i) {
    const auto c = Bytes[i];
    text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
std::uint16_t LameExtension::Delay() const {
  // Delay and padding share three bytes, twelve bits each. Example: 0x24 0x00 0x7C give a delay of
  // 0x240 = 576 and a padding of 0x07C = 124.
  const std::uint8_t* p = Bytes.data() + kLameDelayPaddingAt;
  return static_cast<std::uint16_t>((p[0] << 4) | (p[1] >> 4));
}
std::uint16_t LameExtension::Padding() const {
  const std::uint8_t* p = Bytes.data() + kLameDelayPaddingAt;
  return static_cast<std::uint16_t>(((p[1] & 0x0F) << 8) | p[2]);
}
std::uint32_t LameExtension::MusicLength() const { return Big32(Bytes.data() + kLameMusicLengthAt); }
std::uint16_t LameExtension::MusicCrc() const { return Big16(Bytes.data() + kLameMusicCrcAt); }
std::uint16_t LameExtension::TagCrc() const { return Big16(Bytes.data() + kLameTagCrcAt); }

std::optional<SourceInfoFrame> ReadInfoFrame(const std::uint8_t* frame, std::uint32_t size) {
  if (size < 4) return std::nullopt;
  const std::uint32_t w = ReadHeaderWord(frame);
  if (!HasSync(w) || VersionIndexOf(w) == kVersionReserved) return std::nullopt;
  // lame and ffmpeg put the name as many bytes after the header as the side
  // information has, whether or not a CRC word comes first; other writers
  // put it after the CRC word and the side information.
  for (const std::uint32_t at : {NamePlace(w), EndOfSideInfo(w)}) {
    // Without a CRC word both places are the same offset, and checking it twice changes nothing.
    if (HasNameAt(frame, size, at, "Xing") || HasNameAt(frame, size, at, "Info")) {
      return ReadXing(frame, size, at);
    }
  }
  // VBRI is looked for only when neither place holds an Xing or Info name.
  if (HasNameAt(frame, size, kVbriOffset, "VBRI")) return ReadVbri(frame, size);
  return std::nullopt;
}

bool InfoFrameIsStale(const SourceInfoFrame& info, std::uint32_t frames, std::uint64_t audio_bytes,
                      std::uint32_t frame_size) {
  // A field the source tag leaves out never makes it stale. The byte count includes the tag frame
  // itself. Example: with the frame counts matching, Bytes of 1,000,417 against 1,000,000 audio
  // bytes and a 417-byte frame is current.
  if (info.Frames && *info.Frames != frames) return true;
  return info.Bytes && *info.Bytes != audio_bytes + frame_size;
}

std::optional<InfoFrameLayout> LayOutInfoFrame(std::uint32_t first_audio, bool varying_bitrate,
                                               bool with_lame) {
  const unsigned version = VersionIndexOf(first_audio);
  const unsigned index = BitrateIndexOf(first_audio);
  // Only Layer III headers with a bitrate index other than 0 or 15 and a defined sample rate can
  // be laid out.
  if (!HasSync(first_audio) || version == kVersionReserved || LayerIndexOf(first_audio) != kLayer3 ||
      index == 0 || index == 15 || SampleRateIndexOf(first_audio) == 3) {
    return std::nullopt;
  }
  // 128, 64 and 32 kbit/s: room for the tag at every sample rate.
  const unsigned varying_index = version == kMpeg1 ? 9 : version == kMpeg2 ? 8 : 4;
  // The other header fields, the CRC bit among them, come from the first audio frame. Padding is
  // cleared, so Size is the unpadded length.
  const std::uint32_t kept_bits = first_audio & ~(kBitrateMask | kPaddingMask | kLayerMask);
  InfoFrameLayout layout;
  // The header word holds frame byte 0 in its lowest bits, so the layer field starts at bit 9 and
  // the bitrate index at bit 20. At a constant bitrate the tag frame keeps the audio's own index.
  layout.Header = kept_bits | (std::uint32_t{kLayer3} << 9) |
                  (std::uint32_t{varying_bitrate ? varying_index : index} << 20);
  layout.Size = FrameLength(StreamOfHeader(layout.Header), layout.Header);
  // The name goes where lame writes it, so with a CRC word the frame CRC covers the name's first
  // two bytes.
  layout.TagOffset = NamePlace(layout.Header);
  layout.Xing = varying_bitrate;
  layout.Lame = with_lame;
  const std::uint32_t needed =
      layout.TagOffset + kInfoFieldsSize + (with_lame ? kLameExtensionSize : 0);
  // The result is empty when the tag, plus the extension if asked for, would overrun the frame.
  if (needed > layout.Size) return std::nullopt;
  return layout;
}

InfoToc MakeInfoToc(std::uint32_t frames, std::uint32_t frame_size, std::uint64_t audio_bytes,
                    const std::function<std::uint64_t(std::uint32_t)>& bytes_before) {
  InfoToc toc{};
  // An empty stream gives an all-zero table.
  if (frames == 0 || audio_bytes == 0) return toc;
  const std::uint64_t stream = frame_size + audio_bytes;
  // Entry 0 stays 0. Entry i is where frame i*frames/kInfoTocSize starts, as a share of 256 of the
  // whole stream, tag frame included. Example: with frames 1000, frame_size 417 and 1,000,000
  // audio bytes, an entry naming frame 500 with 500,000 bytes before it gets 256 * 500,417 /
  // 1,000,417 = 128.
  for (std::uint32_t i = 1; i < kInfoTocSize; ++i) {
    const auto frame = static_cast<std::uint32_t>(std::uint64_t{i} * frames / kInfoTocSize);
    const std::uint64_t share = 256 * (frame_size + bytes_before(frame)) / stream;
    // The share reaches 256 only when every audio byte lies before the frame, so it is capped to
    // fit a byte.
    toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(share, 255));
  }
  return toc;
}

DelayAndPadding DelayAndPaddingAfterCut(DelayAndPadding source, std::uint64_t head_cut,
                                        std::uint64_t tail_cut, unsigned samples_per_frame) {
  DelayAndPadding result = source;
  const std::uint64_t head = head_cut * samples_per_frame;
  const std::uint64_t tail = tail_cut * samples_per_frame;
  // Each cut frame removes samples_per_frame samples. Example: with a delay of 576, cutting one
  // frame of 1152 samples gives 1152 >= 576, so the delay becomes 0.
  result.Delay = head >= source.Delay ? 0 : static_cast<std::uint32_t>(source.Delay - head);
  // Padding changes only when the tail is cut, and then never drops below kDecoderDelaySamples.
  // Example: padding 1000 with one 1152-sample frame cut leaves 0, which is raised to
  // kDecoderDelaySamples.
  if (tail_cut > 0) {
    const std::uint64_t left = tail >= source.Padding ? 0 : source.Padding - tail;
    result.Padding = static_cast<std::uint32_t>(std::max<std::uint64_t>(left, kDecoderDelaySamples));
  }
  // Both values are kept within kMaxDelayOrPadding before being packed into twelve-bit halves.
  result.Delay = std::min(result.Delay, kMaxDelayOrPadding);
  result.Padding = std::min(result.Padding, kMaxDelayOrPadding);
  return result;
}

namespace {

// The source's extension with this save's delay, padding, lengths and CRCs;
// the loudness figures describe the whole source, so a cut clears them.
void WriteLameExtension(std::uint8_t* ext, std::uint32_t music_length,
                        const InfoFrameContents& c, unsigned samples_per_frame) {
  std::memcpy(ext, c.Lame->Bytes.data(), kLameExtensionSize);
  // Any cut zeroes the eight bytes from kLamePeakAt; an uncut save keeps them.
  if (c.HeadCut > 0 || c.TailCut > 0) std::memset(ext + kLamePeakAt, 0, 4 + 4);
  const DelayAndPadding dp = DelayAndPaddingAfterCut({c.Lame->Delay(), c.Lame->Padding()},
                                                     c.HeadCut, c.TailCut, samples_per_frame);
  std::uint8_t* p = ext + kLameDelayPaddingAt;
  // This is the inverse of Delay() and Padding(): the delay's top eight bits, then its low four
  // beside the padding's top four, then the padding's low eight.
  p[0] = static_cast<std::uint8_t>(dp.Delay >> 4);
  p[1] = static_cast<std::uint8_t>(((dp.Delay & 0xF) << 4) | (dp.Padding >> 8));
  p[2] = static_cast<std::uint8_t>(dp.Padding);
  // music_length is the same count as the tag's Bytes field, tag frame included.
  PutBig32(ext + kLameMusicLengthAt, music_length);
  PutBig16(ext + kLameMusicCrcAt, c.MusicCrc);
}

}  // namespace

std::vector<std::uint8_t> BuildInfoFrame(const InfoFrameLayout& layout,
                                         const InfoFrameContents& c) {
  // The frame starts zero-filled to the layout's size, so any byte not written below, side
  // information included, stays zero.
  std::vector<std::uint8_t> frame(layout.Size, 0);
  std::uint8_t* f = frame.data();
  const std::uint32_t w = layout.Header;
  // Frame byte i comes from bits 8i to 8i+7 of the header word.
  for (int i = 0; i < 4; ++i) f[i] = static_cast<std::uint8_t>(w >> (8 * i));
  const auto bytes = static_cast<std::uint32_t>(layout.Size + c.AudioBytes);
  std::uint8_t* tag = f + layout.TagOffset;
  std::memcpy(tag, layout.Xing ? "Xing" : "Info", 4);
  // Every field is always written, in the order ReadXing reads them: flags, frames, bytes, TOC,
  // quality.
  PutBig32(tag + 4, kInfoAllFields);
  PutBig32(tag + 8, c.Frames);
  PutBig32(tag + 12, bytes);
  std::memcpy(tag + 16, c.Toc.data(), kInfoTocSize);
  PutBig32(tag + 16 + kInfoTocSize, c.Quality);

  const StreamParameters stream = StreamOfHeader(w);
  std::uint8_t* ext = tag + kInfoFieldsSize;
  // The extension needs both the layout's room and a source extension to copy. Without either, its
  // bytes stay zero and no tag CRC is written.
  if (layout.Lame && c.Lame) WriteLameExtension(ext, bytes, c, SamplesPerFrame(stream));
  // The CRC word covers the start of the name; the tag CRC covers the CRC word.
  if (HasCrcWord(w)) {
    // If the protected range does not fit, the CRC word stays zero.
    if (const auto crc = ComputeFrameCrc(stream, f, layout.Size)) PutBig16(f + 4, *crc);
  }
  if (layout.Lame && c.Lame) {
    // This is written last, since its range includes the CRC word and every extension byte before
    // kLameTagCrcAt.
    const std::uint32_t covered = layout.TagOffset + kInfoFieldsSize + kLameTagCrcAt;
    PutBig16(ext + kLameTagCrcAt, Crc16ArcUpdate(kCrc16ArcInitial, f, covered));
  }
  return frame;
}

}  // namespace vestrak
