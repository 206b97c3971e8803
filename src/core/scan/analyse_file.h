#pragma once

// The analysis driver: turns a mapped file into its AnalysisReport. It sets
// a RIFF wrapper, leading ID3v2 tags, the tags at the end and a trailing
// ID3v1 tag apart, runs the frame scanner (again from further into the file
// when the first result does not look like an MPEG stream), and makes frame
// offsets file offsets. The derived values at the end are what the front
// ends show.

#include <cstdint>
#include <string>
#include <vector>

#include "core/scan/analysis_report.h"
#include "core/scan/frame_scanner.h"

namespace vestrak {

// The scanner runs at most this often per file.
inline constexpr int kMaxScanAttempts = 10;
// A retry needs at least this much data left.
inline constexpr std::uint32_t kMinRetryBytes = 100;

// Sets and returns report.RiffHeader: at least 70 bytes, beginning "RIFF".
// Sets report.RiffDataOffset too.
bool DetectRiffHeader(const std::uint8_t* data, std::uint32_t size, AnalysisReport& report);

// Where the payload of the "data" chunk of the RIFF/WAVE file in the `size`
// bytes at `data` begins, found by walking its chunks from the first; 0 when
// the file is no RIFF/WAVE file or the walk reaches no "data" chunk.
std::uint32_t FindRiffDataOffset(const std::uint8_t* data, std::uint32_t size);

// Copies the last 128 bytes into report.Id3Tag when there are that many. When
// they begin "TAG" and are not the end of another kind of tag (see
// end_tags.h), sets report.Id3Present and takes them off `size`.
void CaptureId3v1Tag(const std::uint8_t* data, std::uint32_t& size, AnalysisReport& report);

// Total length of the ID3v2 tags (versions 2.2 to 2.4, one or more in a row)
// at the start of the `size` bytes at `data`; 0 when there is none. A tag
// whose declared length runs past `size` is no tag.
std::uint32_t MeasureId3v2Tags(const std::uint8_t* data, std::uint32_t size);

// Scans the `size` bytes at `data` less the first report.Id3v2Size, up to
// kMaxScanAttempts times, into the report; sets FirstFramesInvalid and turns
// the frame offsets into offsets from `data`. Throws trimException with the
// scanner's messages or kNotMpegFileMessage.
void AnalyseFile(const std::uint8_t* data, std::uint32_t size, Progress& progress,
                 AnalysisReport& report);

// Reads the leading information frame the scan skipped, if any, into
// report.InfoFrame and compares its counts with the frames found.
void ReadLeadingInfoFrame(const std::uint8_t* data, std::uint32_t size, AnalysisReport& report);

// The open sequence on a file already in memory: FileSize, the RIFF test, the
// ID3v1 tag, the ID3v2 tags in front, the tags at the end (the scanned block
// ends where they begin), AnalyseFile, the information frame and
// DurationSeconds.
void AnalyseData(const std::uint8_t* data, std::uint32_t size, Progress& progress,
                 AnalysisReport& report);

// ---- derived values ------------------------------------------------------

// Some entered frame's bitrate index differs from the reference header's.
bool IsVbr(const ScanResult& report);

// The stream does not start where a plain file (0) or a RIFF/WAV wrapper
// puts it: its data chunk's payload, or 70 or 72 when no data chunk is found.
bool FirstFrameMissing(const AnalysisReport& report);

// An ID3v1 or an ID3v2 tag is there, wherever it stands.
bool HasId3Tag(const AnalysisReport& report);

enum class CrcState { kNo, kYes, kBad };
CrcState CrcStateOf(const ScanResult& report);

// The names of the header fields that change from frame to frame, in their
// fixed order; empty when none does.
std::vector<std::string> InconsistentFields(const ScanResult& report);

// Sum of the sizes of the entered frames.
std::uint64_t AudioBytes(const ScanResult& report);

// Bytes between the tags (and a RIFF header) in front and the tags at the end
// that neither an entered frame nor the leading information frame holds:
// junk before the stream, gaps, another stream, a cut last frame. A save
// leaves them out.
std::uint64_t BytesOutsideStream(const AnalysisReport& report);

// BytesOutsideStream when they come to more than one frame's worth (the
// reference header's frame with its padding slot), else 0: what a save that
// leaves them out says it left out.
std::uint64_t LeftOutBytesWorthAWarning(const AnalysisReport& report);

}  // namespace vestrak
