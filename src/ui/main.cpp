// vestrak: the main window.
//
//   vestrak [FILE]    FILE, when given, is opened as "&Open" would open it
#include <QTextStream>

#include "ui/application.h"
#include "ui/unit_main.h"

using vestrak::ui::TApplication;
using vestrak::ui::TFormMain;

int main(int argc, char** argv) {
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
    QTextStream(stderr) << "vestrak: " << error << "\nusage: vestrak [FILE]\n";
    return 2;
  }
  form.show();
  return app.exec();
}
