#pragma once

// Runs a built program the way a user runs it from a shell in a folder, and
// catches what it printed and how it ended.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/as_ordinary_user.h"
#include "support/temp_dir.h"

namespace vestrak::testing {

struct ProgramResult {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out, err;
};

inline std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// Runs `program arguments` (a shell command line: the caller quotes what
// needs quoting) in `dir`; as an ordinary user when asked, with the output
// caught in a folder that user may write.
inline ProgramResult RunProgram(const TempDir& dir, const std::string& program,
                                const std::string& arguments, bool as_ordinary_user = false) {
  const std::string catch_dir = dir.File(".output");
  std::filesystem::create_directories(catch_dir);
  ::chmod(catch_dir.c_str(), 0777);
  const std::string out = catch_dir + "/stdout", err = catch_dir + "/stderr";
  const std::string command = "cd '" + dir.path().string() + "' && '" + program + "' " + arguments +
                              " >'" + out + "' 2>'" + err + "'";
  const auto run = [&] {
    const int raw = std::system(command.c_str());
    return std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
  };
  const std::string status = as_ordinary_user ? AsOrdinaryUser(dir, run) : run();
  return {std::stoi(status), ReadText(out), ReadText(err)};
}

}  // namespace vestrak::testing
