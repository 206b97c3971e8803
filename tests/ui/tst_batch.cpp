// Batch mode of the window, driven as a user drives it: files and folders
// dropped on the window or given on its command line, the one question, the
// batch window's list, "Cancel" and "Close", the log and the previews. Every
// file ends untouched or completely saved, checked byte for byte.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "error_box_watcher.h"
#include "support/independent_tools.h"
#include "tst_main_window_support.h"
#include "ui/unit_batch.h"
#include "ui/unit_options.h"

using namespace main_window_test;
using vestrak::testing::FrameShape;
using vestrak::testing::Payload;
using vestrak::testing::TempDir;
using vestrak::ui::TFormBatch;

namespace {

// 1152 samples at 44100 Hz: a frame lasts 26.122 ms; 417 bytes each.
constexpr int kFrameBytes = 417;

// A song: 3 silent frames (zeros), `audible` frames of noise, 2 silent
// frames (0xFF). With the silence removed only the noise is left.
struct Song {
  // The whole file as written to disk: the silent lead-in, the audible frames, then the silent
  // tail, so 45 frames when audible is 40.
  Bytes bytes;
  // Only the noise frames. A file saved with its silence removed must equal this byte for byte,
  // and previews are cut from it.
  Bytes audible;
};
// The seed changes only the noise frames, so songs with different seeds differ in their audible
// bytes but share the same silent frames.
Song MakeSong(int audible, std::uint32_t seed = 1) {
  FrameShape silent;
  silent.payload = Payload::kZeros;
  FrameShape sound;
  sound.seed = seed;
  Song song;
  song.audible = vestrak::testing::MakeFrames(sound, audible);
  // The lead-in is built after the audible frames but placed first: bytes starts as the three zero
  // frames, and the noise and the tail are appended to it.
  song.bytes = vestrak::testing::MakeFrames(silent, 3);
  vestrak::testing::Append(song.bytes, song.audible);
  silent.payload = Payload::kOnes;
  vestrak::testing::Append(song.bytes, vestrak::testing::MakeFrames(silent, 2));
  return song;
}

// Reads the whole file through the std::string form of the path, for a byte-for-byte comparison
// with Bytes.
Bytes Read(const QString& path) {
  return vestrak::testing::ReadFile(path.toStdString());
}

// Sends a drag enter and then a drop at the window's centre, both synchronously. The drop goes out
// even when the enter was refused, so a refused drag must also leave the drop without effect. When
// given, entered receives whether the enter event was accepted.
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

QList<QUrl> Urls(const QStringList& paths) {
  QList<QUrl> urls;
  // Each path becomes a file URL, in the order given; the batch list keeps that order, as
  // droppingSeveralFilesAsksOnceAndCleansThemAll checks.
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  return urls;
}

// The rows of the batch window as "name|state|result".
QStringList Rows(const TFormBatch& batch) {
  QStringList rows;
  // Column 0 holds the file name, column 1 its state (waiting, done, failed) and column 2 the
  // result or error text. A waiting row has an empty result, as in "b.mp3|waiting|".
  for (int i = 0; i < batch.ListFiles->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = batch.ListFiles->topLevelItem(i);
    rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
  }
  return rows;
}

// Waits until the batch window is up and its batch over.
TFormBatch* WaitForTheEnd(TFormMain& form) {
  // On failure QTRY_VERIFY returns from the enclosing function, which only compiles in a function
  // returning void. The lambda gives it one, and after a failure this function goes on to the null
  // check below.
  [&] { QTRY_VERIFY(form.BatchWindow()); }();
  TFormBatch* batch = form.BatchWindow();
  // A window that never appeared gives nullptr, which each caller turns into a failed QVERIFY.
  if (!batch) return nullptr;
  // Waits up to 20 seconds for Close to be enabled, which is taken here as the end of the batch,
  // whether every file finished or a cancel took effect.
  [&] { QTRY_VERIFY_WITH_TIMEOUT(batch->ButtonClose->isEnabled(), 20000); }();
  return batch;
}

// The settings a batch takes from the options.
struct BatchOptions {
  // The defaults are what a batch test gets unless it says otherwise: no question, silence
  // removed, no log, no previews, a 30-second preview from 0. With designated initializers a test
  // names only the fields it changes.
  bool ask = false;
  bool remove_silence = true;
  bool log = false;
  bool thumbnails = false;
  int length = 30;
  int start = 0;
};
// Writes straight into the options dialog's Options without showing the dialog, so the next batch
// the window starts reads these values.
void SetOptions(TFormMain& form, const BatchOptions& b) {
  vestrak::ui::Options& o = form.OptionsDialog()->Options;
  o.AskBeforeOverwriting = b.ask;
  o.BatchRemoveSilence = b.remove_silence;
  o.BatchCreateLog = b.log;
  o.BatchCreateThumbnail = b.thumbnails;
  o.ThumbnailLength = b.length;
  o.ThumbnailStart = b.start;
}

// The result line for one MakeSong(40) file: 3 + 40 + 2 = 45 frames, 40 kept, and 5 frames of 417
// bytes cut, so 5 × 417 = 2085 bytes saved.
const QString kTrimmedResult = QStringLiteral(
    "45 frames, 40 kept; cut 3 at the start and 2 at the end; 2085 bytes saved");

}  // namespace

class TestBatch : public QObject {
  Q_OBJECT

 private slots:
  void droppingSeveralFilesAsksOnceAndCleansThemAll();
  void answeringNoLeavesEveryFile();
  void droppingAFolderTakesItsAudioFilesSorted();
  void aFolderWithoutAudioFilesSaysSo();
  void cleanUpOnlyLeavesCleanFilesAlone();
  void aFailingFileInTheMiddle();
  void cancelStopsAfterTheCurrentFile();
  void logIsWrittenAsTheBatchGoes();
  void previewsBesideEachFile();
  void severalFilesOnTheCommandLine();
};

// The three files are given in the order b, a, c. This checks that a dropped list is neither
// sorted nor asked about file by file.
void TestBatch::droppingSeveralFilesAsksOnceAndCleansThemAll() {
  TempDir dir;
  const Song song = MakeSong(40);
  const QStringList paths = {WriteFile(dir, "b.mp3", song.bytes),
                             WriteFile(dir, "a.mp3", song.bytes),
                             WriteFile(dir, "c.mp3", song.bytes)};
  auto form = NewWindow();
  SetOptions(*form, {.ask = true});
  QStringList questions;
  // Answers yes and records each question text, so the count shows that the batch asks once for
  // all the files.
  form->SetYesNoQuestion([&questions](const QString&, const QString& text) {
    questions << text;
    return true;
  });
  bool entered = false;
  SendDrop(*form, Urls(paths), &entered);
  QVERIFY(entered);
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  QCOMPARE(questions.size(), 1);
  QVERIFY(questions.front().startsWith(
      QStringLiteral("3 files are going to be changed in place.\nDo you want to continue?")));
  // In the order dropped.
  QCOMPARE(Rows(*batch), (QStringList{"b.mp3|done|" + kTrimmedResult, "a.mp3|done|" + kTrimmedResult,
                                      "c.mp3|done|" + kTrimmedResult}));
  // Each file now holds only its noise frames.
  for (const QString& path : paths) QCOMPARE(Read(path), song.audible);
  // 3 × 2085 = 6255 bytes saved over the batch.
  QCOMPARE(batch->LabelSummary->text(), QStringLiteral("3 files done, 0 failed, 6255 bytes saved"));
  QCOMPARE(batch->ProgressBarBatch->value(), batch->ProgressBarBatch->maximum());
  QVERIFY(!batch->ButtonCancel->isEnabled());
  QVERIFY(batch->LabelLog->text().isEmpty());  // no log asked for
  QTest::mouseClick(batch->ButtonClose, Qt::LeftButton);
  QVERIFY(!batch->isVisible());
  // The main window is back in its no-file state.
  QCOMPARE(form->Controls().EditName->text(), QStringLiteral("- no file opened -"));
}

// With the one question answered no, no batch window opens and both files keep their original
// bytes.
void TestBatch::answeringNoLeavesEveryFile() {
  TempDir dir;
  const Song song = MakeSong(40);
  const QStringList paths = {WriteFile(dir, "a.mp3", song.bytes),
                             WriteFile(dir, "b.mp3", song.bytes)};
  auto form = NewWindow();
  SetOptions(*form, {.ask = true});
  int asked = 0;
  form->SetYesNoQuestion([&asked](const QString&, const QString&) {
    ++asked;
    return false;
  });
  SendDrop(*form, Urls(paths));
  QTRY_COMPARE(asked, 1);
  // Lets any queued work run, so a batch window started late would still be caught by the check
  // below.
  QCoreApplication::processEvents();
  QVERIFY(!form->BatchWindow());
  for (const QString& path : paths) QCOMPARE(Read(path), song.bytes);
}

// Drops the folder itself, not its files. a.MP3 is taken despite its capital extension and listed
// before b.mp3, while notes.txt is neither listed nor touched.
void TestBatch::droppingAFolderTakesItsAudioFilesSorted() {
  TempDir dir;
  const Song song = MakeSong(40);
  WriteFile(dir, "b.mp3", song.bytes);
  WriteFile(dir, "a.MP3", song.bytes);
  WriteFile(dir, "notes.txt", Bytes(100, 'x'));
  auto form = NewWindow();
  SetOptions(*form, {});
  bool entered = false;
  SendDrop(*form, {QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))}, &entered);
  QVERIFY(entered);
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  QCOMPARE(Rows(*batch), (QStringList{"a.MP3|done|" + kTrimmedResult, "b.mp3|done|" + kTrimmedResult}));
  QCOMPARE(Read(QString::fromStdString(dir.File("notes.txt"))), Bytes(100, 'x'));
}

void TestBatch::aFolderWithoutAudioFilesSaysSo() {
  TempDir dir;
  WriteFile(dir, "notes.txt", Bytes(100, 'x'));
  auto form = NewWindow();
  // Records the error boxes shown from here on.
  ErrorBoxWatcher watcher;
  SendDrop(*form, {QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))});
  QTRY_COMPARE(watcher.boxes().size(), 1);
  // Only the start is compared, since the folder's path ends the message.
  QVERIFY(watcher.boxes().front().text.startsWith(
      QStringLiteral("No audio files (.mp3, .mp2, .mpg, .mpeg) in the folder ")));
  // No batch window opens for a folder that yields no files.
  QVERIFY(!form->BatchWindow());
}

// With silence removal off, each file is still marked done but keeps all 45 frames, and its bytes
// on disk stay as they were.
void TestBatch::cleanUpOnlyLeavesCleanFilesAlone() {
  TempDir dir;
  const Song song = MakeSong(40);
  const QStringList paths = {WriteFile(dir, "a.mp3", song.bytes),
                             WriteFile(dir, "b.mp3", song.bytes)};
  auto form = NewWindow();
  SetOptions(*form, {.remove_silence = false});
  SendDrop(*form, Urls(paths));
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  const QString kept = QStringLiteral(
      "45 frames, 45 kept; cut 0 at the start and 0 at the end; 0 bytes saved");
  QCOMPARE(Rows(*batch), (QStringList{"a.mp3|done|" + kept, "b.mp3|done|" + kept}));
  for (const QString& path : paths) QCOMPARE(Read(path), song.bytes);
}

void TestBatch::aFailingFileInTheMiddle() {
  TempDir dir;
  const Song song = MakeSong(40);
  // 5000 bytes of 'x' hold no MPEG header, the same content that failingOpen uses for a text file.
  const Bytes junk(5000, 'x');
  const QStringList paths = {WriteFile(dir, "a.mp3", song.bytes), WriteFile(dir, "b.mp3", junk),
                             WriteFile(dir, "c.mp3", song.bytes)};
  auto form = NewWindow();
  SetOptions(*form, {.log = true});
  SendDrop(*form, Urls(paths));
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  const QString message =
      QStringLiteral("Failed to find a valid MPEG header - this is not an MPEG file!");
  // The failure of b.mp3 does not stop the batch: c.mp3 after it is still cleaned.
  QCOMPARE(Rows(*batch), (QStringList{"a.mp3|done|" + kTrimmedResult, "b.mp3|failed|" + message,
                                      "c.mp3|done|" + kTrimmedResult}));
  QCOMPARE(Read(paths[0]), song.audible);
  QCOMPARE(Read(paths[1]), junk);
  QCOMPARE(Read(paths[2]), song.audible);
  // Only the two done files count: 2 × 2085 = 4170 bytes.
  QCOMPARE(batch->LabelSummary->text(), QStringLiteral("2 files done, 1 failed, 4170 bytes saved"));

  // The log, in the folder of the first file, one line per file.
  const QString log = batch->LogPath();
  QCOMPARE(QFileInfo(log).absolutePath(), QFileInfo(paths[0]).absolutePath());
  // The log name is "vestrak-" followed by a group of 8 digits and a group of 6 digits. The full
  // path is printed if the match fails.
  QVERIFY2(QRegularExpression(QStringLiteral("^vestrak-\\d{8}-\\d{6}\\.log$"))
               .match(QFileInfo(log).fileName())
               .hasMatch(),
           qPrintable(log));
  QCOMPARE(batch->LabelLog->text(), QStringLiteral("Log: ") + log);
  QFile file(log);
  QVERIFY(file.open(QIODevice::ReadOnly));
  // Each line is the full path, ": ", and the same text as the row's result column, failed files
  // included.
  QCOMPARE(QString::fromUtf8(file.readAll()),
           paths[0] + ": " + kTrimmedResult + "\n" + paths[1] + ": " + message + "\n" + paths[2] +
               ": " + kTrimmedResult + "\n");
}

// The question about b's old preview comes while b is being worked on. The handler reads the log
// at that moment, which shows that a's line is written before b ends.
void TestBatch::logIsWrittenAsTheBatchGoes() {
  TempDir dir;
  const Song song = MakeSong(40);
  const QStringList paths = {WriteFile(dir, "a.mp3", song.bytes),
                             WriteFile(dir, "b.mp3", song.bytes)};
  // An old preview of the second file: the question about it comes while the
  // second file is being worked on, the first one done.
  WriteFile(dir, "b - preview.mp3", Bytes{1, 2, 3});
  auto form = NewWindow();
  SetOptions(*form, {.ask = true, .log = true, .thumbnails = true, .length = 15});
  QString log_meanwhile;
  form->SetYesNoQuestion([&](const QString&, const QString& text) {
    if (!text.contains(QStringLiteral("preview"))) return true;  // the batch's question
    QFile file(form->BatchWindow()->LogPath());
    if (file.open(QIODevice::ReadOnly)) log_meanwhile = QString::fromUtf8(file.readAll());
    // Declining keeps the old preview, yet b.mp3 is still reported with the normal trimmed result
    // below.
    return false;
  });
  SendDrop(*form, Urls(paths));
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  const QString first = paths[0] + ": " + kTrimmedResult + "\n";
  QCOMPARE(log_meanwhile, first);
  QFile file(batch->LogPath());
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(file.readAll()), first + paths[1] + ": " + kTrimmedResult + "\n");
}

// Cancel is clicked from inside the question about a's old preview, that is while a.mp3 is being
// processed.
void TestBatch::cancelStopsAfterTheCurrentFile() {
  TempDir dir;
  const Song song = MakeSong(40);
  const QStringList paths = {WriteFile(dir, "a.mp3", song.bytes),
                             WriteFile(dir, "b.mp3", song.bytes),
                             WriteFile(dir, "c.mp3", song.bytes)};
  // An old preview of the first file: the question about it comes while the
  // first file is being worked on.
  const QString old_preview = WriteFile(dir, "a - preview.mp3", Bytes{1, 2, 3});
  auto form = NewWindow();
  SetOptions(*form, {.ask = true, .thumbnails = true, .length = 15});
  QStringList questions;
  form->SetYesNoQuestion([&](const QString&, const QString& text) {
    questions << text;
    if (questions.size() == 1) return true;  // the batch's question
    TFormBatch* batch = form->BatchWindow();
    // The click lands while the question is still open, and a.mp3 still runs to a complete save
    // before the batch stops.
    QTest::mouseClick(batch->ButtonCancel, Qt::LeftButton);
    return false;  // keep the old preview
  });
  SendDrop(*form, Urls(paths));
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  // Only two questions: after the cancel, no later file gets far enough to ask.
  QCOMPARE(questions.size(), 2);
  QCOMPARE(questions[1], QStringLiteral("'a - preview.mp3' already exists.\nDo you want to replace it?"));
  QCOMPARE(Rows(*batch), (QStringList{"a.mp3|done|" + kTrimmedResult, "b.mp3|waiting|",
                                      "c.mp3|waiting|"}));
  QCOMPARE(Read(paths[0]), song.audible);
  QCOMPARE(Read(paths[1]), song.bytes);
  QCOMPARE(Read(paths[2]), song.bytes);
  QCOMPARE(Read(old_preview), (Bytes{1, 2, 3}));
  // The summary uses the singular "file" for a count of one and ends with "cancelled".
  QCOMPARE(batch->LabelSummary->text(),
           QStringLiteral("1 file done, 0 failed, 2085 bytes saved, cancelled"));
}

void TestBatch::previewsBesideEachFile() {
  // MissingTools names the tools it cannot find; an empty result means all of them are there.
  const std::string missing = vestrak::testing::MissingTools({"ffprobe"});
  if (!missing.empty()) {
    // When the tools are required their absence is a failure; otherwise the test is skipped.
    if (vestrak::testing::ToolsRequired()) QFAIL(missing.c_str());
    QSKIP(missing.c_str());
  }
  TempDir dir;
  // Two long songs with different seeds, so a preview cut from the wrong file would not match.
  const Song first = MakeSong(1200, 1);
  const Song second = MakeSong(1200, 5000);
  const QStringList paths = {WriteFile(dir, "one.mp3", first.bytes),
                             WriteFile(dir, "two.mp3", second.bytes)};
  // Without "Ask before overwriting" an old preview is replaced.
  WriteFile(dir, "two - preview.mp3", Bytes{1, 2, 3});
  auto form = NewWindow();
  // Previews last 15 s and start at 5 s. There is no question, so the old "two - preview.mp3" is
  // overwritten.
  SetOptions(*form, {.thumbnails = true, .length = 15, .start = 5});
  SendDrop(*form, Urls(paths));
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  // The batch model counts both files as done.
  QCOMPARE(batch->Model().DoneCount(), 2);
  // 5 s are 191.4 frames, 15 s 574.2: whole frames from frame 192 on, 575 of
  // them, of the file as it is after its own save.
  const int from = 192, count = 575;
  for (const auto& [name, song] : {std::pair{"one - preview.mp3", &first},
                                   std::pair{"two - preview.mp3", &second}}) {
    const std::string preview = dir.File(name);
    // The expected preview comes from audible, which is the saved file's content: bytes 192 × 417
    // = 80064 up to 767 × 417 = 319839, inside the 1200 × 417 = 500400 audible bytes.
    const Bytes expected(song->audible.begin() + from * kFrameBytes,
                         song->audible.begin() + (from + count) * kFrameBytes);
    QCOMPARE(vestrak::testing::ReadFile(preview), expected);
    const vestrak::testing::StreamFacts facts = vestrak::testing::FfprobeStream(preview);
    // ffprobe must count exactly one packet per frame of the preview, 575 in all.
    QCOMPARE(facts.packets, static_cast<long long>(count));
    // ffprobe estimates the length from the size and the bitrate (the built
    // frames carry no padding slot), so it is within two frames' time.
    QVERIFY2(std::abs(facts.duration_seconds - count * 1152.0 / 44100.0) < 0.06,
             qPrintable(QString::number(facts.duration_seconds)));
  }
}

void TestBatch::severalFilesOnTheCommandLine() {
  TempDir dir;
  const Song song = MakeSong(40);
  const QStringList paths = {WriteFile(dir, "a.mp3", song.bytes),
                             WriteFile(dir, "b.mp3", song.bytes)};
  // Built directly rather than with NewWindow, so the arguments are handed over before the window
  // is shown; the batch then runs once the window is up.
  auto form = std::make_unique<TFormMain>();
  SetOptions(*form, {});
  QString error;
  // Both paths are accepted together, which leads to a batch rather than a single open.
  QVERIFY(form->OpenFromArguments(paths, error));
  form->show();
  TFormBatch* batch = WaitForTheEnd(*form);
  QVERIFY(batch);
  QCOMPARE(Rows(*batch), (QStringList{"a.mp3|done|" + kTrimmedResult, "b.mp3|done|" + kTrimmedResult}));
  for (const QString& path : paths) QCOMPARE(Read(path), song.audible);
}

int main(int argc, char** argv) {
  // Runs the TestBatch slots with the setup shared by the window tests.
  return RunWindowTests<TestBatch>(argc, argv);
}

#include "tst_batch.moc"
