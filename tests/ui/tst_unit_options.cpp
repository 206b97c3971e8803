// The options dialog: its pages, OK/Cancel, showing again, and the one
// stored setting in a temporary configuration folder.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "error_box_watcher.h"
#include "ui/application.h"
#include "ui/settings.h"
#include "ui/spin_edit.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;

namespace {

// Points at the QTemporaryDir that lives in main for the whole run; ConfigFolder dereferences it
// unchecked, so no test may run before main sets it.
QTemporaryDir* config_home = nullptr;

// The folder that SettingsFilePath is expected to point into;
// firstStartUsesDefaultsAndWritesNothing checks both the prefix and the file name.
QString ConfigFolder() {
  return config_home->filePath(QStringLiteral("Vestrak"));
}

// Writes the settings file by hand, as another program or an older version
// might have left it.
void WriteSettingsFile(const QByteArray& contents) {
  // A failing QVERIFY here returns only from this helper; the test is already marked failed, but
  // the caller runs on.
  QVERIFY(QDir().mkpath(ConfigFolder()));
  QFile file(SettingsFilePath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(contents);
  // A distinct time stamp for every write, so that no cached copy of an
  // earlier file of the same size is taken for this one.
  static int writes = 0;
  // A fixed base plus a counter that is static across all rows of the run, so any two writes get
  // modification times at least a second apart.
  file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000LL + ++writes),
                   QFileDevice::FileModificationTime);
}

// Gives an empty array when the file is missing or cannot be opened.
QByteArray ReadSettingsFile() {
  QFile file(SettingsFilePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Five Options members copied as ints in a fixed order, so that QCOMPARE can compare them all at
// once through the defaulted operator==.
struct Flags {
  int auto_mode, fix_missing_crc, keep_id3_tag, ask_before_overwriting, preserve_dates;
  bool operator==(const Flags&) const = default;
};

Flags FlagsOf(const Options& o) {
  return {o.AutoMode, o.FixMissingCrc, o.KeepId3Tag, o.AskBeforeOverwriting, o.PreserveDates};
}

// Found by QCOMPARE through argument-dependent lookup to print both sides on a mismatch; the
// buffer QTest::toString returns is freed by QTest.
char* toString(const Flags& f) {
  return QTest::toString(QString::asprintf("auto %d, crc %d, id3 %d, ask %d, dates %d", f.auto_mode,
                                           f.fix_missing_crc, f.keep_id3_tag,
                                           f.ask_before_overwriting, f.preserve_dates));
}

// AutoMode off, the other four on, in the order of Flags.
constexpr Flags kDefaults{0, 1, 1, 1, 1};

}  // namespace

// Needed for QTest::addColumn<Flags> and QFETCH in readingTheStoredValue.
Q_DECLARE_METATYPE(Flags)

class TestOptions : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void firstStartUsesDefaultsAndWritesNothing();
  void pagesAndControlsAsDrawn();
  void showTicksTheSettings();
  void okStoresTheSettingAndARestartReadsItBack();
  void batchPagesAreStoredAndReadBack();
  void readingStoredNumbers_data();
  void readingStoredNumbers();
  void cancelChangesNothing_data();
  void cancelChangesNothing();
  void readingTheStoredValue_data();
  void readingTheStoredValue();
  void unwritableSettingsShowTheErrorAndKeepTheDialogOpen();
};

// Runs before every test function; removeRecursively clears a real folder, and QFile::remove
// clears the plain file that unwritableSettingsShowTheErrorAndKeepTheDialogOpen puts in its place.
void TestOptions::init() {
  QDir(ConfigFolder()).removeRecursively();
  QFile::remove(ConfigFolder());
}

void TestOptions::firstStartUsesDefaultsAndWritesNothing() {
  QVERIFY(SettingsFilePath().startsWith(config_home->path()));
  QCOMPARE(QFileInfo(SettingsFilePath()).fileName(), QStringLiteral("Vestrak.conf"));
  TFormOptions form;
  QCOMPARE(FlagsOf(form.Options), kDefaults);
  // Constructing the form only reads the settings; nothing is written until OK.
  QVERIFY(!QFile::exists(SettingsFilePath()));
}

void TestOptions::pagesAndControlsAsDrawn() {
  TFormOptions form;
  QCOMPARE(form.windowTitle(), QStringLiteral("Options"));
  QCOMPARE(form.size(), QSize(297, 168));
  QCOMPARE(form.ButtonOK->text(), QStringLiteral("&Ok"));
  QCOMPARE(form.ButtonOK->geometry(), QRect(224, 136, 65, 25));
  QVERIFY(form.ButtonOK->isDefault());
  QCOMPARE(form.ButtonCancel->text(), QStringLiteral("&Cancel"));
  QCOMPARE(form.ButtonCancel->geometry(), QRect(144, 136, 67, 25));
  QCOMPARE(form.PageControlOptions->geometry(), QRect(8, 8, 281, 121));

  QStringList tabs;
  for (int i = 0; i < form.PageControlOptions->count(); ++i)
    tabs << form.PageControlOptions->tabText(i);
  QCOMPARE(tabs, (QStringList{"Misc", "ID3", "Batch", "Smart", "VBR", "Thumbnail"}));
  // The Misc page comes up first on a new form.
  QCOMPARE(form.PageControlOptions->currentWidget(), form.TabSheetMisc);
  // Every tab is readable in full.
  const QTabBar* bar = form.PageControlOptions->tabBar();
  // The last tab ending inside the widget means every tab fits without the bar scrolling.
  QVERIFY(bar->tabRect(bar->count() - 1).right() < form.PageControlOptions->width());

  QCOMPARE(form.CheckBoxAutoMode->text(),
           QStringLiteral("&Auto-detect the silence when opening a file"));
  QCOMPARE(form.CheckBoxOverwriteAsk->text(), QStringLiteral("Ask before &overwriting a file"));
  QCOMPARE(form.CheckBoxPreserveDate->text(), QStringLiteral("&Preserve the original file dates"));
  QCOMPARE(form.CheckBoxFixMissingCRC->text(), QStringLiteral("&Fix missing CRCs"));
  QCOMPARE(form.CheckBoxID3->text(), QStringLiteral("&Keep the ID3 tag if present"));
  for (QCheckBox* box : {form.CheckBoxAutoMode, form.CheckBoxOverwriteAsk,
                         form.CheckBoxPreserveDate, form.CheckBoxFixMissingCRC, form.CheckBoxID3}) {
    QVERIFY(box->isEnabled());
    // A size hint wider than the box would clip its text; the failure message names the box.
    QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
  }

  // Every control of every page works.
  for (QWidget* page : {form.TabSheetBatch, form.TabSheetSilenceScan, form.TabSheetVBR,
                        form.TabSheetThumbnail}) {
    // Only direct children of each page are checked, and each page must have at least one.
    const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QVERIFY(!controls.isEmpty());
    for (const QWidget* control : controls)
      QVERIFY2(control->isEnabled(), control->metaObject()->className());
  }
  QCOMPARE(form.CheckBoxSmartSilenceDetection->text(),
           QStringLiteral("&Detect the digital silence using the smart algorithm"));
  QCOMPARE(form.CheckBoxSmartSilenceRecursion->text(),
           QStringLiteral("Look for silence recursively"));
  QCOMPARE(form.SpinEditScanWindowLength->MinValue(), 1);
  QCOMPARE(form.SpinEditScanWindowLength->MaxValue(), 99);
  QCOMPARE(form.SpinEditStartThumbnail->text(), QStringLiteral("0"));
  QCOMPARE(form.SpinEditStartThumbnail->maxLength(), 3);
  QCOMPARE(form.ComboBoxLengthThumbnail->count(), 6);
  QCOMPARE(form.LabelThumbnailTitle2->text(),
           QStringLiteral("Caution: make a backup of your MP3s before using this!"));
  QCOMPARE(form.CheckBoxBatchRemoveSilence->text(), QStringLiteral("&Remove the digital silence"));
  QCOMPARE(form.CheckBoxBatchCreateLOG->text(), QStringLiteral("&Create a LOG file"));
  QCOMPARE(form.CheckBoxBatchCreateThumbnail->text(), QStringLiteral("&Make thumbnails"));
  // Shown, the settings start at their defaults: no smart detection, a
  // window of 1 s with recursion; previews of 30 s from 0 s on.
  form.show();
  QVERIFY(!form.CheckBoxSmartSilenceDetection->isChecked());
  QCOMPARE(form.SpinEditScanWindowLength->text(), QStringLiteral("1"));
  QVERIFY(form.CheckBoxSmartSilenceRecursion->isChecked());
  QVERIFY(!form.CheckBoxBatchRemoveSilence->isChecked());
  QVERIFY(!form.CheckBoxBatchCreateLOG->isChecked());
  QVERIFY(!form.CheckBoxBatchCreateThumbnail->isChecked());
  QCOMPARE(form.ComboBoxLengthThumbnail->currentText(), QStringLiteral("30"));
  QCOMPARE(form.SpinEditStartThumbnail->text(), QStringLiteral("0"));
}

void TestOptions::batchPagesAreStoredAndReadBack() {
  {
    TFormOptions form;
    form.show();
    form.PageControlOptions->setCurrentWidget(form.TabSheetBatch);
    QTest::mouseClick(form.CheckBoxBatchRemoveSilence, Qt::LeftButton);
    QTest::mouseClick(form.CheckBoxBatchCreateLOG, Qt::LeftButton);
    form.PageControlOptions->setCurrentWidget(form.TabSheetVBR);
    // Seek info is on by default, so this click turns it off and the file must hold 0.
    QVERIFY(form.CheckBoxCreateVBRseekInfo->isChecked());  // ticked by default
    QTest::mouseClick(form.CheckBoxCreateVBRseekInfo, Qt::LeftButton);
    form.PageControlOptions->setCurrentWidget(form.TabSheetSilenceScan);
    QTest::mouseClick(form.CheckBoxSmartSilenceDetection, Qt::LeftButton);
    QTest::mouseClick(form.CheckBoxSmartSilenceRecursion, Qt::LeftButton);
    QTest::mouseClick(form.SpinEditScanWindowLength, Qt::LeftButton);
    // Ctrl+A selects the current "1" so the typed 7 replaces it instead of appending to it.
    QTest::keyClick(form.SpinEditScanWindowLength, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.SpinEditScanWindowLength, QStringLiteral("7"));
    form.PageControlOptions->setCurrentWidget(form.TabSheetThumbnail);
    QTest::mouseClick(form.CheckBoxBatchCreateThumbnail, Qt::LeftButton);
    // 30 -> 45 -> 60 with the arrow key.
    form.ComboBoxLengthThumbnail->setFocus();
    // Two Down presses on the focused combo move 30 to 45, then 60.
    QTest::keyClick(form.ComboBoxLengthThumbnail, Qt::Key_Down);
    QTest::keyClick(form.ComboBoxLengthThumbnail, Qt::Key_Down);
    QTest::mouseClick(form.SpinEditStartThumbnail, Qt::LeftButton);
    QTest::keyClick(form.SpinEditStartThumbnail, Qt::Key_A, Qt::ControlModifier);
    // 999 uses all three characters that maxLength allows.
    QTest::keyClicks(form.SpinEditStartThumbnail, QStringLiteral("999"));
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Each expected key=value line is searched for as a substring of the raw file.
    const QByteArray file = ReadSettingsFile();
    for (const char* line : {"BatchRemoveSilence=1", "BatchCreateLog=1", "BatchCreateThumbnail=1",
                             "ThumbnailLength=60", "ThumbnailStart=999", "CreateVbrSeekInfo=0",
                             "SmartSilenceDetection=1", "ScanWindowLength=7",
                             "SmartSilenceRecursion=0"})
      QVERIFY2(file.contains(line), line);
  }
  // A fresh form, built after the first is destroyed, reads everything back from the file alone.
  TFormOptions restarted;
  QCOMPARE(restarted.Options.BatchRemoveSilence, 1);
  QCOMPARE(restarted.Options.BatchCreateLog, 1);
  QCOMPARE(restarted.Options.BatchCreateThumbnail, 1);
  QCOMPARE(restarted.Options.ThumbnailLength, 60);
  QCOMPARE(restarted.Options.ThumbnailStart, 999);
  QCOMPARE(restarted.Options.CreateVbrSeekInfo, 0);
  QCOMPARE(restarted.Options.SmartSilenceDetection, 1);
  QCOMPARE(restarted.Options.ScanWindowLength, 7);
  QCOMPARE(restarted.Options.SmartSilenceRecursion, 0);
  restarted.show();
  QVERIFY(restarted.CheckBoxSmartSilenceDetection->isChecked());
  QCOMPARE(restarted.SpinEditScanWindowLength->text(), QStringLiteral("7"));
  QVERIFY(!restarted.CheckBoxSmartSilenceRecursion->isChecked());
  QVERIFY(!restarted.CheckBoxCreateVBRseekInfo->isChecked());
  QVERIFY(restarted.CheckBoxBatchRemoveSilence->isChecked());
  QVERIFY(restarted.CheckBoxBatchCreateLOG->isChecked());
  QVERIFY(restarted.CheckBoxBatchCreateThumbnail->isChecked());
  QCOMPARE(restarted.ComboBoxLengthThumbnail->currentText(), QStringLiteral("60"));
  QCOMPARE(restarted.SpinEditStartThumbnail->text(), QStringLiteral("999"));
}

void TestOptions::readingStoredNumbers_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("window");
  // Columns: file contents, then the thumbnail length, thumbnail start and scan window expected;
  // the accepted ranges are 15 to 120, 0 to 999 and 1 to 99, and anything outside or unreadable
  // falls back to 30, 0 and 1.
  QTest::newRow("nothing stored") << QByteArray("[Vestrak]\n") << 30 << 0 << 1;
  QTest::newRow("in range")
      << QByteArray("[Vestrak]\nThumbnailLength=120\nThumbnailStart=999\nScanWindowLength=99\n")
      << 120 << 999 << 99;
  QTest::newRow("lowest")
      << QByteArray("[Vestrak]\nThumbnailLength=15\nThumbnailStart=0\nScanWindowLength=1\n")
      << 15 << 0 << 1;
  QTest::newRow("below the range gives the default")
      << QByteArray("[Vestrak]\nThumbnailLength=14\nThumbnailStart=-1\nScanWindowLength=0\n")
      << 30 << 0 << 1;
  QTest::newRow("above the range gives the default")
      << QByteArray("[Vestrak]\nThumbnailLength=121\nThumbnailStart=1000\nScanWindowLength=100\n")
      << 30 << 0 << 1;
  // 300 stays 300; unlike AskBeforeOverwriting, these numbers are not cut to their low 8 bits.
  QTest::newRow("not kept to 8 bits")
      << QByteArray("[Vestrak]\nThumbnailStart=300\n") << 30 << 300 << 1;
  QTest::newRow("no number gives the default")
      << QByteArray("[Vestrak]\nThumbnailLength=long\nThumbnailStart=x\nScanWindowLength=y\n")
      << 30 << 0 << 1;
}

void TestOptions::readingStoredNumbers() {
  QFETCH(QByteArray, file);
  QFETCH(int, length);
  QFETCH(int, start);
  QFETCH(int, window);
  WriteSettingsFile(file);
  TFormOptions form;
  QCOMPARE(form.Options.ThumbnailLength, length);
  QCOMPARE(form.Options.ThumbnailStart, start);
  QCOMPARE(form.Options.ScanWindowLength, window);
}

void TestOptions::showTicksTheSettings() {
  TFormOptions form;
  form.Options.AutoMode = 1;
  form.Options.FixMissingCrc = 0;
  form.Options.KeepId3Tag = 0;
  // Show ticks a box for any non-zero value; 255 must give a tick just as 1 does.
  form.Options.AskBeforeOverwriting = 255;  // any value but 0 is on
  form.Options.PreserveDates = 0;
  form.show();
  QVERIFY(form.CheckBoxAutoMode->isChecked());
  QVERIFY(!form.CheckBoxFixMissingCRC->isChecked());
  QVERIFY(!form.CheckBoxID3->isChecked());
  QVERIFY(form.CheckBoxOverwriteAsk->isChecked());
  QVERIFY(!form.CheckBoxPreserveDate->isChecked());
}

void TestOptions::okStoresTheSettingAndARestartReadsItBack() {
  {
    TFormOptions form;
    form.show();
    QTest::mouseClick(form.CheckBoxOverwriteAsk, Qt::LeftButton);
    QTest::mouseClick(form.CheckBoxAutoMode, Qt::LeftButton);
    form.PageControlOptions->setCurrentWidget(form.TabSheetID3);
    QTest::mouseClick(form.CheckBoxID3, Qt::LeftButton);
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The three clicks flip AskBeforeOverwriting from on to off, AutoMode from off to on and
    // KeepId3Tag from on to off.
    QCOMPARE(FlagsOf(form.Options), (Flags{1, 1, 0, 0, 1}));
    QVERIFY(ReadSettingsFile().contains("AskBeforeOverwriting=0"));

    // Showing again starts from the settings, on the page left last.
    form.show();
    QCOMPARE(form.PageControlOptions->currentWidget(), form.TabSheetID3);
    QVERIFY(!form.CheckBoxID3->isChecked());
    QVERIFY(!form.CheckBoxOverwriteAsk->isChecked());
    form.CheckBoxOverwriteAsk->setChecked(true);
    // Return triggers OK because OK is the default button.
    QTest::keyClick(&form, Qt::Key_Return);  // OK is the default button
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Options.AskBeforeOverwriting, 1);
    QVERIFY(ReadSettingsFile().contains("AskBeforeOverwriting=1"));
    form.show();
    form.CheckBoxOverwriteAsk->setChecked(false);
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
  }
  TFormOptions restarted;
  // After a restart only AskBeforeOverwriting keeps its stored 0; AutoMode and KeepId3Tag come
  // back at their defaults, since of these five the file holds only that one.
  QCOMPARE(FlagsOf(restarted.Options), (Flags{0, 1, 1, 0, 1}));
}

void TestOptions::cancelChangesNothing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel button") << "button";
  QTest::newRow("Esc key") << "escape";
  QTest::newRow("close box") << "close";
}

void TestOptions::cancelChangesNothing() {
  QFETCH(QString, how);
  TFormOptions form;
  form.show();
  form.CheckBoxOverwriteAsk->setChecked(false);
  form.CheckBoxAutoMode->setChecked(true);
  form.CheckBoxFixMissingCRC->setChecked(false);
  form.PageControlOptions->setCurrentWidget(form.TabSheetSilenceScan);
  if (how == QLatin1String("button")) {
    QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
  } else if (how == QLatin1String("escape")) {
    QTest::keyClick(&form, Qt::Key_Escape);
  } else {
    form.close();
  }
  // All three ways reject the dialog, leave Options at the defaults and write no file.
  QVERIFY(!form.isVisible());
  QCOMPARE(form.result(), int(QDialog::Rejected));
  QCOMPARE(FlagsOf(form.Options), kDefaults);
  QVERIFY(!QFile::exists(SettingsFilePath()));

  // The changed boxes are reset from Options on the next show, while the last page stays current.
  form.show();
  QVERIFY(form.CheckBoxOverwriteAsk->isChecked());
  QVERIFY(!form.CheckBoxAutoMode->isChecked());
  QVERIFY(form.CheckBoxFixMissingCRC->isChecked());
  QCOMPARE(form.PageControlOptions->currentWidget(), form.TabSheetSilenceScan);
}

void TestOptions::readingTheStoredValue_data() {
  QTest::addColumn<QByteArray>("file");
  // Columns: file contents, the five flags expected and whether one error box is expected.
  QTest::addColumn<Flags>("flags");
  QTest::addColumn<bool>("error");
  const Flags off{0, 0, 0, 0, 0};
  // Defaults except for AskBeforeOverwriting.
  const auto with_ask = [](int ask) { return Flags{0, 1, 1, ask, 1}; };
  QTest::newRow("no value in the group")
      << QByteArray("[Vestrak]\nOther=0\n") << with_ask(1) << false;
  QTest::newRow("value in another group")
      << QByteArray("[General]\nAskBeforeOverwriting=0\n") << with_ask(1) << false;
  QTest::newRow("0") << QByteArray("[Vestrak]\nAskBeforeOverwriting=0\n") << with_ask(0) << false;
  QTest::newRow("1") << QByteArray("[Vestrak]\nAskBeforeOverwriting=1\n") << with_ask(1) << false;
  QTest::newRow("text that is no number")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=yes\n") << with_ask(1) << false;
  QTest::newRow("empty text") << QByteArray("[Vestrak]\nAskBeforeOverwriting=\n") << with_ask(1)
                              << false;
  QTest::newRow("quoted number") << QByteArray("[Vestrak]\nAskBeforeOverwriting=\"0\"\n")
                                 << with_ask(0) << false;
  QTest::newRow("number with a sign")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=+0\n") << with_ask(0) << false;
  // The value keeps its low 8 bits: 256 becomes 0, 257 becomes 1 and -1 becomes 255.
  QTest::newRow("256 keeps its low 8 bits: off")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=256\n") << with_ask(0) << false;
  QTest::newRow("257 keeps its low 8 bits: on")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=257\n") << with_ask(1) << false;
  QTest::newRow("-1 keeps its low 8 bits")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=-1\n") << with_ask(255) << false;
  // 4294967296 is 2^32, which does not fit 32 bits, so it counts as no number and the default 1
  // stays.
  QTest::newRow("beyond 32 bits is no number")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=4294967296\n") << with_ask(1) << false;
  QTest::newRow("hexadecimal is no decimal number")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=0x0\n") << with_ask(1) << false;
  // QSettings' ini format reads "0, 1" as a string list and @ByteArray(...) as a byte array;
  // either one zeroes all five flags and shows one error box.
  QTest::newRow("a list is another type")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=0, 1\n") << off << true;
  QTest::newRow("a byte array is another type")
      << QByteArray("[Vestrak]\nAskBeforeOverwriting=@ByteArray(0)\n") << off << true;
}

void TestOptions::readingTheStoredValue() {
  QFETCH(QByteArray, file);
  QFETCH(Flags, flags);
  QFETCH(bool, error);
  WriteSettingsFile(file);
  // The watcher must exist before the form, because the box appears during construction.
  ErrorBoxWatcher watcher;
  TFormOptions form;
  QCOMPARE(FlagsOf(form.Options), flags);
  QCOMPARE(watcher.boxes().size(), error ? 1 : 0);
  if (error) {
    QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Vestrak"));
    QVERIFY(watcher.boxes().front().text.contains(QStringLiteral("AskBeforeOverwriting")));
  }
  // Comparing the raw bytes shows the file is left exactly as written.
  QCOMPARE(ReadSettingsFile(), file);  // reading writes nothing
}

void TestOptions::unwritableSettingsShowTheErrorAndKeepTheDialogOpen() {
  // A plain file where the settings folder belongs: nobody can write there,
  // not even root.
  QFile blocker(ConfigFolder());
  // A plain file at the folder's path keeps the settings folder from being created.
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  TFormOptions form;
  form.show();
  form.CheckBoxOverwriteAsk->setChecked(false);
  form.CheckBoxPreserveDate->setChecked(false);
  // Created after the boxes are unticked, so it counts only what the OK click shows.
  ErrorBoxWatcher watcher;
  QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
  QCOMPARE(watcher.boxes().size(), 1);
  QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Vestrak"));
  QCOMPARE(watcher.boxes().front().icon, QMessageBox::Critical);
  QVERIFY(form.isVisible());
  // The settings in memory were taken before the write failed.
  QCOMPARE(FlagsOf(form.Options), (Flags{0, 1, 1, 0, 0}));

  // With the blocker gone, the second OK writes, closes the dialog and adds no further box.
  QFile::remove(ConfigFolder());
  QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
  QVERIFY(!form.isVisible());
  QCOMPARE(watcher.boxes().size(), 1);
}

// A custom main instead of QTEST_MAIN, because the environment must be set before the application
// object and QSettings exist.
int main(int argc, char** argv) {
  // Settings go to a folder of this run, never the user's own; QSettings
  // takes its location from the environment once, at its first use.
  QTemporaryDir home;
  // Without a temporary folder the run stops at once instead of touching the user's own settings.
  if (!home.isValid()) return 1;
  config_home = &home;
  // Set before TApplication is constructed, so every settings path in the run resolves under the
  // temporary folder.
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  TApplication app(argc, argv);
  TestOptions test;
  // qExec calls init before each test function, so each one starts without a settings folder.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_unit_options.moc"
