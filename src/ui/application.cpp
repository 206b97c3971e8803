/*
 * Shows errors in a modal box and sets up the application object. A caught exception is rethrown
 * to read its message, which goes through ShownMessage and is displayed as plain text.
 * TApplication sets the program's name, style and font once, and its notify override catches
 * whatever leaves event dispatch, so the event loop keeps running.
 */
#include "ui/application.h"

#include <QMessageBox>
#include <QStyle>

#include "text/display_text.h"
#include "ui/window_font.h"

namespace vestrak::ui {

QString ErrorBoxText(const QString& message) {
  return QString::fromStdString(ShownMessage(message.toStdString()));
}

QString ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void ShowErrorBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                  ErrorBoxText(message), QMessageBox::Ok, QApplication::activeWindow());
  // Plain text, so a "<" or "&" in a file name or message shows as typed instead of being read as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void HandleException() {
  ShowErrorBox(ExceptionMessage(std::current_exception()));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationTitle));
  setStyle(new TWindowStyle(style()->name()));
  setFont(WindowFont());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
    // True marks the event as handled, so Qt does not pass it on to another receiver.
    return true;
  }
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents();
}

}  // namespace vestrak::ui
