// The decoded silence proposal with its default settings on a 7-minute lame
// file whose first and last 2 s are silent (bench/make-long-files.sh makes
// it): on the analysed file held in memory, and through the document as the
// front ends call it (mapping the file again).
//
//   build/bench/decoded_silence_bench FILE

#include <benchmark/benchmark.h>

#include <iostream>
#include <span>
#include <string>

#include "core/base/progress.h"
#include "core/document/document.h"
#include "core/edit/decoded_silence.h"
#include "core/io/mapped_file.h"

namespace {

std::string g_path;

void BM_ProposeInMemory(benchmark::State& state) {
  vestrak::NullProgress progress;
  const vestrak::Document document =
      vestrak::Document::Open(g_path, vestrak::FrameLimit::kNone, progress);
  const vestrak::AnalysisReport& report = document.Report();
  const vestrak::MappedFile file = vestrak::MapFile(g_path, vestrak::MapAccess::kReadOnly);
  const std::span<const std::uint8_t> bytes(file.data(), file.size());
  vestrak::DecodedSilenceProposal proposal;
  for (auto _ : state) {
    proposal = vestrak::ProposeDecodedSilence(report, bytes, vestrak::DecodedSilenceSettings{});
    benchmark::DoNotOptimize(proposal);
  }
  state.counters["begin"] = proposal.Begin;
  state.counters["end"] = proposal.End;
  state.counters["frames"] = report.Frames.FrameCount;
}

void BM_ProposeFromDocument(benchmark::State& state) {
  vestrak::NullProgress progress;
  const vestrak::Document document =
      vestrak::Document::Open(g_path, vestrak::FrameLimit::kNone, progress);
  for (auto _ : state) {
    benchmark::DoNotOptimize(document.ProposeDecodedSilence(vestrak::DecodedSilenceSettings{}));
  }
}

BENCHMARK(BM_ProposeInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProposeFromDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: decoded_silence_bench [BENCHMARK OPTIONS] FILE\n";
    return 2;
  }
  g_path = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
