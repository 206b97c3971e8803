#pragma once

// A save, worked out before anything is written: which bytes of the source go
// to the output and in which order, which frames get their CRC word filled
// in, and the size of the result. The window's savings display and the
// writers read the same plan, so the size shown is the size written.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/mpeg/info_frame.h"
#include "core/scan/analysis_report.h"

namespace vestrak {

// Frames cut at each end of the stream.
struct Selection {
  std::int64_t Begin = 0;
  std::int64_t End = 0;
};

struct SaveOptions {
  bool KeepTags = true;       // the ID3v2 tags in front, the tags after the audio
                              // (APEv2, Lyrics3, ID3v2) and the ID3v1 tag at the end
  bool FixMissingCrc = true;  // fill in CRC words that the encoder left all zero
  bool PreserveDate = true;   // an in-place save gives the file back its modification time
  // Put a new information frame (Xing/Info + LAME) before the kept frames of
  // a Layer III stream, so that players show the right length, seek right
  // and play gapless; off: the frames alone.
  bool RebuildInfoFrame = true;
};

// One run of output bytes.
struct PlanPiece {
  enum class Kind {
    kSourceBytes,  // Length bytes of the source from Offset on
    kFrames,       // Length frames of the table from index Offset on, whole and in order
    kOwnBytes,     // Length bytes of SavePlan::OwnBytes from Offset on
    kInfoFrame,    // the new information frame of SavePlan::InfoFrame, Length bytes
  };
  Kind What = Kind::kSourceBytes;
  std::uint64_t Offset = 0;
  std::uint64_t Length = 0;
};

// A new information frame. Its size is known when planning; its bytes are
// made when the save runs (BuildInfoFrameOfPlan), since its music CRC reads
// every kept byte.
struct InfoFramePlan {
  InfoFrameLayout Layout;
  std::uint32_t Quality = 0;          // the source frame's, else 0
  std::optional<LameExtension> Lame;  // the source frame's LAME extension, if any
  std::uint64_t HeadCut = 0;          // frames cut at the start
  std::uint64_t TailCut = 0;          // frames cut at the end
};

// What a save does about the information frame.
enum class InfoFrameChoice {
  kNone,        // none in the output
  kKeepSource,  // the source's, byte for byte
  kRebuild,     // a new one
};

// The facts the choice rests on.
struct InfoFrameFacts {
  bool Wanted = true;          // SaveOptions::RebuildInfoFrame
  bool Layer3 = true;          // Layers I and II play one as an extra silent frame
  bool KeepsFrames = true;     // at least one frame is kept
  bool VariableRate = false;   // the stream's frames have more than one bitrate
  bool SourceHasOne = false;   // the source has an information frame
  bool SourceIsStale = false;  // its counts disagree with the frames found
  bool Unchanged = false;      // nothing cut, no CRC word filled in
};

// VBR/ABR streams always get a frame, constant-rate ones only when the source
// had one (a new one would make players drop the decoder's delay from audio
// they played right before); a source frame that still describes the output
// exactly is kept as it is.
InfoFrameChoice ChooseInfoFrame(const InfoFrameFacts& facts);

struct SavePlan {
  std::vector<PlanPiece> Pieces;       // in output order
  std::vector<std::uint8_t> OwnBytes;  // bytes the plan holds itself (the ID3v1 tag)
  bool FixCrcs = false;                // frames with a CRC word get the computed one
  bool PreserveDate = true;
  std::int64_t FirstFrame = 0;  // the kept frames: [FirstFrame, FirstFrame + KeptFrames)
  std::int64_t KeptFrames = 0;
  std::uint64_t OutputSize = 0;  // bytes the saved file will have
  // The two ends together cut more frames than the stream holds: nothing is
  // kept, and a save refuses the plan (kSelectionTooLargeMessage).
  bool CutsMoreThanTheStream = false;
  std::optional<InfoFramePlan> InfoFrame;  // the kInfoFrame piece's recipe
};

// Plans the save of `selection` (both ends at least 0) with `options`.
SavePlan PlanSave(const AnalysisReport& report, const Selection& selection,
                  const SaveOptions& options);

// What a save of the plan does to the file, in numbers.
struct SaveSummary {
  std::int64_t FramesBefore = 0;
  std::int64_t FramesAfter = 0;
  std::int64_t CutBegin = 0;
  std::int64_t CutEnd = 0;
  std::int64_t BytesSaved = 0;  // negative when the file grows
};
SaveSummary Summarise(const AnalysisReport& report, const SavePlan& plan);

// A preview: whole frames from `start_ms` on for `length_ms`, both rounded
// up to whole frames. A stream too short for that gives its last
// `length_ms`, or all of it.
Selection PreviewSelection(const AnalysisReport& report, std::uint64_t start_ms,
                           std::uint64_t length_ms);

// True when writing the plan over its own source would change no byte: the
// in-place save then leaves the file alone, its date included.
bool PlanKeepsSourceAsItIs(const AnalysisReport& report, const SavePlan& plan);

// The bytes of the plan's new information frame, from the kept frames at
// their places in `source` (the mapped file), as the save writes them.
// Precondition: plan.InfoFrame.
std::vector<std::uint8_t> BuildInfoFrameOfPlan(const AnalysisReport& report, const SavePlan& plan,
                                               const std::uint8_t* source);

}  // namespace vestrak
