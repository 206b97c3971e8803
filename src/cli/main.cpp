// vestrak-cli: the analysis and trimming core from the shell.

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "cli/info_command.h"
#include "cli/trim_command.h"

namespace {

// Exit status of a command line that could not be understood.
constexpr int kUsageError = 2;

constexpr const char* kExitStatusHelp =
    "Exit status: 0 if all went well, 1 if any file failed, 2 for a command line that could not "
    "be understood.";

// Help in the usual GNU shape: the usage line first, then what the command
// does, and options written "-o, --output", a long option alone indented
// under the long ones.
class GnuHelpFormatter final : public CLI::Formatter {
 public:
  GnuHelpFormatter() { label("SUBCOMMAND", "COMMAND"); }
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_usage(app, name) + make_description(app) + make_positionals(app) +
           make_groups(app, mode) + make_subcommands(app, mode) + '\n' + make_footer(app);
  }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string names = CLI::Formatter::make_option_name(option, positional);
    for (std::size_t comma = names.find(','); comma != std::string::npos;
         comma = names.find(',', comma + 2)) {
      names.insert(comma + 1, " ");
    }
    if (!positional && names.starts_with("--")) names.insert(0, "    ");
    return names;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Clean and trim MPEG audio files without re-encoding.", "vestrak-cli");
  // Set before the commands are added: they take the formatter, help flag and footer over.
  app.formatter(std::make_shared<GnuHelpFormatter>());
  app.set_help_flag("-h,--help", "Display this help and exit");
  app.set_version_flag("--version", "vestrak-cli " VESTRAK_VERSION_STRING,
                       "Output version information and exit");
  app.footer(kExitStatusHelp);
  app.require_subcommand(1);

  vestrak::cli::InfoOptions info;
  CLI::App* info_command = app.add_subcommand(
      "info",
      "Show what the analysis finds in each file: stream type, length, tags, CRC, defects "
      "and the silence that \"Auto\" would cut.");
  info_command->add_flag("--json", info.json, "Print one JSON array, one object per file");
  info_command->add_option("FILE", info.files, "MPEG audio files")->required()->type_name("");

  vestrak::cli::TrimOptions trim;
  CLI::App* trim_command = vestrak::cli::AddTrimCommand(app, trim);
  info_command->group("Commands");
  trim_command->group("Commands");
  app.footer(std::string("Run 'vestrak-cli COMMAND --help' for the options of a command.\n") +
             kExitStatusHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }

  if (info_command->parsed()) return vestrak::cli::RunInfo(info, std::cout, std::cerr);
  if (trim_command->parsed()) {
    if (const std::string usage = vestrak::cli::TrimUsageError(trim); !usage.empty()) {
      std::cerr << "vestrak-cli trim: " << usage
                << "\nRun 'vestrak-cli trim --help' for the options.\n";
      return kUsageError;
    }
    return vestrak::cli::RunTrim(trim, std::cout, std::cerr);
  }
  return kUsageError;
}
