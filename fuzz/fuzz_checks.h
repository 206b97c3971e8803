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

// The tags at the end follow one another from where the scan ended up to
// `end`, each at least one byte long, none reaching into the tags in front.
// Returns where the first begins (`end` when there is none).
inline std::uint32_t CheckEndTags(const AnalysisReport& report, std::uint32_t end) {
  std::uint64_t at = end;
  for (auto tag = report.EndTags.rbegin(); tag != report.EndTags.rend(); ++tag) {
    VESTRAK_FUZZ_CHECK(tag->Size > 0);
    VESTRAK_FUZZ_CHECK(std::uint64_t{tag->Offset} + tag->Size == at);
    VESTRAK_FUZZ_CHECK(tag->Offset >= report.Id3v2Size);
    at = tag->Offset;
  }
  return static_cast<std::uint32_t>(at);
}

// An accepted analysis of `size` bytes of file.
inline void CheckReport(const AnalysisReport& report, std::uint32_t size) {
  VESTRAK_FUZZ_CHECK(report.FileSize == size);
  const std::uint32_t before_id3v1 = size - (report.Id3Present ? 128 : 0);
  VESTRAK_FUZZ_CHECK(report.Id3v2Size <= before_id3v1);
  const std::uint32_t scanned = CheckEndTags(report, before_id3v1);
  VESTRAK_FUZZ_CHECK(BytesOutsideStream(report) <= size);
  CheckFrames(report, report.Id3v2Size, scanned);
  VESTRAK_FUZZ_CHECK(report.Frames.FrameCount > 10);
  VESTRAK_FUZZ_CHECK(report.DurationSeconds >= 0);
}

}  // namespace vestrak::fuzz
