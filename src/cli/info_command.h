#pragma once

// `vestrak-cli info`: the analysis of each file, as text for people or as
// JSON for scripts.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/smart_options.h"

namespace vestrak::cli {

struct InfoOptions {
  bool json = false;
  bool brief = false;      // one line per file
  bool recursive = false;  // folders are searched
  SmartOptions smart;      // decode the ends too
  std::vector<std::string> files;
};

// Analyses every file, writes the report to `out` and each failure's message
// to `err`. Returns the exit status: 0, or 1 when any file failed.
int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vestrak::cli
