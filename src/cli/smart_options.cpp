/*
 * Adds the decoded-silence options to a command and writes them into a SmartOptions. Every setting
 * is tied to the --smart flag with needs(), so the parser refuses a setting given without it. The
 * help texts and the range checks are built from the same limits constants, so the shown bounds
 * and the enforced bounds stay in step.
 */
#include "cli/smart_options.h"

#include <CLI/CLI.hpp>

#include "core/base/limits.h"

namespace vestrak::cli {

CLI::Option* AddSmartOptions(CLI::App& command, SmartOptions& o, const std::string& help) {
  CLI::Option* smart = command.add_flag("--smart", o.enabled, help);
  // The double limits are cast to int so the help shows "-60" rather than to_string's six
  // decimals.
  command
      .add_option("--threshold", o.settings.ThresholdDb,
                  "With --smart: a frame whose decoded peak lies above DB dBFS is sound (" +
                      std::to_string(static_cast<int>(kSmartThresholdMinDb)) + " to " +
                      std::to_string(static_cast<int>(kSmartThresholdMaxDb)) + ", default " +
                      std::to_string(static_cast<int>(kSmartThresholdDefaultDb)) + ")")
      ->type_name("DB")
      ->check(CLI::Range(kSmartThresholdMinDb, kSmartThresholdMaxDb).description(""))
      ->needs(smart);
  command
      .add_option("--window", o.settings.WindowSeconds,
                  "With --smart: seconds decoded at each end (" +
                      std::to_string(kSmartWindowMinSeconds) + " to " +
                      std::to_string(kSmartWindowMaxSeconds) + ", default " +
                      std::to_string(kSmartWindowDefaultSeconds) + ")")
      ->type_name("SECONDS")
      ->check(CLI::Range(kSmartWindowMinSeconds, kSmartWindowMaxSeconds).description(""))
      ->needs(smart);
  // Only the flag's presence clears Recursion; without it the setting keeps the default of
  // DecodedSilenceSettings.
  command
      .add_flag_callback(
          "--no-recursion", [&o] { o.settings.Recursion = false; },
          "With --smart: stop after one window even when all of it is silence, instead of "
          "decoding on by another window")
      ->needs(smart);
  return smart;
}

}  // namespace vestrak::cli
