#pragma once

// The options of the decoded ("smart") silence proposal that `info` and
// `trim` share: --smart, --threshold, --window and --no-recursion.

#include <string>

#include "core/edit/decoded_silence.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vestrak::cli {

struct SmartOptions {
  bool enabled = false;
  DecodedSilenceSettings settings;
};

// Adds the four options to `command`; the three settings need --smart.
// Returns the --smart flag.
CLI::Option* AddSmartOptions(CLI::App& command, SmartOptions& options, const std::string& help);

}  // namespace vestrak::cli
