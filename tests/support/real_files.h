#pragma once

// The small real encoder files in tests/data (made by tests/data/make-data.sh).

#include <array>
#include <cctype>
#include <string>

namespace vestrak::testing {

inline constexpr std::array<const char*, 7> kEncoderFiles = {
    "lame-cbr128.mp3", "lame-vbr.mp3",   "lame-crc.mp3",      "lame-mpeg2.mp3",
    "lame-mpeg25.mp3", "twolame-l2.mp2", "twolame-l2-crc.mp2"};

inline std::string DataFile(const std::string& name) {
  return std::string(VESTRAK_TEST_DATA_DIR) + "/" + name;
}

// A test name from a file name: its letters and digits before the extension.
inline std::string TestNameOfFile(const char* file) {
  std::string name;
  for (const char* c = file; *c && *c != '.'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

}  // namespace vestrak::testing
