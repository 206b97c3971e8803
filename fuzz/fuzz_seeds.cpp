// Writes the seed corpus of both fuzz targets: small streams from the test
// frame builder, one for each kind of stream and damage the analysis knows,
// and the real encoder files given on the command line.
//
//   fuzz_seeds OUT_DIR [REAL_FILE...]
//
// OUT_DIR/analyse_fuzzer/ receives the files as they are; OUT_DIR/trim_fuzzer/
// receives each with seven bytes appended, which that target reads as its
// selection and options (cut 1 frame at the start and 2 at the end, keep the
// tag, fix CRC words, keep the date); OUT_DIR/decoded_silence_fuzzer/ receives
// each with three bytes appended, the settings of the decoded proposal
// (-60 dBFS, a 1 s window, recursion).

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/frame_builder.h"

namespace {

using vestrak::testing::Bytes;
using vestrak::testing::CrcWord;
using vestrak::testing::FrameShape;
using vestrak::testing::Payload;
namespace fb = vestrak::testing;

// A leading information frame: silent, with `tag` right after the side
// information.
Bytes InfoFrame(FrameShape shape, const char* tag) {
  shape.payload = Payload::kZeros;
  Bytes frame = fb::MakeFrame(shape);
  const std::size_t at = 4 + (shape.crc == CrcWord::kNone ? 0 : 2) + fb::SideInfoBytes(shape);
  for (int i = 0; i < 4; ++i)
    frame[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tag[i]);
  return frame;
}

std::vector<std::pair<std::string, Bytes>> BuiltSeeds() {
  const FrameShape small = fb::ShapeOf(vestrak::kMpeg1, vestrak::kLayer3, 32, 44100);
  std::vector<std::pair<std::string, Bytes>> seeds;
  seeds.emplace_back("mpeg1-l3-clean", fb::MakeFrames(small, 12));

  FrameShape crc = small;
  for (const auto& [name, word] :
       {std::pair{"crc-correct", CrcWord::kCorrect}, std::pair{"crc-zero", CrcWord::kZero},
        std::pair{"crc-wrong", CrcWord::kWrong}}) {
    crc.crc = word;
    seeds.emplace_back(name, fb::MakeFrames(crc, 12));
  }
  seeds.emplace_back("mpeg1-l1",
                     fb::MakeFrames(fb::ShapeOf(vestrak::kMpeg1, vestrak::kLayer1, 32, 48000), 12));
  FrameShape l2 = fb::ShapeOf(vestrak::kMpeg1, vestrak::kLayer2, 32, 48000);
  l2.crc = CrcWord::kCorrect;
  seeds.emplace_back("mpeg1-l2-crc", fb::MakeFrames(l2, 12));
  seeds.emplace_back("mpeg2-l3",
                     fb::MakeFrames(fb::ShapeOf(vestrak::kMpeg2, vestrak::kLayer3, 8, 22050), 12));
  FrameShape mono = fb::ShapeOf(vestrak::kMpeg25, vestrak::kLayer3, 8, 8000);
  mono.mode = vestrak::kSingleChannel;
  seeds.emplace_back("mpeg25-l3-mono", fb::MakeFrames(mono, 12));

  FrameShape padded = small;
  padded.padding = true;
  seeds.emplace_back("junk-gaps-padding",
                     fb::Join({fb::Junk(37), fb::MakeFrames(small, 6), fb::Junk(5),
                               fb::MakeFrames(padded, 6), fb::Filled(3, 0xFF)}));

  FrameShape faster = small;
  faster.kbps = 64;
  seeds.emplace_back("vbr-with-xing", fb::Join({InfoFrame(faster, "Xing"), fb::MakeFrames(small, 6),
                                                fb::MakeFrames(faster, 6)}));
  seeds.emplace_back("cbr-with-info",
                     fb::Join({InfoFrame(small, "Info"), fb::MakeFrames(small, 12)}));

  FrameShape silent = small;
  silent.payload = Payload::kZeros;
  FrameShape ones = small;
  ones.payload = Payload::kOnes;
  FrameShape reservoir = small;
  reservoir.main_data_begin = 90;
  seeds.emplace_back(
      "silent-ends",
      fb::Join({fb::MakeFrames(silent, 4), fb::MakeFrames(reservoir, 6), fb::MakeFrames(ones, 4)}));

  // Silence whose channel count changes half way (the decoder announces a
  // new format), then sound.
  FrameShape silent_mono = silent;
  silent_mono.mode = vestrak::kSingleChannel;
  seeds.emplace_back("channels-change", fb::Join({fb::MakeFrames(silent, 40),
                                                  fb::MakeFrames(silent_mono, 40),
                                                  fb::MakeFrames(small, 12)}));

  const Bytes stream = fb::MakeFrames(small, 12);
  seeds.emplace_back("riff-70", fb::Join({fb::RiffHeader(70, stream.size()), stream}));
  seeds.emplace_back("tags-both",
                     fb::Join({fb::Id3v2(40, 4, true), stream, fb::Id3v1("Title", "Artist")}));
  seeds.emplace_back("tags-at-end", fb::Join({stream, fb::Lyrics3v2("la la"),
                                               fb::ApeTag({{"Title", "Song"}}), fb::Id3v1("T")}));
  seeds.emplace_back("lyrics3v1-id3v2-footer",
                     fb::Join({stream, fb::Lyrics3v1("la"), fb::Id3v2(30, 4, true)}));
  seeds.emplace_back("id3v1-then-ape",
                     fb::Join({stream, fb::Id3v1("T"), fb::ApeTag({{"A", "B"}}, false)}));
  seeds.emplace_back("riff-junk-in-data",
                     fb::Join({fb::RiffHeader(70, stream.size()), fb::Text("LIST"),
                               Bytes{3, 0, 0, 0, 'a', 'b', 'c', 0}, stream}));
  seeds.emplace_back("joined-rates",
                     fb::Join({stream, fb::MakeFrames(fb::ShapeOf(vestrak::kMpeg1, vestrak::kLayer3,
                                                                  32, 48000), 12)}));
  Bytes cut = stream;
  cut.resize(cut.size() - 1);
  seeds.emplace_back("last-frame-cut", cut);

  FrameShape mixed = small;
  mixed.copyright = true;
  mixed.private_bit = true;
  mixed.mode = vestrak::kStereo;
  seeds.emplace_back("inconsistent-fields",
                     fb::Join({fb::MakeFrames(small, 6), fb::MakeFrames(mixed, 6)}));
  seeds.emplace_back("stray-sync-then-stream",
                     fb::Join({fb::Filled(1, 0xFF), fb::Filled(1, 0xFB), fb::Junk(300), stream}));
  return seeds;
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_seeds OUT_DIR [REAL_FILE...]\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::vector<std::pair<std::string, Bytes>> seeds = BuiltSeeds();
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    seeds.emplace_back(std::filesystem::path(argv[i]).filename().string(),
                       Bytes(std::istreambuf_iterator<char>(in), {}));
  }
  // Consumed from the last byte backwards: begin (high byte first) 1, end 2,
  // then keep the tag, fix CRC words, keep the date.
  const Bytes options = {1, 1, 1, 2, 0, 1, 0};
  std::filesystem::create_directories(out / "analyse_fuzzer");
  std::filesystem::create_directories(out / "trim_fuzzer");
  std::filesystem::create_directories(out / "decoded_silence_fuzzer");
  const Bytes smart_settings = {60, 0, 1};
  for (const auto& [name, bytes] : seeds) {
    Write(out / "analyse_fuzzer" / name, bytes);
    Bytes with_options = bytes;
    fb::Append(with_options, options);
    Write(out / "trim_fuzzer" / name, with_options);
    Bytes with_settings = bytes;
    fb::Append(with_settings, smart_settings);
    Write(out / "decoded_silence_fuzzer" / name, with_settings);
  }
  return 0;
}
