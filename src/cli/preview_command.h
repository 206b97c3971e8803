#pragma once

// `vestrak-cli preview`: a short excerpt of each file, whole frames from a
// start time on for a length, as the window's batch makes its thumbnails.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/outputs.h"

namespace CLI {
class App;
}

namespace vestrak::cli {

struct PreviewOptions {
  std::string start = "0";  // [[H:]MM:]SS[.fff]
  std::string length;       // the same
  bool drop_tag = false;
  OutputOptions outputs;
  BatchOptions batch;
  std::vector<std::string> files;
};

CLI::App* AddPreviewCommand(CLI::App& app, PreviewOptions& options);

std::string PreviewUsageError(const PreviewOptions& options);

int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vestrak::cli
