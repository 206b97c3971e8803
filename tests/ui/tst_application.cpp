// The application object, the error box, the wait cursor and the font.
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <stdexcept>

#include "error_box_watcher.h"
#include "ui/application.h"
#include "ui/wait_cursor.h"
#include "ui/window_font.h"

using namespace vestrak::ui;

namespace {

// An object whose handler of a custom event fails; it also counts the
// events it got, to show that delivery goes on afterwards.
class Failing : public QObject {
 public:
  // Three distinct custom event types that Qt delivers to event() without handling them itself.
  static inline const QEvent::Type kThrowStd = QEvent::Type(QEvent::User + 1);
  static inline const QEvent::Type kThrowOther = QEvent::Type(QEvent::User + 2);
  static inline const QEvent::Type kCount = QEvent::Type(QEvent::User + 3);
  int counted = 0;

  bool event(QEvent* e) override {
    // The throw leaves event() and passes out through Qt's event delivery, where the application
    // object must catch it.
    if (e->type() == kThrowStd) throw std::runtime_error("Error writing file!");
    if (e->type() == kThrowOther) throw 42;
    if (e->type() == kCount) {
      ++counted;
      // Returning true marks the event as handled.
      return true;
    }
    return QObject::event(e);
  }
};

}  // namespace

class TestApplication : public QObject {
  Q_OBJECT

 private slots:
  void errorBoxText_data();
  void errorBoxText();
  void errorBoxShowsStopIconOkAndTitle();
  void exceptionLeavingAnEventHandlerIsShownAndLoopGoesOn();
  void exceptionOfAnyTypeIsShown();
  void runHandlerShowsErrorAndButtonRecovers();
  void waitCursorRestoredOnEveryPath();
  void processMessagesDispatchesPendingEvents();
  void windowFontIsElevenPixelSansSerif();
  void styleKeepsTabsCompact();
};

// The rows bracket the full stop's character code. A text ending in '/', just above it, gets a
// full stop; one ending in ',', just below it, does not. Letters, including non-ASCII ones, and
// digits also get one. Punctuation, a line break, a full stop already there or an empty text get
// none.
void TestApplication::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ends in a letter") << "Can't save to source file"
                                    << "Can't save to source file.";
  QTest::newRow("ends in a digit") << "Frame 12"
                                   << "Frame 12.";
  QTest::newRow("ends in a slash, just above the full stop") << "a/b/"
                                                             << "a/b/.";
  QTest::newRow("ends in a non-ASCII letter")
      << QString::fromUtf8("Fehler beim Schließen") << QString::fromUtf8("Fehler beim Schließen.");
  QTest::newRow("ends in an exclamation mark") << "Error writing file!"
                                               << "Error writing file!";
  QTest::newRow("ends in a parenthesis") << "denied (write protected?)"
                                         << "denied (write protected?)";
  QTest::newRow("ends in a line break") << "Failed to open the file\nNo such file\r\n"
                                        << "Failed to open the file\nNo such file\r\n";
  QTest::newRow("ends in a full stop") << "Done."
                                       << "Done.";
  QTest::newRow("ends in a comma, just below the full stop") << "a,"
                                                             << "a,";
  QTest::newRow("empty") << ""
                         << "";
}

void TestApplication::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorBoxText(message), shown);
}

// The watcher lists the boxes shown while it lives. Exactly one is expected: only the final line
// gets a full stop, with a stop icon and only OK.
void TestApplication::errorBoxShowsStopIconOkAndTitle() {
  ErrorBoxWatcher watcher;
  ShowErrorBox(QStringLiteral("Failed to map view of file\nCannot allocate memory"));
  QCOMPARE(watcher.boxes().size(), 1);
  const auto& box = watcher.boxes().front();
  QCOMPARE(box.caption, QStringLiteral("Vestrak"));
  QCOMPARE(box.text, QStringLiteral("Failed to map view of file\nCannot allocate memory."));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Three events are posted and delivered in one sendPostedEvents call. The first throws, yet both
// count events that follow it still arrive.
void TestApplication::exceptionLeavingAnEventHandlerIsShownAndLoopGoesOn() {
  Failing target;
  ErrorBoxWatcher watcher;
  QCoreApplication::postEvent(&target, new QEvent(Failing::kThrowStd));
  QCoreApplication::postEvent(&target, new QEvent(Failing::kCount));
  QCoreApplication::postEvent(&target, new QEvent(Failing::kCount));
  QCoreApplication::sendPostedEvents(&target);
  QCOMPARE(watcher.boxes().size(), 1);
  QCOMPARE(watcher.boxes().front().text, QStringLiteral("Error writing file!"));
  QCOMPARE(target.counted, 2);

  // So does a handler of a widget. (A custom event: Qt's key and mouse
  // dispatch keeps guards in frames that an exception does not unwind
  // cleanly, which is why our handlers catch at their own edge with
  // RunHandler and this is the last resort.)
  class FailingWidget : public QWidget {
   protected:
    bool event(QEvent* e) override {
      if (e->type() == Failing::kThrowStd) throw std::runtime_error("Can't save to source file");
      return QWidget::event(e);
    }
  } widget;
  // Sent on the stack with sendEvent, which does not take ownership, unlike postEvent with the
  // heap events above.
  QEvent event(Failing::kThrowStd);
  QCoreApplication::sendEvent(&widget, &event);
  QCOMPARE(watcher.boxes().size(), 2);
  QCOMPARE(watcher.boxes().back().text, QStringLiteral("Can't save to source file."));
}

// An exception that is not a std::exception has no message, so the box shows "Unknown error.".
void TestApplication::exceptionOfAnyTypeIsShown() {
  Failing target;
  ErrorBoxWatcher watcher;
  QEvent event(Failing::kThrowOther);
  QCoreApplication::sendEvent(&target, &event);
  QCOMPARE(watcher.boxes().size(), 1);
  QCOMPARE(watcher.boxes().front().text, QStringLiteral("Unknown error."));
}

// RunHandler catches at the slot, so each of the two clicks runs the handler, shows its own box
// and leaves the button released.
void TestApplication::runHandlerShowsErrorAndButtonRecovers() {
  QPushButton button(QStringLiteral("Save"));
  int runs = 0;
  QObject::connect(&button, &QPushButton::clicked, [&runs] {
    RunHandler([&runs] {
      ++runs;
      throw std::runtime_error("Error writing file!");
    });
  });
  ErrorBoxWatcher watcher;
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  QCOMPARE(runs, 2);
  QCOMPARE(watcher.boxes().size(), 2);
  QVERIFY(!button.isDown());
}

// The guard removes its override cursor when it leaves scope, both on the normal path and when an
// exception unwinds through it.
void TestApplication::waitCursorRestoredOnEveryPath() {
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  {
    WaitCursorGuard busy;
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

  try {
    WaitCursorGuard busy;
    throw std::runtime_error("Failed to open the file");
  } catch (const std::runtime_error&) {
  }
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// ProcessMessages must deliver an event already posted before it returns.
void TestApplication::processMessagesDispatchesPendingEvents() {
  Failing target;
  QCoreApplication::postEvent(&target, new QEvent(Failing::kCount));
  TApplication::ProcessMessages();
  QCOMPARE(target.counted, 1);
}

void TestApplication::windowFontIsElevenPixelSansSerif() {
  const QFont font = WindowFont();
  QCOMPARE(QFontInfo(font).pixelSize(), 11);
  QCOMPARE(QApplication::font().pixelSize(), 11);
  // The family check needs the font installed, so without it the test is skipped after the size
  // checks.
  if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
    QSKIP("Liberation Sans is not installed (Debian package fonts-liberation2)");
  QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
  // The longest caption of the options dialog fits the width it was drawn
  // for.
  QVERIFY(QFontMetrics(font).horizontalAdvance(
              QStringLiteral("Caution: make a backup of your MP3s before using this!")) <= 265);
}

void TestApplication::styleKeepsTabsCompact() {
  // The tab bar's horizontal padding is 12 pixels.
  QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_TabBarTabHSpace), 12);
}

// Runs under TApplication so that exceptions from event handlers reach its error box.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestApplication test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
