#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ui/options.h"

namespace vestrak::ui {

// The settings file could not be read or written. Shown in the error box
// like every other error.
class SettingsError : public std::runtime_error {
 public:
  explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
};

// The stored settings (the rows of kOptionRows marked Stored) live in the
// user's configuration folder, in $XDG_CONFIG_HOME/Vestrak/Vestrak.conf,
// group "Vestrak".
inline constexpr const char* kSettingsGroup = "Vestrak";

// Where the settings file is (or would be).
QString SettingsFilePath();

// The settings as the program starts with them: the stored ones read, the
// others at their defaults. A missing value, or a text that is no decimal
// 32-bit number, gives the default; a flag's number is kept to its low 8
// bits, a number outside its row's range gives the default.
// Throws SettingsError when the file cannot be read or a value is neither a
// number nor text (a list, a byte array, another stored type).
Options LoadOptions();

// Writes the stored settings, flags as 0 or 1 and numbers as they are, creating the folder and the
// file as needed. Throws SettingsError when that fails.
void StoreOptions(const Options& options);

}  // namespace vestrak::ui
