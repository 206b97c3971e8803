// The main window as a user meets it: start-up, opening real files, a failing
// open, closing with Esc, the options and advanced information commands,
// and the ways a file arrives besides the menu (command line, drop), with
// commands kept out while an open runs.
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "error_box_watcher.h"
#include "tst_main_window_support.h"
#include "ui/application.h"
#include "ui/unit_advanced_info.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;
using namespace main_window_test;
using vestrak::testing::TempDir;

namespace {

// The captions of the menu bar's top-level actions in order, & markers included.
QStringList MenuCaptions(const TFormMain& form) {
  QStringList captions;
  for (const QAction* action : form.menuBar()->actions()) captions << action->text();
  return captions;
}

// The file commands and the information, as the two states set them.
void VerifyNoFileState(const TFormMain& form) {
  // The no-file state: Open is enabled; Save, Save As and Close are disabled; Options, About and
  // Exit are enabled; every information and trim control is disabled; and the fields, frame
  // entries and time labels are empty.
  QVERIFY(form.Controls().MenuOpen->isEnabled());
  for (const QAction* action :
       {form.Controls().MenuSave, form.Controls().MenuSaveAs, form.Controls().MenuClose})
    QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
  for (const QAction* action :
       {form.Controls().MenuOptions, form.Controls().MenuAbout, form.Controls().MenuExit})
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
  for (const QWidget* control : std::initializer_list<const QWidget*>{
           form.Controls().EditName, form.Controls().EditProperties, form.Controls().EditLength,
           form.Controls().EditID3, form.Controls().EditCRC, form.Controls().ButtonAdvancedInfo,
           form.Controls().LabelBegin, form.Controls().LabelEnd, form.Controls().TimeSpinBeginS,
           form.Controls().TimeSpinEndS, form.Controls().SpinEditBeginF,
           form.Controls().SpinEditEndF, form.Controls().LabelBeginTime,
           form.Controls().LabelEndTime, form.Controls().ButtonTrimSilence,
           form.Controls().LabelTimeRemain, form.Controls().LabelSpaceSaved})
    QVERIFY2(!control->isEnabled(), control->metaObject()->className());
  // These fields are emptied, not only greyed out.
  for (const QLineEdit* edit : {form.Controls().EditProperties, form.Controls().EditLength,
                                form.Controls().EditID3, form.Controls().EditCRC})
    QVERIFY(edit->text().isEmpty());
  QVERIFY(form.Controls().SpinEditBeginF->text().isEmpty());
  QVERIFY(form.Controls().SpinEditEndF->text().isEmpty());
  QVERIFY(form.Controls().LabelBeginTime->text().isEmpty());
  QVERIFY(form.Controls().LabelEndTime->text().isEmpty());
}

void VerifyFileOpenState(const TFormMain& form) {
  // With a file open, Open is disabled, so a second file can only come after Close. Every other
  // command on the bar is enabled.
  QVERIFY(!form.Controls().MenuOpen->isEnabled());
  for (const QAction* action :
       {form.Controls().MenuSave, form.Controls().MenuSaveAs, form.Controls().MenuClose,
        form.Controls().MenuOptions, form.Controls().MenuAbout, form.Controls().MenuExit})
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
  // Only the begin-side trim controls, the name, the buttons and the savings labels are checked
  // here. The end-side entries and the information fields are left out.
  for (const QWidget* control : std::initializer_list<const QWidget*>{
           form.Controls().EditName, form.Controls().ButtonAdvancedInfo,
           form.Controls().TimeSpinBeginS, form.Controls().SpinEditBeginF,
           form.Controls().ButtonTrimSilence, form.Controls().LabelTimeRemain,
           form.Controls().LabelSpaceSaved})
    QVERIFY2(control->isEnabled(), control->metaObject()->className());
}

// Same as in tst_batch.cpp: a drag enter, then a drop, with entered reporting whether the enter
// was accepted.
void SendDrop(TFormMain& form, const QList<QUrl>& urls, bool* entered = nullptr) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at = form.rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  if (entered) *entered = enter.isAccepted();
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void startUp();
  void captionsFitTheirControls();
  void openRealFile_data();
  void openRealFile();
  void id3FieldForEachKindOfTag_data();
  void id3FieldForEachKindOfTag();
  void badCrcShowsBad();
  void failingOpen_data();
  void failingOpen();
  void cancelledDialogChangesNothing();
  void autoModeProposesAfterOpen();
  void escapeClosesTheFileThenTheWindow();
  void exitAsksNothing();
  void optionsRefreshTheSaving();
  void advancedInfoAlwaysOpensOnFrames();
  void commandsWaitWhileAnOpenRuns();
  void closingDuringAnOpenWaitsForIt();
  void droppedFile();
  void commandLine_data();
  void commandLine();
  void commandLineFileThatFails();
};

// QtTest calls init before each test function. The C locale makes number texts such as "(0.99s)"
// and "0.0KB" use a dot on any machine.
void TestMainWindow::init() {
  QLocale::setDefault(QLocale::c());
}

void TestMainWindow::startUp() {
  // A plain TFormMain rather than NewWindow, to see the state the window sets up by itself.
  TFormMain form;
  // The dialogs come with the window, the options loaded.
  QVERIFY(form.AdvancedInfo());
  QVERIFY(form.OptionsDialog());
  // KeepId3Tag starts at 1; optionsRefreshTheSaving shows it going to 0 when the ID3 box is
  // cleared.
  QCOMPARE(form.OptionsDialog()->Options.KeepId3Tag, 1);
  QCOMPARE(form.windowTitle(), QStringLiteral("Vestrak"));
  QCOMPARE(QApplication::applicationName(), QStringLiteral("Vestrak"));
  QVERIFY(!form.windowIcon().isNull());

  form.show();
  // Once shown, the central area measures 321 by 241.
  QCOMPARE(form.centralWidget()->size(), QSize(321, 241));
  QCOMPARE(MenuCaptions(form),
           (QStringList{"&Open", "&Save!", "Save &As", "&Close", "O&ptions", "A&bout", "E&xit!"}));
  // Each command is a direct action on the bar; none of them opens a submenu.
  for (const QAction* action : form.menuBar()->actions()) QVERIFY(!action->menu());
  QCOMPARE(form.Controls().EditName->text(), QStringLiteral("- no file opened -"));
  VerifyNoFileState(form);
  // The savings labels keep their first texts, greyed.
  QCOMPARE(form.Controls().LabelTimeRemain->text(), QStringLiteral("00:00"));
  QCOMPARE(form.Controls().LabelSpaceSaved->text(), QStringLiteral("0.0KB"));
  // The trim pages start on the time tab.
  QCOMPARE(form.Controls().PageControlTrim->currentWidget(), form.Controls().TabSheetTime);

  QCOMPARE(form.Controls().GroupBoxInfo->title(), QStringLiteral("Information:"));
  QCOMPARE(form.Controls().GroupBoxTrim->title(), QStringLiteral("How much do you want to trim?"));
  QCOMPARE(form.Controls().ButtonAdvancedInfo->text(), QStringLiteral("Ad&vanced info..."));
  QCOMPARE(form.Controls().ButtonTrimSilence->text(), QStringLiteral("A&uto"));
  QCOMPARE(form.Controls().ButtonTrimSilence->toolTip(),
           QStringLiteral("Auto-detects the digital silence"));
  QCOMPARE(form.Controls().LabelTimeRemain->toolTip(), QStringLiteral("Duration of the track"));
  QCOMPARE(form.Controls().LabelSpaceSaved->toolTip(),
           QStringLiteral("Space that you are going to recover by saving the file"));
  QCOMPARE(form.Controls().PageControlTrim->tabText(0), QStringLiteral("time"));
  QCOMPARE(form.Controls().PageControlTrim->tabText(1), QStringLiteral("frame"));
  // The begin-frame entry takes at most six characters.
  QCOMPARE(form.Controls().SpinEditBeginF->maxLength(), 6);

  QCOMPARE(form.Controls().OpenDialog->windowTitle(), QStringLiteral("Open an MP3 file"));
  QCOMPARE(form.Controls().OpenDialog->nameFilters(),
           (QStringList{"MP3 files (*.mp3)", "MP2 files (*.mp2)", "MPEG files (*.mpg *.mpeg)",
                        "Any file (*)"}));
  // The MP3 filter is the one chosen at the start; the last filter still lets any file be picked.
  QCOMPARE(form.Controls().OpenDialog->selectedNameFilter(), QStringLiteral("MP3 files (*.mp3)"));
  // ExistingFile makes the open dialog return a single existing file.
  QCOMPARE(form.Controls().OpenDialog->fileMode(), QFileDialog::ExistingFile);
  QCOMPARE(form.Controls().SaveDialog->nameFilters(), QStringList{"MP3 files (*.mp3)"});
  QCOMPARE(form.Controls().SaveDialog->acceptMode(), QFileDialog::AcceptSave);
}

// Every caption and every value the window shows is readable in full.
void TestMainWindow::captionsFitTheirControls() {
  auto form = NewWindow();
  for (const QLabel* label : form->findChildren<QLabel*>()) {
    // Labels with no text, and labels that belong to other windows such as the dialogs, are
    // skipped.
    if (label->text().isEmpty() || label->window() != form.get()) continue;
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
             qPrintable(label->text()));
  }
  for (const QPushButton* button :
       {form->Controls().ButtonAdvancedInfo, form->Controls().ButtonTrimSilence}) {
    QString shown = button->text();
    shown.remove(QLatin1Char('&'));
    // Mnemonic ampersands are not drawn, so they are removed before measuring; 4 pixels are left
    // for the button's frame.
    QVERIFY2(button->fontMetrics().horizontalAdvance(shown) + 4 <= button->width(),
             qPrintable(shown));
  }
  // The longest texts the information fields take.
  const struct {
    // Each entry pairs a field with a text it must show in full. The properties field is tried
    // with two of its longest forms.
    QLineEdit* edit;
    const char* text;
  } fields[] = {
      {form->Controls().EditProperties, "MPEG 2.5 layer III - 160kbps 12000Hz single-channel"},
      {form->Controls().EditProperties, "MPEG 2.5 layer III - VBR+ 11025Hz dual-channel"},
      {form->Controls().EditLength, "4:08"},
      {form->Controls().EditID3, "yes"},
      {form->Controls().EditCRC, "bad"},
  };
  for (const auto& field : fields) {
    field.edit->setText(QString::fromLatin1(field.text));
    // The room is the contents rectangle minus the text margins, with 4 pixels of slack allowed in
    // the check below.
    const QRect room = field.edit->contentsRect().marginsRemoved(field.edit->textMargins());
    QVERIFY2(field.edit->fontMetrics().horizontalAdvance(field.edit->text()) <= room.width() + 4,
             field.text);
  }
  // All seven commands fit on the bar, none pushed into an overflow menu.
  QMenuBar* bar = form->menuBar();
  // actionGeometry gives each command's place on the bar; a command reaching the bar's width would
  // not be shown on it.
  for (QAction* action : bar->actions())
    QVERIFY2(bar->actionGeometry(action).right() < bar->width(), qPrintable(action->text()));
}

// Each row names a test file with the properties, length, ID3 and CRC texts the information fields
// must show after it opens.
void TestMainWindow::openRealFile_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("length");
  QTest::addColumn<QString>("id3");
  QTest::addColumn<QString>("crc");
  QTest::newRow("constant rate") << DataFile("lame-cbr128.mp3")
                                 << "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"
                                 << "0:03"
                                 << "no"
                                 << "no";
  QTest::newRow("variable rate with a Xing frame")
      << DataFile("lame-vbr.mp3") << "MPEG 1 layer III - VBR+ 44100Hz joint-stereo"
      << "0:03"
      << "no"
      << "no";
  // The protected file is the only row whose CRC field says "yes".
  QTest::newRow("protected mono") << DataFile("lame-crc.mp3")
                                  << "MPEG 1 layer III - 64kbps 48000Hz single-channel"
                                  << "0:03"
                                  << "no"
                                  << "yes";
  QTest::newRow("MPEG 2") << DataFile("lame-mpeg2.mp3")
                          << "MPEG 2 layer III - 32kbps 16000Hz joint-stereo"
                          << "0:03"
                          << "no"
                          << "no";
  QTest::newRow("MPEG 2.5") << DataFile("lame-mpeg25.mp3")
                            << "MPEG 2.5 layer III - 16kbps 8000Hz joint-stereo"
                            << "0:03"
                            << "no"
                            << "no";
  QTest::newRow("Layer II") << DataFile("twolame-l2.mp2")
                            << "MPEG 1 layer II - 128kbps 44100Hz stereo"
                            << "0:03"
                            << "no"
                            << "no";
  // The sample is longer: 353 frames of 26.122 ms come to about 9.2 s, shown as 0:09. It also
  // carries an ID3 tag.
  QTest::newRow("tagged sample") << SampleFile()
                                 << "MPEG 1 layer III - 128kbps 44100Hz joint-stereo"
                                 << "0:09"
                                 << "yes"
                                 << "no";
}

// Tags placed before or after 20 frames, each with what the ID3 field must say. An APEv2 tag on
// its own gives "no".
void TestMainWindow::id3FieldForEachKindOfTag_data() {
  QTest::addColumn<QByteArray>("front");
  QTest::addColumn<QByteArray>("end");
  QTest::addColumn<QString>("id3");
  const auto bytes = [](const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
  };
  QTest::newRow("none") << QByteArray() << QByteArray() << "no";
  QTest::newRow("ID3v2 in front only") << bytes(vestrak::testing::Id3v2(100)) << QByteArray()
                                       << "yes";
  QTest::newRow("ID3v2 at the end only")
      << QByteArray() << bytes(vestrak::testing::Id3v2(100, 4, true)) << "yes";
  QTest::newRow("ID3v1") << QByteArray() << bytes(vestrak::testing::Id3v1("Title")) << "yes";
  QTest::newRow("APEv2 only") << QByteArray()
                              << bytes(vestrak::testing::ApeTag({{"Title", "Song"}})) << "no";
}

void TestMainWindow::id3FieldForEachKindOfTag() {
  QFETCH(QByteArray, front);
  QFETCH(QByteArray, end);
  QFETCH(QString, id3);
  TempDir dir;
  // The file is the front tag, then 20 frames, then the end tag; an empty column adds nothing.
  Bytes file(front.begin(), front.end());
  vestrak::testing::Append(file, Frames(20));
  vestrak::testing::Append(file, Bytes(end.begin(), end.end()));
  auto form = NewWindow();
  OpenThroughMenu(*form, WriteFile(dir, "tagged.mp3", file));
  QCOMPARE(form->Controls().EditID3->text(), id3);
}

void TestMainWindow::openRealFile() {
  QFETCH(QString, file);
  QFETCH(QString, type);
  QFETCH(QString, length);
  QFETCH(QString, id3);
  QFETCH(QString, crc);
  auto form = NewWindow();
  // A good open leaves no error box and no busy cursor behind.
  ErrorBoxWatcher watcher;
  OpenThroughMenu(*form, file);
  QCOMPARE(watcher.boxes().size(), 0);
  QVERIFY(!QApplication::overrideCursor());

  QCOMPARE(form->Controls().EditName->text(), QFileInfo(file).fileName());
  // EditName shows only the file name, while OpenedFileName holds the absolute path.
  QCOMPARE(form->OpenedFileName(), QFileInfo(file).absoluteFilePath());
  QCOMPARE(form->Controls().EditProperties->text(), type);
  QCOMPARE(form->Controls().EditLength->text(), length);
  QCOMPARE(form->Controls().EditID3->text(), id3);
  QCOMPARE(form->Controls().EditCRC->text(), crc);
  VerifyFileOpenState(*form);

  // Every entry at zero, the remaining length that of the whole stream.
  QCOMPARE(form->Controls().SpinEditBeginF->text(), QStringLiteral("0"));
  QCOMPARE(form->Controls().SpinEditEndF->text(), QStringLiteral("0"));
  QCOMPARE(form->Controls().TimeSpinBeginS->GetSeconds(), 0);
  QCOMPARE(form->Controls().TimeSpinEndS->GetSeconds(), 0);
  QCOMPARE(form->Controls().LabelBeginTime->text(), QStringLiteral("(0.00s)"));
  QCOMPARE(form->Controls().LabelEndTime->text(), QStringLiteral("(0.00s)"));
  QCOMPARE(form->Controls().LabelTimeRemain->text(), "(" + length + ")");
  // The begin-frame entry can go up to the stream's frame count.
  QCOMPARE(form->Controls().SpinEditBeginF->MaxValue(), form->Model().Report().Frames.FrameCount);

  // The progress bar stays full after the scan.
  QCOMPARE(form->Controls().ProgressBar->value(), form->Controls().ProgressBar->maximum());
  // The advanced information was filled from the same analysis.
  QCOMPARE(form->AdvancedInfo()->LabelNumberFH->text(),
           QString::number(form->Model().Report().Frames.FrameCount));
}

// Forty frames with a correct CRC, followed by one frame with a wrong CRC, are enough to make the
// field say "bad".
void TestMainWindow::badCrcShowsBad() {
  TempDir dir;
  vestrak::testing::FrameShape frame;
  frame.crc = vestrak::testing::CrcWord::kCorrect;
  Bytes bytes = vestrak::testing::MakeFrames(frame, 40);
  frame.crc = vestrak::testing::CrcWord::kWrong;
  vestrak::testing::Append(bytes, vestrak::testing::MakeFrame(frame));
  auto form = NewWindow();
  OpenThroughMenu(*form, WriteFile(dir, "one-bad.mp3", bytes));
  QCOMPARE(form->Controls().EditCRC->text(), QStringLiteral("bad"));
}

void TestMainWindow::failingOpen_data() {
  QTest::addColumn<QByteArray>("contents");  // empty: no such file
  QTest::addColumn<QString>("message");
  QTest::newRow("text file") << QByteArray(5000, 'x')
                             << "Failed to find a valid MPEG header - this is not an MPEG file!";
  // Ten frames are valid frames yet give a different message from the text file: too few to be
  // taken as a stream.
  const Bytes ten = Frames(10);
  QTest::newRow("ten frames are no stream")
      << QByteArray(reinterpret_cast<const char*>(ten.data()), static_cast<qsizetype>(ten.size()))
      << "Error analysing this file - probably not an MPEG file.";
  // An empty content means the file is never written, so the open fails with the system's
  // no-such-file message.
  QTest::newRow("no such file") << QByteArray()
                                << "Failed to open the file\nNo such file or directory.";
}

void TestMainWindow::failingOpen() {
  QFETCH(QByteArray, contents);
  QFETCH(QString, message);
  TempDir dir;
  const QString path = QString::fromStdString(dir.File("song.mp3"));
  if (!contents.isEmpty()) WriteFile(dir, "song.mp3", Bytes(contents.begin(), contents.end()));

  auto form = NewWindow();
  ErrorBoxWatcher watcher;
  OpenThroughMenu(*form, path);
  // Exactly one critical box, captioned with the application name.
  QCOMPARE(watcher.boxes().size(), 1);
  QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Vestrak"));
  QCOMPARE(watcher.boxes().front().icon, QMessageBox::Critical);
  QCOMPARE(watcher.boxes().front().text, message);
  QVERIFY(!QApplication::overrideCursor());
  // The name of the file that failed stays; nothing else is shown.
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("song.mp3"));
  // The commands fall back to their no-file state: Open is enabled, Close and the frame entries
  // are disabled.
  QVERIFY(form->Controls().MenuOpen->isEnabled());
  QVERIFY(!form->Controls().MenuClose->isEnabled());
  QVERIFY(!form->Controls().SpinEditBeginF->isEnabled());
  QVERIFY(form->Controls().EditProperties->text().isEmpty());

  // A good file opens after it as usual.
  OpenThroughMenu(*form, SampleFile());
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("sample.mp3"));
  QVERIFY(form->Controls().MenuClose->isEnabled());
}

void TestMainWindow::cancelledDialogChangesNothing() {
  auto form = NewWindow();
  // Auto mode is on, so a cancelled dialog also shows that no automatic proposal runs without a
  // file.
  form->OptionsDialog()->Options.AutoMode = 1;
  // Answering the dialog with no file cancels it; shown counts how often the dialog appeared.
  const auto shown = AnswerFileDialog(*form, QString());
  ClickMenu(*form, form->Controls().MenuOpen);
  QCOMPARE(*shown, 1);
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("- no file opened -"));
  VerifyNoFileState(*form);
  QVERIFY(!QApplication::overrideCursor());
  // Neither an override cursor nor a changed window cursor is left behind.
  QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
}

void TestMainWindow::autoModeProposesAfterOpen() {
  auto form = NewWindow();
  form->OptionsDialog()->Options.AutoMode = 1;
  OpenThroughMenu(*form, SampleFile());
  // Auto mode proposes cutting 38 frames at each end. 38 × 1152 / 44100 ≈ 0.993 s, shown as
  // (0.99s).
  QCOMPARE(form->Controls().SpinEditBeginF->text(), QStringLiteral("38"));
  QCOMPARE(form->Controls().SpinEditEndF->text(), QStringLiteral("38"));
  QCOMPARE(form->Controls().LabelBeginTime->text(), QStringLiteral("(0.99s)"));
}

void TestMainWindow::escapeClosesTheFileThenTheWindow() {
  auto form = NewWindow();
  OpenThroughMenu(*form, SampleFile());
  QVERIFY(form->Controls().MenuClose->isEnabled());
  // Esc reaches the window whichever control has the keyboard.
  auto* field =
      form->Controls().TimeSpinBeginS->findChild<QLineEdit*>(QStringLiteral("SecondsField"));
  QTest::keyClick(field, Qt::Key_Escape);
  QVERIFY(form->isVisible());
  // After a close, the name field is empty, unlike the "- no file opened -" text shown at
  // start-up.
  QCOMPARE(form->Controls().EditName->text(), QString());
  VerifyNoFileState(*form);
  // The savings labels keep their last texts, greyed.
  QCOMPARE(form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:09)"));

  // With no file open, Esc closes the window.
  QTest::keyClick(form->centralWidget(), Qt::Key_Escape);
  QVERIFY(!form->isVisible());
}

void TestMainWindow::exitAsksNothing() {
  auto form = NewWindow();
  OpenThroughMenu(*form, SampleFile());
  ErrorBoxWatcher watcher;
  // Exit closes the window at once, even with a file open, and shows no box.
  ClickMenu(*form, form->Controls().MenuExit);
  QVERIFY(!form->isVisible());
  QCOMPARE(watcher.boxes().size(), 0);
}

void TestMainWindow::optionsRefreshTheSaving() {
  TempDir dir;
  // 417 bytes of leading junk, 1000 frames and a tag.
  const QString path =
      WriteFile(dir, "tagged.mp3",
                vestrak::testing::Join({vestrak::testing::Filled(417, 0), Frames(1000),
                                        vestrak::testing::Id3v1("Title")}));
  auto form = NewWindow();
  OpenThroughMenu(*form, path);
  // The expected output keeps the 1000 frames of 417 bytes and the 128-byte ID3v1 tag and drops
  // only the junk, so 417 bytes are saved, shown as 0.4KB.
  QCOMPARE(form->Model().ExpectedOutputSize(), 1000u * 417u + 128u);
  QCOMPARE(form->Controls().LabelSpaceSaved->text(), QStringLiteral("(0.4KB)"));

  // Dropping the tag saves its 128 bytes too, as soon as the dialog closes.
  WhileModal([](QWidget* dialog) {
    // The handler runs while the options dialog is modal: it clears the ID3 box on its page and
    // confirms with OK.
    auto* options = qobject_cast<TFormOptions*>(dialog);
    QVERIFY(options);
    options->PageControlOptions->setCurrentWidget(options->TabSheetID3);
    QTest::mouseClick(options->CheckBoxID3, Qt::LeftButton);
    QTest::mouseClick(options->ButtonOK, Qt::LeftButton);
  });
  // The options dialog opens here, runs the handler above and returns once it is closed.
  ClickMenu(*form, form->Controls().MenuOptions);
  QCOMPARE(form->OptionsDialog()->Options.KeepId3Tag, 0);
  QCOMPARE(form->Model().ExpectedOutputSize(), 1000u * 417u);
  // 417 + 128 = 545 bytes saved, shown as 0.5KB.
  QCOMPARE(form->Controls().LabelSpaceSaved->text(), QStringLiteral("(0.5KB)"));

  // Without a file the labels say there is nothing to save.
  ClickMenu(*form, form->Controls().MenuClose);
  // This time the dialog is closed without OK.
  WhileModal([](QWidget* dialog) { dialog->close(); });
  ClickMenu(*form, form->Controls().MenuOptions);
  QCOMPARE(form->Controls().LabelSpaceSaved->text(), QStringLiteral("(0KB)"));
  QCOMPARE(form->Controls().LabelTimeRemain->text(), QStringLiteral("(00:00)"));
  // The model keeps its last expected size after the close; only the labels fall back.
  QCOMPARE(form->Model().ExpectedOutputSize(), 1000u * 417u);
}

void TestMainWindow::advancedInfoAlwaysOpensOnFrames() {
  auto form = NewWindow();
  OpenThroughMenu(*form, SampleFile());
  TFormAdvancedInfo* info = form->AdvancedInfo();
  // Two showings: the second proves that leaving the first showing on the ID3 page does not carry
  // over.
  for (int showing = 0; showing < 2; ++showing) {
    bool on_frames = false;
    WhileModal([info, &on_frames](QWidget* dialog) {
      QCOMPARE(dialog, info);
      on_frames = info->PageControlInfo->currentWidget() == info->TabSheetFrames;
      // Leave it on another page; Ok closes it.
      ShowPage(info->PageControlInfo, info->TabSheetID3);
      QTest::mouseClick(info->ButtonOk, Qt::LeftButton);
    });
    // The click shows the dialog modally; the handler above runs inside it and closes it.
    QTest::mouseClick(form->Controls().ButtonAdvancedInfo, Qt::LeftButton);
    QVERIFY(on_frames);
    QVERIFY(!info->isVisible());
  }
}

// The scan lets events through every 128 frames; the sample has 353. What a
// user does at such a moment must not start a second open or touch the
// analysis.
void TestMainWindow::commandsWaitWhileAnOpenRuns() {
  auto form = NewWindow();
  // The dialog answers with the sample. The timer below fires while that open is still running, at
  // one of the moments the scan lets events through.
  const auto shown = AnswerFileDialog(*form, SampleFile());
  bool ran = false;
  QTimer::singleShot(0, form.get(), [&] {
    ran = true;
    QVERIFY(form->OpenRunning());
    QVERIFY(!form->Controls().MenuOpen->isEnabled());
    QVERIFY(!form->Controls().MenuOptions->isEnabled());
    QVERIFY(!form->Controls().MenuAbout->isEnabled());
    QVERIFY(form->Controls().MenuExit->isEnabled());
    // A click on the disabled Open, a drop, and a direct OpenFile call must each leave the running
    // open alone, and the drag enter must be refused.
    ClickMenu(*form, form->Controls().MenuOpen);
    bool entered = true;
    SendDrop(*form, {QUrl::fromLocalFile(DataFile("lame-cbr128.mp3"))}, &entered);
    QVERIFY(!entered);
    RunHandler([&] { form->OpenFile(DataFile("lame-cbr128.mp3")); });
  });
  ClickMenu(*form, form->Controls().MenuOpen);
  QVERIFY(ran);
  QCoreApplication::processEvents();
  // The dialog was shown once, and the file that opened is the sample with its 353 frames, not
  // lame-cbr128.mp3.
  QCOMPARE(*shown, 1);
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("sample.mp3"));
  QCOMPARE(form->Model().Report().Frames.FrameCount, 353);
  QVERIFY(!form->OpenRunning());
  // Once the open ends, Options and About come back, while Open stays off because a file is now
  // open.
  QVERIFY(!form->Controls().MenuOpen->isEnabled());
  QVERIFY(form->Controls().MenuOptions->isEnabled());
  QVERIFY(form->Controls().MenuAbout->isEnabled());
}

void TestMainWindow::closingDuringAnOpenWaitsForIt() {
  auto form = NewWindow();
  AnswerFileDialog(*form, SampleFile());
  bool visible_after_escape = false;
  // Esc arrives during the scan, and the window must still be up right after it.
  QTimer::singleShot(0, form.get(), [&] {
    QTest::keyClick(form->centralWidget(), Qt::Key_Escape);
    visible_after_escape = form->isVisible();
  });
  ClickMenu(*form, form->Controls().MenuOpen);
  QVERIFY(visible_after_escape);
  // The open ran to its end; the window closes right after.
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("sample.mp3"));
  QVERIFY(form->Controls().MenuClose->isEnabled());
  // The close then happens on its own, waited for with QTRY.
  QTRY_VERIFY(!form->isVisible());
}

void TestMainWindow::droppedFile() {
  auto form = NewWindow();
  bool entered = true;
  // Several files make a batch: see tst_batch.cpp.
  SendDrop(*form, {QUrl(QStringLiteral("https://example.org/song.mp3"))}, &entered);
  QVERIFY(!entered);

  // A single local file is accepted and opened in the main window, not as a batch.
  SendDrop(*form, {QUrl::fromLocalFile(SampleFile())}, &entered);
  QVERIFY(entered);
  QTRY_COMPARE(form->Controls().EditName->text(), QStringLiteral("sample.mp3"));
  QVERIFY(form->Controls().MenuClose->isEnabled());

  // With a file open, another one is turned away.
  SendDrop(*form, {QUrl::fromLocalFile(DataFile("lame-cbr128.mp3"))}, &entered);
  QVERIFY(!entered);
  // Gives a late open the chance to happen before the name is checked.
  QCoreApplication::processEvents();
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("sample.mp3"));
}

void TestMainWindow::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("opened");
  // With no arguments the line is accepted and nothing opens. "--" ends the options, so the next
  // argument is taken as a file. An option such as --verbose makes the whole line refused, and
  // nothing opens.
  QTest::newRow("none") << QStringList{} << true << "- no file opened -";
  QTest::newRow("one file") << QStringList{SampleFile()} << true << "sample.mp3";
  QTest::newRow("after --") << QStringList{"--", SampleFile()} << true << "sample.mp3";
  QTest::newRow("an option") << QStringList{"--verbose", SampleFile()} << false
                             << "- no file opened -";
}

void TestMainWindow::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(bool, accepted);
  QFETCH(QString, opened);
  auto form = std::make_unique<TFormMain>();
  QString error;
  // The line is accepted exactly when error stays empty.
  QCOMPARE(form->OpenFromArguments(arguments, error), accepted);
  QCOMPARE(error.isEmpty(), accepted);
  // The file opens once the window is up and the event loop runs.
  form->show();
  // qWait(0) runs the event loop once, which is enough for the open to happen.
  QTest::qWait(0);
  QCOMPARE(form->Controls().EditName->text(), opened);
}

void TestMainWindow::commandLineFileThatFails() {
  TempDir dir;
  const QString path = WriteFile(dir, "notes.txt", Bytes(5000, 'x'));
  auto form = std::make_unique<TFormMain>();
  QString error;
  // A file that cannot be parsed is still accepted on the command line. Its failure only shows as
  // an error box once the window runs.
  QVERIFY(form->OpenFromArguments({path}, error));
  form->show();
  ErrorBoxWatcher watcher;
  QTRY_COMPARE(watcher.boxes().size(), 1);
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("notes.txt"));
  // As with a failing open from the menu, the name stays while the window returns to its no-file
  // state.
  VerifyNoFileState(*form);
}

int main(int argc, char** argv) {
  // Runs the TestMainWindow slots through the shared window-test setup.
  return RunWindowTests<TestMainWindow>(argc, argv);
}

#include "tst_main_window.moc"
