#pragma once

// What must hold after any analysis, whatever the input. A broken rule aborts,
// so that libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

#include "core/scan/analyse_file.h"
#include "core/scan/frame_scanner.h"

namespace vestrak::fuzz {

#define VESTRAK_FUZZ_CHECK(condition)                                              \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (false)

// Checks that the progress sink is driven within the block, forwards only.
class CheckedProgress final : public Progress {
 public:
  void Reset(std::uint32_t total) override {
    total_ = total;
    position_ = 0;
  }
  void Update(std::uint32_t position) override {
    VESTRAK_FUZZ_CHECK(position <= total_);
    VESTRAK_FUZZ_CHECK(position >= position_);
    position_ = position;
  }
  void LetEventsThrough() override {}

 private:
  std::uint32_t total_ = 0;
  std::uint32_t position_ = 0;
};

// Every entered frame lies inside [first, last) of the data, after the one
// before it, with room for a payload after its header.
inline void CheckFrames(const ScanResult& scan, std::uint64_t first, std::uint64_t last) {
  const FrameTable& table = scan.Frames;
  VESTRAK_FUZZ_CHECK(table.FrameCount >= 0 && table.FrameCount <= table.MaxFrames());
  std::uint64_t previous_end = first;
  for (const FrameRecord& r : table) {
    VESTRAK_FUZZ_CHECK(r.Offset >= previous_end);
    VESTRAK_FUZZ_CHECK(std::uint64_t{r.Offset} + r.Size <= last);
    VESTRAK_FUZZ_CHECK(r.HeaderLength < r.Size);
    previous_end = std::uint64_t{r.Offset} + r.Size;
  }
  VESTRAK_FUZZ_CHECK(scan.MissingHeaders >= 0 && scan.BadCrcs >= 0);
  VESTRAK_FUZZ_CHECK(scan.Stream.SampleRate != 0);
}

// An accepted analysis of `size` bytes of file.
inline void CheckReport(const AnalysisReport& report, std::uint32_t size) {
  VESTRAK_FUZZ_CHECK(report.FileSize == size);
  const std::uint32_t scanned = size - (report.Id3Present ? 128 : 0);
  VESTRAK_FUZZ_CHECK(report.Id3v2Size <= scanned);
  CheckFrames(report, report.Id3v2Size, scanned);
  VESTRAK_FUZZ_CHECK(report.Frames.FrameCount > 10);
  VESTRAK_FUZZ_CHECK(report.DurationSeconds >= 0);
}

}  // namespace vestrak::fuzz
