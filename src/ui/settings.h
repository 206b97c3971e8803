#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vestrak::ui {

// The settings file could not be read or written. Shown in the error box
// like every other error.
class SettingsError : public std::runtime_error {
 public:
  explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
};

// The one stored setting lives in the user's configuration folder, in
// $XDG_CONFIG_HOME/Vestrak/Vestrak.conf, group "Vestrak".
inline constexpr const char* kSettingsGroup = "Vestrak";
inline constexpr const char* kAskBeforeOverwritingKey = "AskBeforeOverwriting";
inline constexpr std::uint8_t kAskBeforeOverwritingDefault = 1;

// Where the settings file is (or would be).
QString SettingsFilePath();

// Reads AskBeforeOverwriting. A missing value, or a text that is no decimal
// 32-bit number, gives 1; a number is kept to its low 8 bits. Throws
// SettingsError when the file cannot be read or the value is neither a
// number nor text (a list, a byte array, another stored type).
std::uint8_t ReadAskBeforeOverwriting();

// Writes AskBeforeOverwriting as 0 or 1, creating the folder and the file
// as needed. Throws SettingsError when that fails.
void WriteAskBeforeOverwriting(bool on);

}  // namespace vestrak::ui
