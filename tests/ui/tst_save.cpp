// Saving from the window, end to end with real files: "Save &As" against
// what vestrak-cli writes, "&Save!" in place with its question, the in-place
// shortcut, a source that cannot be written, the refusal of the source
// itself, the proposed names, and the window state after each.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "error_box_watcher.h"
#include "core/base/error.h"
#include "support/as_ordinary_user.h"
#include "tst_main_window_support.h"
#include "ui/application.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;
using namespace main_window_test;
using vestrak::testing::TempDir;

namespace {

// Returns the modification time with its nanoseconds, so a test can tell whether a save kept the
// exact time or wrote a new one.
timespec ModifiedTime(const QString& path) {
  struct stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status.st_mtim;
}

void SetModifiedTime(const QString& path, time_t seconds, long nanoseconds) {
  // The first entry, with UTIME_OMIT, leaves the access time as it is, and only the modification
  // time is set; a failing call fails the test.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

Bytes Read(const QString& path) {
  return vestrak::testing::ReadFile(path.toStdString());
}

// The window after a finished save: the name entry reads "- done -", and of the four file commands
// only Open is still enabled, so the file is closed.
void VerifyDone(const TFormMain& form) {
  QCOMPARE(form.Controls().EditName->text(), QStringLiteral("- done -"));
  QVERIFY(form.Controls().MenuOpen->isEnabled());
  QVERIFY(!form.Controls().MenuSave->isEnabled());
  QVERIFY(!form.Controls().MenuSaveAs->isEnabled());
  QVERIFY(!form.Controls().MenuClose->isEnabled());
}

// Answers the Save question and records it.
struct Question {
  // What the last question showed; asked counts the calls, so a test can prove the question came
  // once or never.
  QString caption, text;
  int asked = 0;
};
// Replaces the window's yes/no question with a lambda that records it and gives a fixed answer.
// The shared record outlives this call because the lambda holds it. Each call installs a new hook,
// so the count starts again at zero.
std::shared_ptr<Question> AnswerQuestion(TFormMain& form, bool yes) {
  auto question = std::make_shared<Question>();
  form.SetYesNoQuestion([question, yes](const QString& caption, const QString& text) {
    ++question->asked;
    question->caption = caption;
    question->text = text;
    return yes;
  });
  return question;
}

}  // namespace

class TestSave : public QObject {
  Q_OBJECT

 private slots:
  void saveAsWritesWhatTheCommandLineWrites();
  void saveInPlaceAsksFirst();
  void saveInPlaceWithoutTheQuestion();
  void inPlaceShortcutChangesNothing();
  void entryThatHoldsNoNumberSavesNothing();
  void vbrPageDecidesTheInformationFrame();
  void readOnlySourceKeepsTheFileOpen();
  void sourceItselfIsRefused();
  void proposedNames_data();
  void proposedNames();
  void overwritePromptFollowsTheOption();
  void questionBoxIsAWarningWithYesDefault();
  void destinationThatCannotBeCreated();
  void quittingWaitsForTheSave();
  void saveCommandsAreDisabledWhileWriting();
  void changedSourceIsRefusedAndKeepsTheFileOpen();
  void aboutOpensTheAboutBox();
};

void TestSave::saveAsWritesWhatTheCommandLineWrites() {
  TempDir dir;
  const QString source = QString::fromStdString(dir.File("sample.mp3"));
  QVERIFY(QFile::copy(SampleFile(), source));
  auto form = NewWindow();
  OpenThroughMenu(*form, source);
  // Trimming silence on the sample sets both frame entries to 38, which the next two checks pin
  // down before saving.
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(form->Controls().SpinEditBeginF->text(), QStringLiteral("38"));
  QCOMPARE(form->Controls().SpinEditEndF->text(), QStringLiteral("38"));

  const QString out = QString::fromStdString(dir.File("from-window.mp3"));
  const auto shown = AnswerFileDialog(*form, out);
  ClickMenu(*form, form->Controls().MenuSaveAs);
  // The save dialog must have been shown exactly once.
  QCOMPARE(*shown, 1);
  VerifyDone(*form);
  // A finished save leaves the progress bar at its maximum.
  QCOMPARE(form->Controls().ProgressBar->value(), form->Controls().ProgressBar->maximum());

  // Runs the command-line tool on the same source, with each path in single quotes and its output
  // discarded; the window's file must match its output byte for byte and must not be empty.
  const std::string command = "'" VESTRAK_CLI_PATH "' trim --auto -o '" + dir.File("from-cli.mp3") +
                              "' '" + source.toStdString() + "' >/dev/null";
  QCOMPARE(WEXITSTATUS(std::system(command.c_str())), 0);
  const Bytes window_bytes = Read(out);
  QVERIFY(!window_bytes.empty());
  QVERIFY(window_bytes == vestrak::testing::ReadFile(dir.File("from-cli.mp3")));
}

void TestSave::saveInPlaceAsksFirst() {
  TempDir dir;
  // Begins with 300 junk bytes, then 40 frames, so an in-place save has something to drop.
  const Bytes original = vestrak::testing::Join({vestrak::testing::Junk(300), Frames(40)});
  const QString path = WriteFile(dir, "song.mp3", original);
  // A time with distinct nanoseconds lets the check below prove the time was kept exactly.
  SetModifiedTime(path, 1100000000, 987654321);
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 1;
  OpenThroughMenu(*form, path);
  // Begin at frame 5, so the save drops the first five frames as well as the junk.
  TypeFrames(*form, form->Controls().SpinEditBeginF, QStringLiteral("5"));

  // No: nothing changes, the file stays open.
  auto question = AnswerQuestion(*form, false);
  ClickMenu(*form, form->Controls().MenuSave);
  QCOMPARE(question->asked, 1);
  QCOMPARE(question->caption, QStringLiteral("Warning"));
  QCOMPARE(
      question->text,
      QStringLiteral("'song.mp3' is going to be updated.\nDo you want to continue?\n\nNote: to "
                     "disable this warning in the future, uncheck the option 'Ask before "
                     "overwriting a file'."));
  QVERIFY(Read(path) == original);
  QVERIFY(form->Controls().MenuSave->isEnabled());
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("song.mp3"));

  // Yes: compacted in place, its time kept.
  question = AnswerQuestion(*form, true);
  ClickMenu(*form, form->Controls().MenuSave);
  QCOMPARE(question->asked, 1);
  // Expected start is 300 + 5 * 417 = 2385 bytes in: the junk and the first five frames of 417
  // bytes each, leaving 35 frames.
  QVERIFY(Read(path) == Bytes(original.begin() + 300 + 5 * 417, original.end()));
  QCOMPARE(ModifiedTime(path).tv_sec, time_t{1100000000});
  QCOMPARE(ModifiedTime(path).tv_nsec, 987654321L);
  VerifyDone(*form);
}

void TestSave::saveInPlaceWithoutTheQuestion() {
  TempDir dir;
  const Bytes frames = Frames(20);
  // Frames followed by 77 junk bytes; the save should drop only the trailing junk.
  const QString path =
      WriteFile(dir, "quiet.mp3", vestrak::testing::Join({frames, vestrak::testing::Junk(77)}));
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  // With dates not preserved, the write gives the file a time later than the one set next.
  form->OptionsDialog()->Options.PreserveDates = 0;
  SetModifiedTime(path, 1100000000, 0);
  OpenThroughMenu(*form, path);
  auto question = AnswerQuestion(*form, false);
  ClickMenu(*form, form->Controls().MenuSave);
  // The hook would answer No, but with the option off it is never called, and the save goes ahead.
  QCOMPARE(question->asked, 0);
  QVERIFY(Read(path) == frames);
  QVERIFY(ModifiedTime(path).tv_sec > 1100000000);
  VerifyDone(*form);
}

void TestSave::inPlaceShortcutChangesNothing() {
  TempDir dir;
  // Frames with an ID3v1 tag and no junk, so there is nothing to remove.
  const Bytes clean = vestrak::testing::Join({Frames(30), vestrak::testing::Id3v1("Clean")});
  const QString path = WriteFile(dir, "clean.mp3", clean);
  SetModifiedTime(path, 1100000000, 5);
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  OpenThroughMenu(*form, path);
  ClickMenu(*form, form->Controls().MenuSave);
  QVERIFY(Read(path) == clean);
  // The exact nanoseconds set above must still be there.
  QCOMPARE(ModifiedTime(path).tv_nsec, 5L);
  VerifyDone(*form);
}

// A frame entry emptied by the user is no selection: "&Save!" and "Save &As"
// write nothing and the file stays open.
void TestSave::entryThatHoldsNoNumberSavesNothing() {
  TempDir dir;
  const Bytes original = vestrak::testing::Join({vestrak::testing::Junk(10), Frames(20)});
  const QString path = WriteFile(dir, "song.mp3", original);
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  OpenThroughMenu(*form, path);
  form->Controls().PageControlTrim->setCurrentIndex(1);
  form->Controls().SpinEditEndF->setFocus();
  form->Controls().SpinEditEndF->selectAll();
  // Delete on the selected text leaves the end-frame entry empty.
  QTest::keyClick(form->Controls().SpinEditEndF, Qt::Key_Delete);
  QCOMPARE(form->Controls().SpinEditEndF->text(), QString());
  // Save is clicked first, then Save As; neither may write.
  ClickMenu(*form, form->Controls().MenuSave);
  const QString out = QString::fromStdString(dir.File("out.mp3"));
  AnswerFileDialog(*form, out);
  ClickMenu(*form, form->Controls().MenuSaveAs);
  QVERIFY(Read(path) == original);
  // Save As must not even create the destination.
  QVERIFY(!QFile::exists(out));
  QVERIFY(form->Controls().MenuSave->isEnabled());
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("song.mp3"));
}

// A VBR file saved with the "VBR" page ticked starts with a rebuilt
// information frame, which the savings display counts; unticked, the frames
// come alone.
void TestSave::vbrPageDecidesTheInformationFrame() {
  TempDir dir;
  const QString source = QString::fromStdString(dir.File("vbr.mp3"));
  QVERIFY(QFile::copy(DataFile("lame-vbr.mp3"), source));
  // Both arrays are indexed by the bool: [1] holds the ticked run, [0] the unticked run.
  QString savings[2];
  qint64 sizes[2] = {0, 0};
  for (const bool ticked : {true, false}) {
    auto form = NewWindow();
    // A new window for each run, so the option is set before the file is opened.
    form->OptionsDialog()->Options.CreateVbrSeekInfo = ticked ? 1 : 0;
    OpenThroughMenu(*form, source);
    // Read before saving, so the savings shown for the two settings can be compared.
    savings[ticked] = form->Controls().LabelSpaceSaved->text();
    const QString out = QString::fromStdString(dir.File(ticked ? "with.mp3" : "without.mp3"));
    AnswerFileDialog(*form, out);
    ClickMenu(*form, form->Controls().MenuSaveAs);
    const Bytes bytes = Read(out);
    QVERIFY(bytes.size() > 200);
    // Only the first 200 bytes are searched for the "Xing" or "Info" tag that starts an
    // information frame.
    const std::string head(bytes.begin(), bytes.begin() + 200);
    const bool has_frame =
        head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos;
    QCOMPARE(has_frame, ticked);
    sizes[ticked] = static_cast<qint64>(bytes.size());
  }
  // The rebuilt information frame makes the ticked output larger.
  QVERIFY(sizes[1] > sizes[0]);
  QVERIFY(savings[0] != savings[1]);
}

void TestSave::readOnlySourceKeepsTheFileOpen() {
  TempDir dir;
  const Bytes original = vestrak::testing::Join({vestrak::testing::Junk(10), Frames(20)});
  const QString path = WriteFile(dir, "locked.mp3", original);
  // Mode 0444 makes the source read-only.
  QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
  auto form = NewWindow();
  OpenThroughMenu(*form, path);
  // Run the save as a user without root's right to write every file.
  const std::string outcome = vestrak::testing::AsOrdinaryUser(dir, [&form] {
    std::string result;
    try {
      // A failure reaches here as trimException; its message and whether Close is still enabled
      // are joined into one string to compare.
      form->Save(false);
      result = "(saved)";
    } catch (const vestrak::trimException& e) {
      result = e.what();
    }
    return result + (form->Controls().MenuClose->isEnabled() ? " | still open" : " | closed");
  });
  QCOMPARE(QString::fromStdString(outcome),
           QStringLiteral(
               "Access to file is denied (write protected?)\nPermission denied | still open"));
  // The refused save left the source unchanged.
  QVERIFY(Read(path) == original);
}

void TestSave::sourceItselfIsRefused() {
  TempDir dir;
  const QString path = WriteFile(dir, "self.mp3", Frames(20));
  // A symbolic link to the source must be refused just as the path itself is.
  std::filesystem::create_symlink(path.toStdString(), dir.File("link.mp3"));
  const Bytes original = Read(path);
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  OpenThroughMenu(*form, path);
  for (const QString& chosen : {path, QString::fromStdString(dir.File("link.mp3"))}) {
    AnswerFileDialog(*form, chosen);
    ErrorBoxWatcher watcher;
    ClickMenu(*form, form->Controls().MenuSaveAs);
    // QTRY_COMPARE runs the event loop until the error box has been seen.
    QTRY_COMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes().front().text, QStringLiteral("Can't save to source file."));
    QVERIFY(form->Controls().MenuSaveAs->isEnabled());  // still open: try another name
    QCOMPARE(form->Controls().EditName->text(), QStringLiteral("self.mp3"));
    // The refusal leaves no override cursor behind.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }
  QVERIFY(Read(path) == original);
}

// The proposed name replaces only the last extension, or adds one when there is none, always
// ending in " - trimmed.mp3".
void TestSave::proposedNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("proposal");
  QTest::newRow("mp2 extension") << "song.mp2"
                                 << "song - trimmed.mp3";
  QTest::newRow("only the last extension") << "live.set.mp3"
                                           << "live.set - trimmed.mp3";
  QTest::newRow("no extension") << "recording"
                                << "recording - trimmed.mp3";
}

void TestSave::proposedNames() {
  QFETCH(QString, name);
  QFETCH(QString, proposal);
  TempDir dir;
  const QString path = WriteFile(dir, name.toUtf8().constData(), Frames(20));
  auto form = NewWindow();
  OpenThroughMenu(*form, path);
  QString proposed, folder;
  // The runner sees the dialog as prepared, with the proposed file selected, and returning false
  // cancels it.
  form->SetFileDialogRunner([&](QFileDialog& dialog) {
    proposed = dialog.selectedFiles().value(0);
    folder = dialog.directory().absolutePath();
    return false;  // cancelled: nothing happens
  });
  ClickMenu(*form, form->Controls().MenuSaveAs);
  QCOMPARE(QFileInfo(proposed).fileName(), proposal);
  // The dialog starts in the source's folder.
  QCOMPARE(folder, QFileInfo(path).absolutePath());
  QVERIFY(form->Controls().MenuSaveAs->isEnabled());
}

void TestSave::overwritePromptFollowsTheOption() {
  TempDir dir;
  const QString path = WriteFile(dir, "a.mp3", Frames(20));
  auto form = NewWindow();
  OpenThroughMenu(*form, path);
  // The same window is used with the option on and then off; the dialog's DontConfirmOverwrite
  // option must follow each setting.
  for (int ask : {1, 0}) {
    form->OptionsDialog()->Options.AskBeforeOverwriting = static_cast<std::uint8_t>(ask);
    bool confirms = false;
    form->SetFileDialogRunner([&](QFileDialog& dialog) {
      confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
      return false;
    });
    ClickMenu(*form, form->Controls().MenuSaveAs);
    QCOMPARE(confirms, ask == 1);
  }
}

void TestSave::questionBoxIsAWarningWithYesDefault() {
  TempDir dir;
  const QString path =
      WriteFile(dir, "b.mp3", vestrak::testing::Join({vestrak::testing::Junk(5), Frames(20)}));
  const Bytes original = Read(path);
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 1;
  OpenThroughMenu(*form, path);
  bool checked = false;
  // WhileModal hands this lambda the modal dialog that the Save question opens.
  WhileModal([&checked](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Warning"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // defaultButton gives a QPushButton*, hence the cast, so it can be compared with the Yes
    // button.
    QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
    QVERIFY(box->button(QMessageBox::No));
    QTest::keyClick(box, Qt::Key_Escape);  // Esc answers No
    checked = true;
  });
  // The question box opens here; after Escape answers No, the file must be unchanged and still
  // open.
  ClickMenu(*form, form->Controls().MenuSave);
  QVERIFY(checked);
  QVERIFY(Read(path) == original);
  QVERIFY(form->Controls().MenuSave->isEnabled());
}

void TestSave::destinationThatCannotBeCreated() {
  TempDir dir;
  const QString path = WriteFile(dir, "c.mp3", Frames(20));
  const Bytes original = Read(path);
  auto form = NewWindow();
  OpenThroughMenu(*form, path);
  // The folder "gone" does not exist, so the destination cannot be created.
  AnswerFileDialog(*form, QString::fromStdString(dir.File("gone/out.mp3")));
  ErrorBoxWatcher watcher;
  ClickMenu(*form, form->Controls().MenuSaveAs);
  QTRY_COMPARE(watcher.boxes().size(), 1);
  QCOMPARE(watcher.boxes().front().text,
           QStringLiteral("Can't open destination file\nNo such file or directory."));
  // Unlike a refusal, this failure leaves the window in its finished state, with the file closed.
  VerifyDone(*form);
  QVERIFY(Read(path) == original);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestSave::quittingWaitsForTheSave() {
  TempDir dir;
  // 600 frames, so the save passes several points where it lets events through.
  const Bytes frames = Frames(600);
  const QString path =
      WriteFile(dir, "long.mp3", vestrak::testing::Join({vestrak::testing::Junk(9), frames}));
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  OpenThroughMenu(*form, path);
  // Asked for while the save lets events through (every 256 frames).
  QTimer::singleShot(0, form.get(), [&form] { QTest::keyClick(form.get(), Qt::Key_Escape); });
  ClickMenu(*form, form->Controls().MenuSave);
  // The quit request did not cut the save short: the junk is gone and all 600 frames were written.
  QVERIFY(Read(path) == frames);  // the save ran to its end
  VerifyDone(*form);
  // The window hides only once the save has finished; QTRY_VERIFY waits for it.
  QTRY_VERIFY(!form->isVisible());
}

void TestSave::saveCommandsAreDisabledWhileWriting() {
  TempDir dir;
  const QString path =
      WriteFile(dir, "busy.mp3", vestrak::testing::Join({vestrak::testing::Junk(9), Frames(600)}));
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  OpenThroughMenu(*form, path);
  QVERIFY(form->Controls().MenuSave->isEnabled());
  // Looked at while the save lets events through (every 256 frames).
  bool looked = false;
  // Runs inside the save; looked proves the checks were actually made.
  QTimer::singleShot(0, form.get(), [&form, &looked] {
    looked = true;
    QVERIFY(form->SaveRunning());
    const MainWindowControls& c = form->Controls();
    // QVERIFY2 names the action that was still enabled.
    for (const QAction* action : {c.MenuSave, c.MenuSaveAs, c.MenuClose, c.MenuOpen})
      QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
  });
  ClickMenu(*form, form->Controls().MenuSave);
  QVERIFY(looked);
  VerifyDone(*form);
}

void TestSave::changedSourceIsRefusedAndKeepsTheFileOpen() {
  TempDir dir;
  const QString path =
      WriteFile(dir, "moved.mp3", vestrak::testing::Join({vestrak::testing::Junk(50), Frames(20)}));
  auto form = NewWindow();
  form->OptionsDialog()->Options.AskBeforeOverwriting = 0;
  OpenThroughMenu(*form, path);
  // Another program touches the file after the open.
  SetModifiedTime(path, 1200000000, 0);
  const Bytes touched = Read(path);
  ErrorBoxWatcher watcher;
  ClickMenu(*form, form->Controls().MenuSave);
  QTRY_COMPARE(watcher.boxes().size(), 1);
  QCOMPARE(watcher.boxes().front().text,
           QStringLiteral(
               "The file has changed since it was opened - open it again before saving."));
  // Refused before writing: the window is as it was.
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("moved.mp3"));
  QVERIFY(form->Controls().MenuSave->isEnabled());
  QVERIFY(form->Controls().MenuClose->isEnabled());
  // The refusal wrote nothing: the file is as it was after the touch.
  QVERIFY(Read(path) == touched);
}

void TestSave::aboutOpensTheAboutBox() {
  auto form = NewWindow();
  QString caption;
  WhileModal([&caption](QWidget* dialog) {
    // The class name of the dialog identifies the about box.
    caption = dialog->metaObject()->className();
    dialog->close();
  });
  ClickMenu(*form, form->Controls().MenuAbout);
  QCOMPARE(caption, QStringLiteral("vestrak::ui::TFormAbout"));
}

int main(int argc, char** argv) {
  // RunWindowTests runs the slots of TestSave.
  return RunWindowTests<TestSave>(argc, argv);
}

#include "tst_save.moc"
