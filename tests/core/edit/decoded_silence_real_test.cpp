// The decoded silence proposal against independent truth. Each row makes a
// signal with sox with known quiet edges (digital zero, dither, room tone) and
// sound between (a tone, speech from espeak-ng, music-like noise), encodes it
// with a real encoder and checks:
//   - the first and last loud frames lie within one frame of those of the
//     source, shifted by the encoder's delay;
//   - the trimmed file, decoded by ffmpeg, equals ffmpeg's decode of the whole
//     file within 1 LSB from the first loud frame on;
//   - the kept lead-in decodes quiet;
//   - a room tone above the threshold, and a file silent throughout, are not
//     cut.
// Without the tools the rows are skipped, or fail when CI is set
// (VESTRAK_REQUIRE_TOOLS).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/document/document.h"
#include "core/edit/decoded_silence.h"
#include "core/edit/frame_decoder.h"
#include "support/independent_tools.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

// ---- signals ---------------------------------------------------------------

enum class Edge {
  kZero,       // digital silence
  kDither,     // white noise at -90 dBFS peak: about 1 LSB of 16 bits
  kRoomBelow,  // pink noise at -80 dBFS RMS: peaks near -67 dBFS
  kRoomAbove,  // pink noise at -70 dBFS RMS: peaks near -57 dBFS, above -60
};
enum class Sound {
  kTone,    // 440 Hz at -6 dBFS
  kSpeech,  // espeak-ng
  kMusic,   // pink noise at -10 dB with a chord
  kNone,    // the edges only, a file quiet throughout
};
enum class Outcome { kCut, kNoCut, kAllSilent };

constexpr double kEdgeSeconds = 2.0;
constexpr double kThresholdDb = -60.0;

struct Encoding {
  const char* command;  // IN: the WAV input, OUT: the encoded file
  int rate;             // of the signal, so the encoder does not resample
  int channels;
  int delay;  // samples of encoder delay before table frame 0
};

// Encoder delays in samples, counted from the first audio frame (a leading
// Info frame is not an audio frame): lame 576 + 529, Layer II's filter bank
// 481.
constexpr int kLameDelay = 1105;
constexpr int kLayerTwoDelay = 481;

// "IN" and "OUT" stand for the WAV input and the encoded file.
const Encoding kLameCbr{"lame --quiet -b 128 IN OUT", 44100, 2, kLameDelay};
const Encoding kLameVbr{"lame --quiet -V 2 IN OUT", 44100, 2, kLameDelay};
const Encoding kLameMono{"lame --quiet -m m -b 64 IN OUT", 44100, 1, kLameDelay};
const Encoding kLameMpeg2{"lame --quiet -b 64 IN OUT", 22050, 2, kLameDelay};
const Encoding kLameMpeg25{"lame --quiet -b 32 IN OUT", 11025, 1, kLameDelay};
const Encoding kLameCrc{"lame --quiet -p -b 160 IN OUT", 44100, 2, kLameDelay};
const Encoding kLameCrcNoTag{"lame --quiet -t -p -b 128 IN OUT", 48000, 2, kLameDelay};
const Encoding kTwolame{"twolame --quiet -b 192 IN OUT", 48000, 2, kLayerTwoDelay};
const Encoding kTwolameCrc{"twolame --quiet -p -b 128 IN OUT", 44100, 2, kLayerTwoDelay};
const Encoding kFfmpegMp2{"ffmpeg -v error -i IN -c:a mp2 -b:a 192k -f mp2 OUT", 44100, 2,
                          kLayerTwoDelay};

struct Row {
  const char* name;
  Edge edge;
  Sound sound;
  Encoding encoding;
  Outcome outcome;
};
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// The words of a command line (no quoting: none of ours needs it).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs a command line; "" when it succeeded, else what it said.
std::string Run(std::vector<std::string> words) {
  const std::string program = words.front();
  words.erase(words.begin());
  const testing::ToolOutput output = testing::RunTool(program, words);
  if (output.status == 0) return "";
  return program + " failed (" + std::to_string(output.status) + "): " + output.err;
}
std::string Run(const std::string& line) {
  return Run(Words(line));
}

// What a command line writes to its standard output.
std::vector<std::uint8_t> Capture(const std::string& line) {
  std::vector<std::string> words = Words(line);
  const std::string program = words.front();
  words.erase(words.begin());
  const testing::ToolOutput output = testing::RunTool(program, words);
  EXPECT_EQ(output.status, 0) << line << ": " << output.err;
  return {output.out.begin(), output.out.end()};
}

std::string Format(const Encoding& e) {
  return "-D -r " + std::to_string(e.rate) + " -c " + std::to_string(e.channels) + " -b 16";
}

std::string EdgeEffect(Edge edge) {
  switch (edge) {
    case Edge::kZero:
      return "";
    case Edge::kDither:
      return " synth whitenoise vol -90 dB";
    case Edge::kRoomBelow:
      return " synth pinknoise vol -63.6 dB";
    case Edge::kRoomAbove:
      return " synth pinknoise vol -53.6 dB";
  }
  return "";
}

// Writes the sound of the row (3 s or so) to `out`, empty for kNone.
std::string MakeSound(const testing::TempDir& dir, Sound sound, const std::string& format,
                      const std::string& out) {
  switch (sound) {
    case Sound::kTone:
      return Run("sox -n " + format + " " + out + " synth 3 sine 440 vol -6 dB");
    case Sound::kMusic:
      return Run("sox -n " + format + " " + out +
                 " synth 3 pinknoise sine 262 sine 330 sine 392 remix - vol -10 dB");
    case Sound::kSpeech: {
      const std::string raw = dir.File("speech-raw.wav");
      std::string errors =
          Run({"espeak-ng", "-w", raw, "Silence is golden, but speech is silver."});
      errors += Run("sox " + raw + " " + format + " " + out);
      return errors;
    }
    case Sound::kNone:
      return "";
  }
  return "";
}

// The row's signal as a 16-bit WAV file: edge, sound, edge.
std::string MakeSignal(const testing::TempDir& dir, const Row& row) {
  const std::string format = Format(row.encoding);
  const std::string lead = dir.File("lead.wav"), tail = dir.File("tail.wav"),
                    sound = dir.File("sound.wav"), signal = dir.File("signal.wav");
  const std::string seconds = std::to_string(kEdgeSeconds);
  std::string errors =
      Run("sox -n " + format + " " + lead + " trim 0 " + seconds + EdgeEffect(row.edge));
  errors += Run("sox -n " + format + " " + tail + " trim 0 " + seconds + EdgeEffect(row.edge));
  errors += MakeSound(dir, row.sound, format, sound);
  const std::string parts =
      row.sound == Sound::kNone ? lead + " " + tail : lead + " " + sound + " " + tail;
  errors += Run("sox " + parts + " " + signal);
  EXPECT_EQ(errors, "");
  return signal;
}

std::string Encode(const testing::TempDir& dir, const Encoding& e, const std::string& wav) {
  const std::string out = dir.File("encoded.mpa");
  std::vector<std::string> words = Words(e.command);
  for (std::string& word : words) {
    if (word == "IN") word = wav;
    if (word == "OUT") word = out;
  }
  EXPECT_EQ(Run(words), "");
  return out;
}

// ---- truth -----------------------------------------------------------------

std::vector<float> Floats(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

std::vector<std::int16_t> Shorts(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

struct LoudFrames {
  std::int32_t first = -1, last = -1;
};

// The frames whose window of the source, shifted by the encoder's delay,
// peaks above the threshold.
LoudFrames TruthOf(const std::vector<float>& source, int channels, int samples_per_frame,
                   int delay) {
  const float threshold = static_cast<float>(std::pow(10.0, kThresholdDb / 20));
  LoudFrames loud;
  const std::int64_t length = static_cast<std::int64_t>(source.size()) / channels;
  for (std::int64_t n = 0; n < length; ++n) {
    float peak = 0;
    for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(source[n * channels + c]));
    if (peak <= threshold) continue;
    const auto frame = static_cast<std::int32_t>((n + delay) / samples_per_frame);
    if (loud.first < 0) loud.first = frame;
    loud.last = frame;
  }
  return loud;
}

// ffmpeg's decode of every audio frame, 16 bits interleaved, with neither the
// encoder delay nor the padding taken off.
std::vector<std::int16_t> Decode(const std::string& path) {
  return Shorts(Capture("ffmpeg -v error -flags2 +skip_manual -i " + path + " -f s16le -"));
}

int PeakOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  return peak;
}

std::string Trim(const testing::TempDir& dir, const Document& document,
                 const DecodedSilenceProposal& proposal) {
  const std::string destination = dir.File("trimmed.mpa");
  NullProgress progress;
  const SavePlan plan = document.Plan({proposal.Begin, proposal.End}, SaveOptions{});
  EXPECT_EQ(document.SaveAs(plan, destination, progress), SaveOutcome::kWritten);
  return destination;
}

// ---- one frame's peak ------------------------------------------------------

// Each frame's peak as the decoder measures it equals the peak of ffmpeg's
// decode of that frame: noise that swells and fades, so that the peaks run
// through every level from silence to near full scale, each frame's peak a
// sample of its own.
TEST(FrameDecoderReal, PeaksAgreeWithFfmpeg) {
  VESTRAK_REQUIRE_TOOLS("sox", "lame", "ffmpeg");
  testing::TempDir dir;
  const std::string wav = dir.File("swell.wav");
  const std::string mp3 = dir.File("swell.mp3");
  EXPECT_EQ(
      vestrak::Run(std::vector<std::string>{
          "sox", "-n", "-r", "44100", "-c", "2",   "-b", "16",  wav,   "synth", "3",  "whitenoise",
          "vol", "-3", "dB", "fade",  "t",  "1.2", "3",  "1.2", "pad", "0.5",   "0.5"}),
      "");
  EXPECT_EQ(vestrak::Run(std::vector<std::string>{"lame", "--quiet", "-b", "160", wav, mp3}), "");
  NullProgress progress;
  const Document document = Document::Open(mp3, FrameLimit::kNone, progress);
  const FrameTable& frames = document.Report().Frames;
  const std::vector<std::uint8_t> bytes = testing::ReadFile(mp3);
  const std::vector<float> truth =
      Floats(Capture("ffmpeg -v error -flags2 +skip_manual -i " + mp3 + " -f f32le -"));
  constexpr std::size_t kSamplesPerFrame = 1152 * 2;
  ASSERT_EQ(truth.size(), static_cast<std::size_t>(frames.FrameCount) * kSamplesPerFrame);

  FrameDecoder decoder(44100);
  float loudest = 0;
  for (std::int32_t k = 0; k < frames.FrameCount; ++k) {
    const FrameRecord& frame = frames[static_cast<std::size_t>(k)];
    const std::optional<float> peak =
        decoder.PeakOf(std::span(bytes).subspan(frame.Offset, frame.Size));
    ASSERT_TRUE(peak) << "frame " << k;
    float expected = 0;
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i)
      expected = std::max(expected, std::fabs(truth[k * kSamplesPerFrame + i]));
    // Two float decoders differ in the last bits; the peak of the 1152
    // samples with one in eight left out differs by a thousandth and more.
    EXPECT_NEAR(*peak, expected, 1e-4 * expected + 1e-7) << "frame " << k;
    loudest = std::max(loudest, *peak);
  }
  EXPECT_GT(loudest, 0.5);  // the swell reached the loud frames
}

// ---- the table ---------------------------------------------------------------

class DecodedSilenceReal : public ::testing::TestWithParam<Row> {};

TEST_P(DecodedSilenceReal, AgreesWithTheSource) {
  VESTRAK_REQUIRE_TOOLS("sox", "lame", "twolame", "ffmpeg", "espeak-ng");
  const Row& row = GetParam();
  const int channels = row.encoding.channels;
  testing::TempDir dir;
  const std::string signal = MakeSignal(dir, row);
  const std::string encoded = Encode(dir, row.encoding, signal);

  NullProgress progress;
  const Document document = Document::Open(encoded, FrameLimit::kNone, progress);
  const AnalysisReport& report = document.Report();
  const int spf = static_cast<int>(SamplesPerFrame(report.Stream));
  DecodedSilenceSettings settings;
  settings.ThresholdDb = kThresholdDb;
  const DecodedSilenceProposal proposal = document.ProposeDecodedSilence(settings);

  if (row.outcome != Outcome::kCut) {
    EXPECT_EQ(proposal.Begin, 0);
    EXPECT_EQ(proposal.End, 0);
    EXPECT_EQ(proposal.AllSilent, row.outcome == Outcome::kAllSilent);
    return;
  }
  ASSERT_FALSE(proposal.AllSilent);
  const LoudFrames truth =
      TruthOf(Floats(Capture("sox " + signal + " -t f32 -")), channels, spf, row.encoding.delay);
  const std::int32_t count = report.Frames.FrameCount;
  ASSERT_GE(truth.first, 0);

  // The first and last loud frames found are those of the source.
  EXPECT_NEAR(proposal.FirstLoud, truth.first, 1);
  EXPECT_NEAR(proposal.LastLoud, truth.last, 1);
  // The cut keeps them, a lead-in before the first and one frame after the
  // last.
  const std::int32_t kept_after = count - proposal.End;  // frames [0, kept_after) stay
  EXPECT_LE(proposal.Begin, proposal.FirstLoud);
  EXPECT_EQ(kept_after, std::min(count, proposal.LastLoud + 2));

  // The trimmed file decodes as the whole file from the first loud frame on.
  const std::string trimmed = Trim(dir, document, proposal);
  const std::vector<std::int16_t> whole = Decode(encoded), cut = Decode(trimmed);
  const auto frame_samples = static_cast<std::size_t>(spf * channels);
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(count) * frame_samples);
  ASSERT_EQ(cut.size(), static_cast<std::size_t>(kept_after - proposal.Begin) * frame_samples);
  const std::size_t lead_in =
      static_cast<std::size_t>(proposal.FirstLoud - proposal.Begin) * frame_samples;
  int worst = 0;
  for (std::size_t i = lead_in; i < cut.size(); ++i) {
    const std::size_t j = static_cast<std::size_t>(proposal.Begin) * frame_samples + i;
    worst = std::max(worst, std::abs(static_cast<int>(cut[i]) - static_cast<int>(whole[j])));
  }
  EXPECT_LE(worst, 1) << "largest difference in LSB from frame " << proposal.FirstLoud << " on";

  // The kept lead-in is quiet: at most the threshold (32.8 of 32768 at -60 dBFS).
  const int quiet = static_cast<int>(std::ceil(32768 * std::pow(10.0, kThresholdDb / 20)));
  EXPECT_LE(PeakOf(cut, 0, lead_in), quiet) << lead_in / frame_samples << " lead-in frames";
  EXPECT_LE(PeakOf(cut, cut.size() - 32 * static_cast<std::size_t>(channels), cut.size()), quiet);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecodedSilenceReal,
    ::testing::Values(
        Row{"LameCbrToneZero", Edge::kZero, Sound::kTone, kLameCbr, Outcome::kCut},
        Row{"LameCbrSpeechDither", Edge::kDither, Sound::kSpeech, kLameCbr, Outcome::kCut},
        Row{"LameVbrMusicRoomBelow", Edge::kRoomBelow, Sound::kMusic, kLameVbr, Outcome::kCut},
        Row{"LameVbrSpeechZero", Edge::kZero, Sound::kSpeech, kLameVbr, Outcome::kCut},
        Row{"LameMonoSpeechZero", Edge::kZero, Sound::kSpeech, kLameMono, Outcome::kCut},
        Row{"LameMonoToneDither", Edge::kDither, Sound::kTone, kLameMono, Outcome::kCut},
        Row{"LameMpeg2ToneDither", Edge::kDither, Sound::kTone, kLameMpeg2, Outcome::kCut},
        Row{"LameMpeg2SpeechRoomBelow", Edge::kRoomBelow, Sound::kSpeech, kLameMpeg2,
            Outcome::kCut},
        Row{"LameMpeg25ToneZero", Edge::kZero, Sound::kTone, kLameMpeg25, Outcome::kCut},
        Row{"LameCrcToneZero", Edge::kZero, Sound::kTone, kLameCrc, Outcome::kCut},
        Row{"LameCrcMusicDither", Edge::kDither, Sound::kMusic, kLameCrc, Outcome::kCut},
        Row{"LameCrcNoTagSpeechZero", Edge::kZero, Sound::kSpeech, kLameCrcNoTag, Outcome::kCut},
        Row{"TwolameToneZero", Edge::kZero, Sound::kTone, kTwolame, Outcome::kCut},
        Row{"TwolameSpeechRoomBelow", Edge::kRoomBelow, Sound::kSpeech, kTwolame, Outcome::kCut},
        Row{"TwolameCrcMusicDither", Edge::kDither, Sound::kMusic, kTwolameCrc, Outcome::kCut},
        Row{"FfmpegMp2ToneDither", Edge::kDither, Sound::kTone, kFfmpegMp2, Outcome::kCut},
        Row{"FfmpegMp2SpeechZero", Edge::kZero, Sound::kSpeech, kFfmpegMp2, Outcome::kCut},
        // A room tone above the threshold is sound.
        Row{"LameRoomAbove", Edge::kRoomAbove, Sound::kTone, kLameCbr, Outcome::kNoCut},
        Row{"TwolameRoomAbove", Edge::kRoomAbove, Sound::kSpeech, kTwolame, Outcome::kNoCut},
        // Quiet throughout: nothing is proposed.
        Row{"LameAllZero", Edge::kZero, Sound::kNone, kLameCbr, Outcome::kAllSilent},
        Row{"LameAllDither", Edge::kDither, Sound::kNone, kLameVbr, Outcome::kAllSilent},
        Row{"TwolameAllRoomBelow", Edge::kRoomBelow, Sound::kNone, kTwolame, Outcome::kAllSilent},
        Row{"FfmpegMp2AllZero", Edge::kZero, Sound::kNone, kFfmpegMp2, Outcome::kAllSilent}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrak
