#pragma once

// The program's settings and the one table that names them: the key each is
// stored under, its default, and its field. A new setting is a field here
// and a row in kOptionRows.

#include <cstdint>

namespace vestrak::ui {

// 0 is off, anything else on. A value-initialised Options has every setting
// off: what the program runs with when the stored settings cannot be read.
struct Options {
  std::uint8_t AutoMode = 0;
  std::uint8_t FixMissingCrc = 0;
  std::uint8_t KeepId3Tag = 0;
  std::uint8_t AskBeforeOverwriting = 0;
  std::uint8_t PreserveDates = 0;
};

struct OptionRow {
  const char* Key;               // its name in the settings file
  std::uint8_t Default;          // when nothing (or no number) is stored
  std::uint8_t Options::*Field;  // where the program keeps it
  bool Stored;                   // outlives the program (see settings.h)
};

inline constexpr OptionRow kOptionRows[] = {
    {"AutoMode", 0, &Options::AutoMode, false},
    {"FixMissingCrc", 1, &Options::FixMissingCrc, false},
    {"KeepId3Tag", 1, &Options::KeepId3Tag, false},
    {"AskBeforeOverwriting", 1, &Options::AskBeforeOverwriting, true},
    {"PreserveDates", 1, &Options::PreserveDates, false},
};

}  // namespace vestrak::ui
