#pragma once

// The tag writers of the field (id3v2, eyeD3, mutagen) run on test files, so
// tests see tags as real programs write them. A test that needs one skips
// when it is missing, and fails instead when the CI variable is set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vestrak::testing {

inline bool HaveTool(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HaveMutagen() {
  return std::system("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") == 0;
}

// Runs a shell command line quietly; true when it exits with 0.
inline bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line; returns what it printed on standard output.
inline std::string RunAndRead(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Runs a Python program with mutagen, `path` as sys.argv[1]; true on success.
inline bool RunMutagen(const std::string& program, const std::string& path) {
  return Run("/usr/bin/python3 -c \"" + program + "\" '" + path + "'");
}

}  // namespace vestrak::testing

// Skips the test (fails it under CI) when `have` is false.
#define VESTRAK_REQUIRE(have, what)                                              \
  do {                                                                           \
    if (!(have)) {                                                               \
      if (std::getenv("CI") != nullptr) FAIL() << (what) << " is not installed"; \
      GTEST_SKIP() << (what) << " is not installed";                             \
    }                                                                            \
  } while (false)
