#pragma once

// `vestrak-cli trim`: writes what the window's save writes, for the same
// selection and options, for any number of files.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/outputs.h"
#include "cli/smart_options.h"

namespace CLI {
class App;
}

namespace vestrak::cli {

struct TrimOptions {
  std::optional<long long> begin_frames, end_frames;
  std::optional<std::string> begin_time, end_time;  // [[H:]MM:]SS[.fff]
  bool auto_silence = false;
  SmartOptions smart;  // cut the silence found by decoding the ends
  bool drop_tag = false;
  bool no_crc_fix = false;
  bool no_info_frame = false;  // the frames alone, no rebuilt information frame
  bool no_preserve_date = false;
  OutputOptions outputs;  // -o OUT, --output-dir DIR, --overwrite
  bool in_place = false;
  BatchOptions batch;
  std::vector<std::string> files;
};

// Registers the "trim" subcommand, filling `options` when it is parsed.
CLI::App* AddTrimCommand(CLI::App& app, TrimOptions& options);

// Milliseconds from "[[H:]MM:]SS" with up to three decimals of a second
// ("2.5", "1:02.25"); empty when the text is not such a time or lies beyond
// 9:59:59.999.
std::optional<long> ParseTimeText(const std::string& text);

// Checks the combination of options; returns the usage error, or empty.
std::string TrimUsageError(const TrimOptions& options);

// Trims every file, a line per file on `out`, each failure on `err`.
// Returns 0, or 1 when any file failed.
int RunTrim(const TrimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vestrak::cli
