#pragma once

// The program's settings and the one table that names them: the key each is
// stored under, its default, its field and the values it may take. A new
// setting is a field here and a row in kOptionRows.

#include <cstdint>

#include <optional>

#include "core/base/limits.h"
#include "core/edit/decoded_silence.h"

namespace vestrak::ui {

// A value-initialised Options has every setting at 0 (every flag off): what
// the program runs with when the stored settings cannot be read. A flag is
// off at 0 and on at anything else; a number holds its value.
struct Options {
  std::int32_t AutoMode = 0;
  std::int32_t FixMissingCrc = 0;
  std::int32_t KeepId3Tag = 0;
  std::int32_t AskBeforeOverwriting = 0;
  std::int32_t PreserveDates = 0;
  std::int32_t BatchRemoveSilence = 0;
  std::int32_t BatchCreateLog = 0;
  std::int32_t BatchCreateThumbnail = 0;
  std::int32_t ThumbnailLength = 0;  // seconds
  std::int32_t ThumbnailStart = 0;   // seconds
  std::int32_t CreateVbrSeekInfo = 0;
  std::int32_t SmartSilenceDetection = 0;
  std::int32_t ScanWindowLength = 0;  // seconds
  std::int32_t SmartSilenceRecursion = 0;
};

enum class OptionKind {
  kFlag,    // stored as 0 or 1; a stored number keeps its low 8 bits
  kNumber,  // stored as it is; a stored number outside [Min, Max] gives the default
};

struct OptionRow {
  const char* Key;               // its name in the settings file
  std::int32_t Default;          // when nothing (or no number) is stored
  std::int32_t Options::*Field;  // where the program keeps it
  bool Stored;                   // outlives the program (see settings.h)
  OptionKind Kind = OptionKind::kFlag;
  std::int32_t Min = 0;  // the range of a number
  std::int32_t Max = 0;
};

// The lengths the "Thumbnail" page offers, in seconds.
inline constexpr std::int32_t kThumbnailLengths[] = {15, 30, 45, 60, 90, 120};

inline constexpr OptionRow kOptionRows[] = {
    {"AutoMode", 0, &Options::AutoMode, false},
    {"FixMissingCrc", 1, &Options::FixMissingCrc, false},
    {"KeepId3Tag", 1, &Options::KeepId3Tag, false},
    {"AskBeforeOverwriting", 1, &Options::AskBeforeOverwriting, true},
    {"PreserveDates", 1, &Options::PreserveDates, false},
    {"BatchRemoveSilence", 0, &Options::BatchRemoveSilence, true},
    {"BatchCreateLog", 0, &Options::BatchCreateLog, true},
    {"BatchCreateThumbnail", 0, &Options::BatchCreateThumbnail, true},
    {"ThumbnailLength", 30, &Options::ThumbnailLength, true, OptionKind::kNumber, 15, 120},
    {"ThumbnailStart", 0, &Options::ThumbnailStart, true, OptionKind::kNumber, 0, 999},
    {"CreateVbrSeekInfo", 1, &Options::CreateVbrSeekInfo, true},
    {"SmartSilenceDetection", 0, &Options::SmartSilenceDetection, true},
    {"ScanWindowLength", kSmartWindowDefaultSeconds, &Options::ScanWindowLength, true,
     OptionKind::kNumber, kSmartWindowMinSeconds, kSmartWindowMaxSeconds},
    {"SmartSilenceRecursion", 1, &Options::SmartSilenceRecursion, true},
};

// The settings of the decoded silence proposal when the "Smart" page asks
// for it; none when "A&uto" and the batch look for digital silence only.
inline std::optional<DecodedSilenceSettings> SmartSilenceOf(const Options& options) {
  if (options.SmartSilenceDetection == 0) return std::nullopt;
  DecodedSilenceSettings settings;
  settings.WindowSeconds = options.ScanWindowLength;
  settings.Recursion = options.SmartSilenceRecursion != 0;
  return settings;
}

}  // namespace vestrak::ui
