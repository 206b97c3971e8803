// ScanFrames on a full window table (16383 frames) held in memory, next to
// a loop that only hops from header to header over the same bytes: the
// floor any scanner of this memory has to pay.
//
//   build/bench/scan_bench

#include <benchmark/benchmark.h>

#include "core/scan/frame_scanner.h"
#include "core/mpeg/mpeg_header.h"
#include "support/frame_builder.h"

namespace {

using vestrak::testing::Bytes;
using vestrak::testing::CrcWord;
using vestrak::testing::FrameShape;
using vestrak::testing::Payload;

constexpr int kFrames = vestrak::FrameTable::kWindowMaxFrames;

Bytes Stream(CrcWord crc, Payload payload) {
  FrameShape shape;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
  shape.crc = crc;
  shape.payload = payload;
  Bytes out;
  for (int i = 0; i < kFrames; ++i, ++shape.seed) {
    shape.padding = (i % 49) < 24;  // about the real padding rhythm at 44100 Hz
    vestrak::testing::Append(out, vestrak::testing::MakeFrame(shape));
  }
  return out;
}

void Scan(benchmark::State& state, const Bytes& bytes) {
  vestrak::ScanResult result;
  vestrak::NullProgress progress;
  for (auto _ : state) {
    vestrak::ScanFrames(bytes.data(), static_cast<std::uint32_t>(bytes.size()), progress, result);
    benchmark::DoNotOptimize(result.Frames.FrameCount);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Scan128k(benchmark::State& state) {
  static const Bytes bytes = Stream(CrcWord::kNone, Payload::kNoise);
  Scan(state, bytes);
}
void BM_Scan128kWithCrc(benchmark::State& state) {
  static const Bytes bytes = Stream(CrcWord::kCorrect, Payload::kNoise);
  Scan(state, bytes);
}
void BM_Scan128kSilent(benchmark::State& state) {
  static const Bytes bytes = Stream(CrcWord::kNone, Payload::kZeros);
  Scan(state, bytes);
}

// Reads each header and adds its length, nothing else.
void BM_HopFloor(benchmark::State& state) {
  static const Bytes bytes = Stream(CrcWord::kNone, Payload::kNoise);
  vestrak::StreamParameters stream;
  stream.VersionIndex = vestrak::kMpeg1;
  stream.LayerIndex = vestrak::kLayer3;
  stream.SampleRate = 44100;
  for (auto _ : state) {
    std::size_t q = 0;
    int frames = 0;
    while (q + 4 <= bytes.size()) {
      const std::uint32_t w = vestrak::ReadHeaderWord(bytes.data() + q);
      q += vestrak::FrameLength(stream, w) + (vestrak::HasPadding(w) ? 1 : 0);
      ++frames;
    }
    benchmark::DoNotOptimize(frames);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HopFloor);
BENCHMARK(BM_Scan128k);
BENCHMARK(BM_Scan128kWithCrc);
BENCHMARK(BM_Scan128kSilent);

}  // namespace

BENCHMARK_MAIN();
