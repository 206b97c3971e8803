#pragma once

// The texts both front ends show for an analysis: flags, the stream's type
// line, playing times, the fields that change, and error messages. The core
// keeps numbers and names; the words the user reads are made here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/save_plan.h"
#include "core/scan/analyse_file.h"

namespace vestrak {

// A flag as the program shows it: "yes" or "no".
const char* FlagText(bool flag);

// "no", "yes", "bad"
const char* CrcStateText(CrcState state);

// The main window's type line, e.g. "MPEG 1 layer III - 128kbps 44100Hz
// joint-stereo", or "MPEG 2 layer III - VBR+ 22050Hz single-channel" for a
// variable rate with a leading Xing frame ("VBR " without one).
std::string StreamTypeText(const ScanResult& report);

// The header fields that change from frame to frame, in their fixed order, or
// the single entry "- none -".
std::vector<std::string> InconsistentFieldTexts(const ScanResult& report);

// The playing time of n frames with two decimals and "s", e.g. "2.61s".
std::string SecondsText(const StreamParameters& stream, std::uint32_t frames,
                        char decimal_separator = '.');

// The playing time of n frames as a clock text: "7:07" below an hour, "2h02"
// (hours and minutes) from an hour on.
std::string DurationText(const StreamParameters& stream, std::uint32_t frames);

// What is wrong with the stream, one short phrase each ("2 missing frame
// headers", "last frame incomplete", "changing fields: Private bit"); empty
// when nothing is.
std::vector<std::string> DamageTexts(const AnalysisReport& report);

// The one-line summary of `info --brief`: "song.mp3: MPEG 1 layer III -
// 128kbps 44100Hz joint-stereo, 3:25, 7851 frames, no damage found".
std::string BriefLine(const std::string& name, const AnalysisReport& report);

// A file's line in a batch log: "song.mp3: 1000 frames, 920 kept; cut 40 at
// the start and 40 at the end; 33360 bytes saved".
std::string BatchLogLine(const std::string& name, const SaveSummary& summary);
// The same line without the name: "1000 frames, 920 kept; cut 40 at the
// start and 40 at the end; 33360 bytes saved".
std::string BatchResultText(const SaveSummary& summary);
// Added to a file's result and log line when the decoded proposal found the
// whole file silent.
inline constexpr const char* kAllSilentBatchNote = "; the whole file is silent, so none is cut";
// A file that failed, in a batch log: "song.mp3: " and the shown message.
std::string BatchErrorLine(const std::string& name, const std::string& message);

// The name of a file's preview, beside it: "<name> - preview.<ext>" (the
// extension with its dot).
std::string PreviewName(const std::string& stem, const std::string& extension);
inline constexpr const char* kPreviewSuffix = " - preview";  // what PreviewName adds to the stem

// "Xing", "Info" or "VBRI".
const char* InfoFrameTypeText(InfoFrameType type);

// What a source's information frame says for a player: its type, then the
// encoder's version string, delay and padding when it has a LAME extension,
// e.g. "Xing, LAME3.100, delay 576, padding 1242".
std::string InfoFrameText(const SourceInfoFrame& info);

// How the frame's counts disagree with the scan, e.g. "says 124 frames, 118
// found" (or the same in bytes); empty when they agree.
std::string InfoFrameStaleText(const AnalysisReport& report);

// What the decoded silence proposal took as silence: "below -60 dBFS peak";
// up to one decimal, "-62.5".
std::string SmartThresholdText(double threshold_db);

// What the window says when the decoded proposal found no loud frame.
std::string AllSilentText(double threshold_db);

// The six fields of the "ID3" page, as UTF-8.
struct TagTexts {
  std::string Title, Artist, Album, Year, Comment, Genre;
};

// The fields of an ID3v1 tag: its text converted from Windows-1252, its
// genre byte named.
TagTexts TagTextsOf(const Id3v1Tag& tag);

// The fields the "ID3" page shows: the ID3v1 tag's when there is one, else
// those of the ID3v2 tag the analysis read; none when there is neither.
std::optional<TagTexts> ShownTagTexts(const AnalysisReport& report);

// The genre line of the "ID3" page: the genre, then " - " and the year when
// there is one ("Rock - 1999").
std::string GenreLineText(const TagTexts& texts);

// "APEv2", "Lyrics3v1", "Lyrics3v2", "ID3v2", "ID3v1"
const char* EndTagTypeText(EndTagType type);

// The tag's version as "2.3".
std::string Id3v2VersionText(const Id3v2Contents& contents);

// An error message as it is shown: one that ends in a letter or digit
// (anything above ".") gets a full stop.
std::string ShownMessage(std::string message);

}  // namespace vestrak
