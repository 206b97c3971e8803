// Any file, analysed as the window opens it and then saved with a selection
// and options taken from the input's last bytes (the information frame
// rebuilt, as by default): first to a new file, then in place. Both saves
// must give exactly the kept frames (CRC words filled in where the repair
// applies) and the kept tags (those in front, those after the audio, the
// ID3v1 tag), with the planned information frame after the
// leading tag (the source's own bytes, or a new frame that counts the kept
// frames and bytes and whose CRCs check), OutputSize bytes long, and the
// same bytes both ways.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/document/document.h"
#include "core/edit/save_plan.h"
#include "core/mpeg/crc16_arc.h"
#include "core/mpeg/info_frame.h"
#include "core/mpeg/mpeg_header.h"
#include "core/scan/analyse_file.h"
#include "fuzz_checks.h"
#include "text/display_text.h"

using namespace vestrak;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One folder for the whole run, in memory where the system offers it.
class WorkFolder {
 public:
  WorkFolder() {
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vestrak-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The kept frames, CRC words filled in where the repair applies.
Bytes KeptFrames(const AnalysisReport& report, const Bytes& source, std::int64_t begin,
                 std::int64_t end, bool repair_crc) {
  Bytes out;
  for (std::int64_t i = begin; i < report.Frames.FrameCount - end; ++i) {
    const FrameRecord& r = report.Frames[static_cast<std::size_t>(i)];
    const std::size_t at = out.size();
    out.insert(out.end(), source.begin() + r.Offset, source.begin() + r.Offset + r.Size);
    if (repair_crc && (out[at + 1] & 1) == 0) {
      out[at + 4] = static_cast<std::uint8_t>(r.Crc & 0xFF);
      out[at + 5] = static_cast<std::uint8_t>(r.Crc >> 8);
    }
  }
  return out;
}

// The information frame the plan puts after the leading tag: the source's
// own, or the new one as the new file holds it, which must be a Layer III
// frame of the planned size that counts `frames` audio frames of `music`
// bytes and, with a LAME extension, carries their CRC and a right tag CRC.
Bytes InfoFrameOf(const AnalysisReport& report, const SavePlan& plan, const Bytes& source,
                  const Bytes& written, std::size_t at, std::uint32_t frames, const Bytes& music) {
  for (const PlanPiece& piece : plan.Pieces) {
    if (piece.What == PlanPiece::Kind::kSourceBytes && piece.Offset == report.XingFrameOffset &&
        report.XingFrameSize > 0 && piece.Length == report.XingFrameSize) {
      return Bytes(source.begin() + piece.Offset, source.begin() + piece.Offset + piece.Length);
    }
    if (piece.What != PlanPiece::Kind::kInfoFrame) continue;
    VESTRAK_FUZZ_CHECK(written.size() >= at + piece.Length);
    const Bytes frame(written.begin() + at, written.begin() + at + piece.Length);
    VESTRAK_FUZZ_CHECK(LayerIndexOf(ReadHeaderWord(frame.data())) == kLayer3);
    const auto info = ReadInfoFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
    VESTRAK_FUZZ_CHECK(info && info->Frames == frames && !info->FieldsCutShort);
    VESTRAK_FUZZ_CHECK(info->Bytes == frame.size() + music.size());
    if (info->Lame) {
      VESTRAK_FUZZ_CHECK(info->TagCrcMatches);
      VESTRAK_FUZZ_CHECK(info->Lame->MusicCrc() ==
                         Crc16ArcUpdate(kCrc16ArcInitial, music.data(), music.size()));
    }
    return frame;
  }
  return {};
}

// The output as the records and the source bytes say it must be, built here
// frame by frame; the information frame is taken from `written` and checked.
Bytes ExpectedOutput(const AnalysisReport& report, const SavePlan& plan, const Bytes& source,
                     const Bytes& written, std::int64_t begin, std::int64_t end, bool keep_tag,
                     bool repair_crc) {
  Bytes out;
  if (keep_tag) out.insert(out.end(), source.begin(), source.begin() + report.Id3v2Size);
  const Bytes music = KeptFrames(report, source, begin, end, repair_crc);
  const auto frames = static_cast<std::uint32_t>(report.Frames.FrameCount - end - begin);
  const Bytes info = InfoFrameOf(report, plan, source, written, out.size(), frames, music);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), music.begin(), music.end());
  if (keep_tag) {
    for (const EndTag& tag : report.EndTags) {
      out.insert(out.end(), source.begin() + tag.Offset, source.begin() + tag.Offset + tag.Size);
    }
  }
  if (keep_tag && report.Id3Present) {
    out.insert(out.end(), report.Id3Tag.Bytes.begin(), report.Id3Tag.Bytes.end());
  }
  return out;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static WorkFolder folder;
  static const std::string source = folder.File("source.mp3");
  static const std::string destination = folder.File("out.mp3");

  // The selection and options come from the end, the file is the rest.
  FuzzedDataProvider provider(data, size);
  const std::uint16_t begin_choice = provider.ConsumeIntegral<std::uint16_t>();
  const std::uint16_t end_choice = provider.ConsumeIntegral<std::uint16_t>();
  const bool keep_tag = provider.ConsumeBool();
  const bool fix_crc = provider.ConsumeBool();
  const bool preserve_dates = provider.ConsumeBool();
  const Bytes file = provider.ConsumeRemainingBytes<std::uint8_t>();

  std::filesystem::remove(destination);
  Write(source, file.data(), file.size());
  fuzz::CheckedProgress progress;
  std::optional<Document> document;
  try {
    document = Document::Open(source, FrameLimit::kWindow, progress);
  } catch (const trimException&) {
    return 0;
  }
  const AnalysisReport& report = document->Report();
  fuzz::CheckReport(report, static_cast<std::uint32_t>(file.size()));

  // Selections up to one frame past the stream, which the writer refuses.
  const std::int64_t count = report.Frames.FrameCount;
  const std::int64_t begin = begin_choice % (count + 2);
  const std::int64_t end = end_choice % (count + 2);

  SaveOptions options;
  options.KeepTags = keep_tag;
  options.FixMissingCrc = fix_crc;
  options.PreserveDate = preserve_dates;
  const SavePlan plan = document->Plan({begin, end}, options);
  const bool repair_crc =
      fix_crc && report.StoredCrcOr == 0 &&
      (report.Stream.CrcPresent || (report.ConsistencyMask & kProtectionMask) == 0);
  Bytes expected;

  for (const bool to_new_file : {true, false}) {
    fuzz::CheckedProgress saving;
    SaveOutcome outcome;
    try {
      outcome = to_new_file ? document->SaveAs(plan, destination, saving)
                            : document->SaveInPlace(plan, saving);
    } catch (const trimException& e) {
      // The only refusal a good selection of an unchanged file may get.
      VESTRAK_FUZZ_CHECK(begin + end > count);
      VESTRAK_FUZZ_CHECK(std::strcmp(e.what(), kSelectionTooLargeMessage) == 0);
      VESTRAK_FUZZ_CHECK(Read(source) == file);
      return 0;
    }
    VESTRAK_FUZZ_CHECK(begin + end <= count);
    if (to_new_file) {
      expected = ExpectedOutput(report, plan, file, Read(destination), begin, end, keep_tag,
                                repair_crc);
    }
    VESTRAK_FUZZ_CHECK(expected.size() == plan.OutputSize);
    if (to_new_file) {
      VESTRAK_FUZZ_CHECK(outcome == SaveOutcome::kWritten);
      VESTRAK_FUZZ_CHECK(Read(destination) == expected);
      VESTRAK_FUZZ_CHECK(Read(source) == file);
    } else if (outcome == SaveOutcome::kUnchanged || expected.empty()) {
      VESTRAK_FUZZ_CHECK(Read(source) == file);  // nothing to cut, or nothing left to keep
    } else {
      VESTRAK_FUZZ_CHECK(Read(source) == expected);
    }
  }
  return 0;
}
