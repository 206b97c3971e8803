#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

namespace vestrak::ui {

// The caption of the error box and the program's title.
inline constexpr const char* kApplicationTitle = "Vestrak";

// The text the error box shows for a message: ShownMessage's, the form both
// front ends give their messages.
QString ErrorBoxText(const QString& message);

// The message a caught exception carries: what() of a std::exception, a
// fixed text for anything else.
QString ExceptionMessage(std::exception_ptr error);

// Shows the modal error box: stop icon, one OK button, the program's title
// as caption, the text through ErrorBoxText. Returns when the user closed it.
void ShowErrorBox(const QString& message);

// Shows the error box for the exception being handled. Call from a catch
// block only.
void HandleException();

// Runs an event handler of ours; an exception that leaves it is shown in the
// error box and goes no further, so the event loop carries on. Use it for
// handlers that signals call, so that no exception unwinds through Qt.
template <typename Handler>
void RunHandler(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    HandleException();
  }
}

// The application object. Any exception that leaves an event handler is
// caught here and shown in the error box; the event loop then goes on.
// This is the last resort: Qt's own frames between here and the handler
// are built without exception support and are not unwound cleanly (a
// failing key or mouse handler leaks a guard), so handlers of ours catch
// at their own edge with RunHandler.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Lets Qt dispatch pending events, so that a long loop keeps the window
  // alive. Commands whose controls are enabled can run inside this call.
  static void ProcessMessages();
};

}  // namespace vestrak::ui
