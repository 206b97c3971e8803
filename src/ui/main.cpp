// vestrak: the main window.
//
//   vestrak [FILE]...  one FILE is opened as "&Open" would open it; several,
//                      or a folder, are cleaned in batch mode
//   vestrak --help | --version
#include <QTextStream>
#include <cstdio>
#include <string_view>

#include "ui/application.h"
#include "ui/unit_main.h"

using vestrak::ui::TApplication;
using vestrak::ui::TFormMain;

namespace {

constexpr const char* kHelp =
    "Usage: vestrak [OPTION]... [FILE]...\n"
    "Clean and trim MPEG audio files without re-encoding: opens the main window,\n"
    "with FILE in it when one is given. Several files, or a folder, are cleaned\n"
    "one after the other in batch mode, by the \"Batch\" and \"Thumbnail\" options.\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The standard options of Qt programs, such as -platform NAME, work as well.\n"
    "The same analysis and saving without a window: vestrak-cli --help.\n";

constexpr const char* kVersion = "vestrak " VESTRAK_VERSION_STRING "\n";

// --help and --version are answered before the application object exists,
// so that they need no display. Arguments after "--" are file names.
const char* InformationAskedFor(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return kHelp;
    if (argument == "--version") return kVersion;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = InformationAskedFor(argc, argv)) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  TApplication app(argc, argv);
  // Ties the window to vestrak.desktop, so that the desktop shows its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("vestrak"));

  // The main window first (it names the program), then the advanced
  // information and the options, which it creates itself.
  TFormMain form;
  QStringList arguments = app.arguments();
  arguments.removeFirst();
  QString error;
  if (!form.OpenFromArguments(arguments, error)) {
    QTextStream(stderr) << "vestrak: " << error
                        << "\nUsage: vestrak [OPTION]... [FILE]\n"
                           "Try 'vestrak --help' for more information.\n";
    return 2;
  }
  form.show();
  return app.exec();
}
