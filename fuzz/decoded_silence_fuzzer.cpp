// Any block of bytes, analysed, then through the decoded silence proposal:
// libmpg123 decodes whatever frames the scanner accepted at the two ends.
// The last three bytes are the settings (threshold, window, recursion), the
// rest is the file. The proposal must fit the stream and agree with the loud
// frames it reports.

#include <cstdint>
#include <limits>
#include <span>

#include "core/base/error.h"
#include "core/edit/decoded_silence.h"
#include "core/scan/analyse_file.h"
#include "fuzz_checks.h"

using namespace vestrak;

namespace {

constexpr std::size_t kSettingsBytes = 3;

// Windows of 1 to 3 s keep one input fast; wider ones only scan more of the
// same frames.
DecodedSilenceSettings SettingsFrom(const std::uint8_t* bytes) {
  DecodedSilenceSettings settings;
  settings.ThresholdDb = -static_cast<double>(bytes[0] % 101);
  settings.WindowSeconds = 1 + bytes[1] % 3;
  settings.Recursion = (bytes[2] & 1) != 0;
  return settings;
}

void CheckProposal(const DecodedSilenceProposal& p, std::int32_t count) {
  VESTRAK_FUZZ_CHECK(p.Begin >= 0 && p.End >= 0);
  VESTRAK_FUZZ_CHECK(std::int64_t{p.Begin} + p.End <= count);
  if (p.AllSilent) {
    VESTRAK_FUZZ_CHECK(p.Begin == 0 && p.End == 0);
    VESTRAK_FUZZ_CHECK(p.FirstLoud == -1 && p.LastLoud == -1);
  }
  // Nothing judged loud is ever cut.
  if (p.FirstLoud >= 0) {
    VESTRAK_FUZZ_CHECK(p.FirstLoud < count && p.Begin <= p.FirstLoud);
  }
  if (p.LastLoud >= 0) {
    VESTRAK_FUZZ_CHECK(p.LastLoud < count && p.End <= count - 1 - p.LastLoud);
  }
  if (p.FirstLoud >= 0 && p.LastLoud >= 0) VESTRAK_FUZZ_CHECK(p.FirstLoud <= p.LastLoud);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingsBytes || size > std::numeric_limits<std::uint32_t>::max()) return 0;
  const std::size_t length = size - kSettingsBytes;
  const DecodedSilenceSettings settings = SettingsFrom(data + length);

  static AnalysisReport report(FrameTable::Growing());
  fuzz::CheckedProgress progress;
  try {
    AnalyseData(data, static_cast<std::uint32_t>(length), progress, report);
  } catch (const trimException&) {
    return 0;
  }
  const DecodedSilenceProposal p =
      ProposeDecodedSilence(report, std::span<const std::uint8_t>(data, length), settings);
  CheckProposal(p, report.Frames.FrameCount);
  return 0;
}
