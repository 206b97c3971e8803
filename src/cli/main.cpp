// vestrak-cli: the analysis and trimming core from the shell.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "cli/info_command.h"
#include "cli/preview_command.h"
#include "cli/trim_command.h"

namespace {

// Exit status of a command line that could not be understood.
constexpr int kUsageError = 2;

// Used as the footer while the commands are added; afterwards the footer is replaced by a longer
// text that ends with this one.
constexpr const char* kExitStatusHelp =
    "Exit status: 0 if all went well, 1 if any file failed, 2 for a command line that could not "
    "be understood.";

// Help in the usual GNU shape: the usage line first, then what the command
// does, and options written "-o, --output", a long option alone indented
// under the long ones.
class GnuHelpFormatter final : public CLI::Formatter {
 public:
  // Help output shows the subcommand placeholder as COMMAND.
  GnuHelpFormatter() { label("SUBCOMMAND", "COMMAND"); }
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // In Sub mode a command is listed expanded. Otherwise the order is usage line, description,
    // positionals, option groups, commands, then the footer.
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_usage(app, name) + make_description(app) + make_positionals(app) +
           make_groups(app, mode) + make_subcommands(app, mode) + '\n' + make_footer(app);
  }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string names = CLI::Formatter::make_option_name(option, positional);
    // Inserts a space after each comma, turning "-o,--output" into "-o, --output". The search
    // resumes two characters on, skipping the space just inserted.
    for (std::size_t comma = names.find(','); comma != std::string::npos;
         comma = names.find(',', comma + 2)) {
      names.insert(comma + 1, " ");
    }
    // A long option with no short form is indented four columns, lining it up with the long names
    // that follow "-o, ".
    if (!positional && names.starts_with("--")) names.insert(0, "    ");
    return names;
  }
  // An option's description says its range and what it goes with.
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string opts = CLI::Formatter::make_option_opts(option);
    // Everything from " Needs:" onward is removed from the option's description.
    if (const auto needs = opts.find(" Needs:"); needs != std::string::npos) opts.erase(needs);
    return opts;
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
  // Exactly one command must be given.
  app.require_subcommand(1);

  vestrak::cli::InfoOptions info;
  CLI::App* info_command = app.add_subcommand(
      "info",
      "Show what the analysis finds in each file: stream type, length, tags, CRC, defects "
      "and the silence that \"Auto\" would cut (frames whose bytes are all 0x00 or all "
      "0xFF); with --smart also the silence a listener hears at each end, found by decoding "
      "the ends.");
  info_command->add_flag("--json", info.json, "Print one JSON array, one object per file");
  info_command->add_flag("--brief", info.brief,
                         "Print one line per file: name, type, length, frames and any damage "
                         "found");
  info_command->add_flag("-r,--recursive", info.recursive,
                         "Search the folders given, and the folders in them, for audio files "
                         "(.mp3, .mp2, .mpg, .mpeg)");
  vestrak::cli::AddSmartOptions(
      *info_command, info.smart,
      "Also decode the ends and show the silence heard there (key smart_silence in JSON)");
  info_command->add_option("FILE", info.files, "MPEG audio files, or folders of them")
      ->required()
      ->type_name("");

  vestrak::cli::TrimOptions trim;
  CLI::App* trim_command = vestrak::cli::AddTrimCommand(app, trim);
  vestrak::cli::PreviewOptions preview;
  CLI::App* preview_command = vestrak::cli::AddPreviewCommand(app, preview);
  for (CLI::App* command : {info_command, trim_command, preview_command}) {
    command->group("Commands");
  }
  // Descriptor 2 is standard error. Only trim and preview get a progress line; info has no batch
  // options.
  trim.batch.progress_on_terminal = preview.batch.progress_on_terminal = ::isatty(2) != 0;
  // Replaced after the commands are added, so this longer footer applies only to the top-level
  // help.
  app.footer(std::string("Run 'vestrak-cli COMMAND --help' for the options of a command.\n") +
             kExitStatusHelp);

  // A first word that is no command is named as such, with the usage.
  const auto is_command = [&app](const std::string& word) {
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == word) return true;
    }
    return false;
  };
  // A first argument that is neither an option nor a known command gets its own message and the
  // full usage, then exit status 2, before CLI11 parses anything. Arguments starting with '-',
  // such as --help, still go to the parser.
  if (argc > 1 && argv[1][0] != '-' && !is_command(argv[1])) {
    std::cerr << "vestrak-cli: unknown command '" << argv[1] << "'\n"
              << app.help("", CLI::AppFormatMode::Normal) << '\n';
    return kUsageError;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, the version or the parse error and returns a status. Help and
    // version return 0; every other status is mapped to the usage error 2.
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }

  const auto usage_error = [](const char* command, const std::string& usage) {
    std::cerr << "vestrak-cli " << command << ": " << usage << "\nRun 'vestrak-cli " << command
              << " --help' for the options.\n";
    return kUsageError;
  };
  if (info_command->parsed()) {
    // These pairs are rejected only after parsing, with the command's own usage message.
    if (info.json && info.brief)
      return usage_error("info", "--json and --brief cannot be given together");
    if (info.smart.enabled && info.brief)
      return usage_error("info", "--smart and --brief cannot be given together");
    return vestrak::cli::RunInfo(info, std::cout, std::cerr);
  }
  if (trim_command->parsed()) {
    if (const std::string usage = vestrak::cli::TrimUsageError(trim); !usage.empty()) {
      return usage_error("trim", usage);
    }
    return vestrak::cli::RunTrim(trim, std::cout, std::cerr);
  }
  if (preview_command->parsed()) {
    if (const std::string usage = vestrak::cli::PreviewUsageError(preview); !usage.empty()) {
      return usage_error("preview", usage);
    }
    return vestrak::cli::RunPreview(preview, std::cout, std::cerr);
  }
  // Reached only if none of the three commands reports having been parsed.
  return kUsageError;
}
