#pragma once

// Driving the main window from tests: the menu bar by mouse, the entries by
// keyboard, files written to a temporary folder, the file dialog answered
// without showing it.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/frame_builder.h"
#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/spin_edit.h"
#include "ui/time_edit.h"
#include "ui/unit_main.h"

namespace main_window_test {

using vestrak::testing::Bytes;
using vestrak::ui::TFormMain;
using vestrak::ui::TSpinEdit;
using vestrak::ui::TTimeSpin;

inline QString DataFile(const char* name) {
  return QString::fromUtf8(VESTRAK_TEST_DATA_DIR "/") + QString::fromUtf8(name);
}

inline QString SampleFile() {
  return QString::fromUtf8(VESTRAK_TEST_DATA_DIR "/../../samples/sample.mp3");
}

// A shown main window, in its no-file state.
inline std::unique_ptr<TFormMain> NewWindow() {
  auto form = std::make_unique<TFormMain>();
  form->show();
  return form;
}

inline void ClickMenu(TFormMain& form, QAction* action) {
  QMenuBar* bar = form.menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
}

// Makes the file dialog answer `path` (or be cancelled when empty); returns
// how often it was shown.
inline std::shared_ptr<int> AnswerFileDialog(TFormMain& form, const QString& path) {
  auto shown = std::make_shared<int>(0);
  form.SetFileDialogRunner([path, shown](QFileDialog& dialog) {
    ++*shown;
    if (path.isEmpty()) return false;
    dialog.selectFile(path);
    return true;
  });
  return shown;
}

// "&Open" from the menu bar, the dialog answering `path`.
inline void OpenThroughMenu(TFormMain& form, const QString& path) {
  AnswerFileDialog(form, path);
  ClickMenu(form, form.Controls().MenuOpen);
}

inline void ShowPage(QTabWidget* pages, QWidget* page) {
  QTabBar* bar = pages->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pages->indexOf(page)).center());
}

// Replaces the text of a frame entry the way a user does: select all, type.
// An empty text erases it.
inline void TypeFrames(TFormMain& form, TSpinEdit* entry, const QString& text) {
  ShowPage(form.Controls().PageControlTrim, form.Controls().TabSheetFrame);
  QTest::mouseClick(entry, Qt::LeftButton);
  QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) {
    QTest::keyClick(entry, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(entry, text);
  }
}

// Types a number of seconds (below 60) into a time entry and confirms it
// with Enter.
inline void TypeSeconds(TFormMain& form, TTimeSpin* time, int seconds) {
  ShowPage(form.Controls().PageControlTrim, form.Controls().TabSheetTime);
  auto* field = time->findChild<QLineEdit*>(QStringLiteral("SecondsField"));
  QVERIFY(field);
  // Clicking into the field moves the focus there, as the user's click does:
  // the field left behind reports its value first.
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, QString::number(seconds));
  QTest::keyClick(field, Qt::Key_Return);
}

// Runs `inside` once the next modal dialog is up, then closes it.
inline void WhileModal(std::function<void(QWidget*)> inside) {
  QTimer::singleShot(0, [inside] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog);
    inside(dialog);
    if (dialog->isVisible()) dialog->close();
  });
}

// A file of `count` MPEG-1 Layer III frames at 128 kbit/s and 44100 Hz: 417
// bytes each, 1152 samples.
inline Bytes Frames(int count,
                    vestrak::testing::Payload payload = vestrak::testing::Payload::kNoise) {
  vestrak::testing::FrameShape frame;
  frame.payload = payload;
  return vestrak::testing::MakeFrames(frame, count);
}

inline QString WriteFile(const vestrak::testing::TempDir& dir, const char* name,
                         const Bytes& bytes) {
  const std::string path = dir.File(name);
  vestrak::testing::WriteFile(path, bytes);
  return QString::fromStdString(path);
}

// Runs the test object `Test` as a window test program does: settings in a
// folder of this run (never the user's own), the program's application
// object, and no quitting when a test's last window closes.
template <typename Test>
int RunWindowTests(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  vestrak::ui::TApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace main_window_test
