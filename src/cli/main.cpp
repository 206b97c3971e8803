// vestrak-cli: the analysis and trimming core from the shell.

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/info_command.h"
#include "cli/trim_command.h"

namespace {

// Exit status of a command line that could not be understood.
constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Cleans and trims MPEG audio files without re-encoding.", "vestrak-cli");
  app.set_version_flag("--version", VESTRAK_VERSION_STRING);
  app.require_subcommand(1);

  vestrak::cli::InfoOptions info;
  CLI::App* info_command = app.add_subcommand(
      "info",
      "Show what the analysis finds in each file: stream type, length, tags, CRC, defects "
      "and the silence that \"Auto\" would cut.");
  info_command->add_flag("--json", info.json, "Print one JSON array, one object per file");
  info_command->add_option("FILE", info.files, "MPEG audio files")->required();

  vestrak::cli::TrimOptions trim;
  CLI::App* trim_command = vestrak::cli::AddTrimCommand(app, trim);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }

  if (info_command->parsed()) return vestrak::cli::RunInfo(info, std::cout, std::cerr);
  if (trim_command->parsed()) {
    if (const std::string usage = vestrak::cli::TrimUsageError(trim); !usage.empty()) {
      std::cerr << "vestrak-cli trim: " << usage << "\nRun 'vestrak-cli trim --help' for the options.\n";
      return kUsageError;
    }
    return vestrak::cli::RunTrim(trim, std::cout, std::cerr);
  }
  return kUsageError;
}
