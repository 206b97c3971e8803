// The trim entries of the main window, typed into as a user types: frames
// and times kept in step, the end giving way, entries that hold no number,
// the remaining length and the space saved, and the "A&uto" proposal.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "error_box_watcher.h"
#include "support/independent_tools.h"
#include "tst_main_window_support.h"
#include "ui/application.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;
using namespace main_window_test;
using vestrak::testing::FrameShape;
using vestrak::testing::Payload;
using vestrak::testing::TempDir;

namespace {

// The window with a file of `frames` frames open (see Frames): 417 bytes
// and 1152 samples at 44100 Hz each.
struct OpenWindow {
  explicit OpenWindow(int frames, bool tag = false) {
    Bytes bytes = Frames(frames);
    if (tag) vestrak::testing::Append(bytes, vestrak::testing::Id3v1("Title"));
    path = WriteFile(dir, "stream.mp3", bytes);
    form = NewWindow();
    OpenThroughMenu(*form, path);
    QVERIFY(form->Controls().MenuClose->isEnabled());
  }
  TempDir dir;
  QString path;
  std::unique_ptr<TFormMain> form;
};

struct Selection {
  QString begin_frames, end_frames;
  int begin_seconds, end_seconds;
  bool operator==(const Selection&) const = default;
};

Selection SelectionOf(const TFormMain& form) {
  return {form.Controls().SpinEditBeginF->text(), form.Controls().SpinEditEndF->text(),
          form.Controls().TimeSpinBeginS->GetSeconds(), form.Controls().TimeSpinEndS->GetSeconds()};
}

}  // namespace

namespace QTest {
template <>
char* toString(const Selection& s) {
  return QTest::toString(QStringLiteral("frames %1 + %2, seconds %3 + %4")
                             .arg(s.begin_frames, s.end_frames)
                             .arg(s.begin_seconds)
                             .arg(s.end_seconds));
}
}  // namespace QTest

class TestMainWindowTrim : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void timeSetsFramesRoundedUp();
  void framesSetTimeTruncated();
  void secondsUseTheLocaleSeparator();
  void endGivesWayInFrames_data();
  void endGivesWayInFrames();
  void endGivesWayInTime();
  void timesNeverAskForMoreFramesThanTheStreamHas();
  void countAboveTheStreamIsCorrectedAtOnce_data();
  void countAboveTheStreamIsCorrectedAtOnce();
  void entryWithoutNumber_data();
  void entryWithoutNumber();
  void spaceSavedCountsEverythingSavingDrops();
  void autoProposal_data();
  void autoProposal();
  void autoReplacesAnEarlierSelection();
  void smartPageDecidesWhatAutoFinds();
};

void TestMainWindowTrim::init() {
  QLocale::setDefault(QLocale::c());
}

void TestMainWindowTrim::timeSetsFramesRoundedUp() {
  OpenWindow w(1000);
  TypeSeconds(*w.form, w.form->Controls().TimeSpinBeginS, 1);
  QCOMPARE(SelectionOf(*w.form), (Selection{"39", "0", 1, 0}));
  QCOMPARE(w.form->Controls().LabelBeginTime->text(), QStringLiteral("(1.02s)"));
  QCOMPARE(w.form->Controls().LabelEndTime->text(), QStringLiteral("(0.00s)"));
  // 961 frames are left: 25.1 s.
  QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:25)"));
  QCOMPARE(w.form->Model().ExpectedOutputSize(), 961u * 417u);
}

void TestMainWindowTrim::framesSetTimeTruncated() {
  OpenWindow w(1000);
  TypeFrames(*w.form, w.form->Controls().SpinEditBeginF, QStringLiteral("100"));
  QCOMPARE(w.form->Controls().LabelBeginTime->text(), QStringLiteral("(2.61s)"));
  QCOMPARE(SelectionOf(*w.form), (Selection{"100", "0", 2, 0}));
  // The arrow key steps the entry, and the rules follow.
  QTest::keyClick(w.form->Controls().SpinEditEndF, Qt::Key_Up);
  QCOMPARE(SelectionOf(*w.form), (Selection{"100", "1", 2, 0}));
  QCOMPARE(w.form->Controls().LabelEndTime->text(), QStringLiteral("(0.03s)"));
  QCOMPARE(w.form->Model().ExpectedOutputSize(), 899u * 417u);
}

void TestMainWindowTrim::secondsUseTheLocaleSeparator() {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  OpenWindow w(1000);
  TypeSeconds(*w.form, w.form->Controls().TimeSpinBeginS, 1);
  QCOMPARE(w.form->Controls().LabelBeginTime->text(), QStringLiteral("(1,02s)"));
  // 961 frames kept of 1000 in a file of the frames alone: 39 * 417 bytes.
  QCOMPARE(w.form->Controls().LabelSpaceSaved->text(), QStringLiteral("(15,9KB)"));
}

void TestMainWindowTrim::endGivesWayInFrames_data() {
  QTest::addColumn<bool>("tag");
  QTest::addColumn<quint64>("expected_size");
  QTest::newRow("no tag") << false << quint64{0};
  QTest::newRow("a tag that is kept") << true << quint64{128};
}

void TestMainWindowTrim::endGivesWayInFrames() {
  QFETCH(bool, tag);
  QFETCH(quint64, expected_size);
  OpenWindow w(1000, tag);
  TypeFrames(*w.form, w.form->Controls().SpinEditEndF, QStringLiteral("600"));
  QCOMPARE(SelectionOf(*w.form), (Selection{"0", "600", 0, 15}));
  TypeFrames(*w.form, w.form->Controls().SpinEditBeginF, QStringLiteral("500"));
  // 500 frames last 13.06 s.
  QCOMPARE(SelectionOf(*w.form), (Selection{"500", "500", 13, 13}));
  QCOMPARE(w.form->Controls().LabelEndTime->text(), QStringLiteral("(13.06s)"));
  QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:00)"));
  QCOMPARE(w.form->Model().ExpectedOutputSize(), expected_size);
}

void TestMainWindowTrim::endGivesWayInTime() {
  // 2300 frames last 60.08 s: 60 whole seconds.
  OpenWindow w(2300);
  QCOMPARE(w.form->Model().Report().DurationSeconds, 60);
  TypeSeconds(*w.form, w.form->Controls().TimeSpinEndS, 40);
  TypeSeconds(*w.form, w.form->Controls().TimeSpinBeginS, 30);
  // 30 s take 1148.4 frames, rounded up.
  QCOMPARE(SelectionOf(*w.form), (Selection{"1149", "1149", 30, 30}));
  QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:00)"));
}

// 1 s is 38.3 frames, so 1 s + 1 s of a 77-frame stream (2 whole seconds)
// would cut 39 + 39 frames. The end set last keeps its value; the other end
// gives way, in frames and in time.
void TestMainWindowTrim::timesNeverAskForMoreFramesThanTheStreamHas() {
  OpenWindow w(77);
  QCOMPARE(w.form->Model().Report().DurationSeconds, 2);
  TypeSeconds(*w.form, w.form->Controls().TimeSpinBeginS, 1);
  TypeSeconds(*w.form, w.form->Controls().TimeSpinEndS, 1);
  QCOMPARE(SelectionOf(*w.form), (Selection{"38", "39", 0, 1}));
  QCOMPARE(w.form->Controls().LabelBeginTime->text(), QStringLiteral("(0.99s)"));
  QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:00)"));
  QCOMPARE(w.form->Model().ExpectedOutputSize(), 0u);
}

void TestMainWindowTrim::countAboveTheStreamIsCorrectedAtOnce_data() {
  QTest::addColumn<QString>("end");
  QTest::newRow("end at 0") << "0";
  QTest::newRow("end at 5") << "5";
  QTest::newRow("end empty") << "";
}

// A count the stream does not have never stays in an entry, not even while
// the entry keeps the focus (a menu command does not take it away).
void TestMainWindowTrim::countAboveTheStreamIsCorrectedAtOnce() {
  QFETCH(QString, end);
  OpenWindow w(1000);
  TypeFrames(*w.form, w.form->Controls().SpinEditEndF, end);
  TypeFrames(*w.form, w.form->Controls().SpinEditBeginF, QStringLiteral("1500"));
  QCOMPARE(w.form->Controls().SpinEditBeginF->text(), QStringLiteral("1000"));
  QCOMPARE(w.form->Controls().SpinEditEndF->text(),
           end.isEmpty() ? QString() : QStringLiteral("0"));
  QCOMPARE(w.form->Controls().TimeSpinBeginS->GetSeconds(), 26);
  QCOMPARE(w.form->Controls().LabelBeginTime->text(), QStringLiteral("(26.12s)"));
  if (!end.isEmpty()) {
    QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:00)"));
    QCOMPARE(w.form->Model().ExpectedOutputSize(), 0u);
  }
}

void TestMainWindowTrim::entryWithoutNumber_data() {
  QTest::addColumn<QString>("text");
  // What typing it left behind: the time of the last number typed on the
  // way (none for "" and "-3"; 12 frames, 0 s, for "12.5") and the display
  // that number refreshed.
  QTest::addColumn<int>("seconds");
  QTest::addColumn<QString>("remain");
  // The entry's text once the focus has left it: a number below the
  // minimum is written back as the minimum.
  QTest::addColumn<QString>("left");
  QTest::newRow("emptied") << "" << 2 << "(0:23)"
                           << "";
  QTest::newRow("decimal fraction") << "12.5" << 0 << "(0:25)"
                                    << "12.5";
  QTest::newRow("negative number") << "-3" << 2 << "(0:23)"
                                   << "0";
}

void TestMainWindowTrim::entryWithoutNumber() {
  QFETCH(QString, text);
  QFETCH(int, seconds);
  QFETCH(QString, remain);
  QFETCH(QString, left);
  OpenWindow w(1000);
  TypeFrames(*w.form, w.form->Controls().SpinEditBeginF, QStringLiteral("100"));
  QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:23)"));
  const std::uint64_t size_of_100 = w.form->Model().ExpectedOutputSize();

  TypeFrames(*w.form, w.form->Controls().SpinEditBeginF, text);
  QCOMPARE(w.form->Controls().SpinEditBeginF->text(), text);
  QVERIFY(w.form->SpinEditBeginFValue() < 0);
  QCOMPARE(w.form->Controls().LabelBeginTime->text(), QString());
  QCOMPARE(w.form->Controls().TimeSpinBeginS->GetSeconds(), seconds);
  QCOMPARE(w.form->Controls().LabelTimeRemain->text(), remain);

  TypeFrames(*w.form, w.form->Controls().SpinEditEndF, QStringLiteral("5"));
  QCOMPARE(w.form->Controls().SpinEditBeginF->text(), left);
  if (w.form->SpinEditBeginFValue() < 0) {
    // The next refresh meets the missing value.
    QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(00:00)"));
    QCOMPARE(w.form->Controls().LabelSpaceSaved->text(), QStringLiteral("(0KB)"));
    if (text.isEmpty()) QCOMPARE(w.form->Model().ExpectedOutputSize(), size_of_100);
  } else {
    QCOMPARE(SelectionOf(*w.form), (Selection{"0", "5", 0, 0}));
    QCOMPARE(w.form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:25)"));
  }
}

void TestMainWindowTrim::spaceSavedCountsEverythingSavingDrops() {
  TempDir dir;
  // 1000 bytes of leading junk, 400 frames, half a frame cut off, a tag.
  Bytes bytes = vestrak::testing::Join({vestrak::testing::Filled(1000, 0), Frames(400)});
  const Bytes last = Frames(1);
  bytes.insert(bytes.end(), last.begin(), last.begin() + 200);
  vestrak::testing::Append(bytes, vestrak::testing::Id3v1("Title"));
  auto form = NewWindow();
  OpenThroughMenu(*form, WriteFile(dir, "junk.mp3", bytes));
  QCOMPARE(form->Controls().EditLength->text(), QStringLiteral("0:10"));
  QCOMPARE(form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:10)"));
  // Saved: 1000 + 200 bytes, 1.17 KiB.
  QCOMPARE(form->Controls().LabelSpaceSaved->text(), QStringLiteral("(1.2KB)"));
  // Cutting 300 frames more adds 125100 bytes: 123.3 KiB in all.
  TypeFrames(*form, form->Controls().SpinEditEndF, QStringLiteral("300"));
  QCOMPARE(form->Controls().LabelSpaceSaved->text(), QStringLiteral("(123.3KB)"));
  QCOMPARE(form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:02)"));
}

void TestMainWindowTrim::autoProposal_data() {
  QTest::addColumn<int>("layer");
  QTest::addColumn<int>("leading");   // silent frames at the start
  QTest::addColumn<int>("audible");   // then frames with sound
  QTest::addColumn<int>("trailing");  // then silent frames
  QTest::addColumn<int>("borrow");    // main_data_begin of the first audible frame
  QTest::addColumn<QString>("begin");
  QTest::addColumn<QString>("end");
  const int l3 = vestrak::kLayer3;
  const int l2 = vestrak::kLayer2;
  QTest::newRow("no silence") << l3 << 0 << 40 << 0 << 0 << "0"
                              << "0";
  QTest::newRow("Layer II, three silent at the start") << l2 << 3 << 40 << 0 << 0 << "3"
                                                       << "0";
  QTest::newRow("Layer III, first audible borrows nothing") << l3 << 3 << 40 << 0 << 0 << "3"
                                                            << "0";
  QTest::newRow("Layer III, first audible borrows 200 bytes") << l3 << 3 << 40 << 0 << 200 << "2"
                                                              << "0";
  QTest::newRow("Layer III, one silent frame and a borrowing one") << l3 << 1 << 40 << 0 << 1 << "0"
                                                                   << "0";
  QTest::newRow("silence at the end only, no back-off there") << l3 << 0 << 40 << 5 << 200 << "0"
                                                              << "5";
  QTest::newRow("both ends") << l3 << 38 << 277 << 38 << 0 << "38"
                             << "38";
  QTest::newRow("all silent") << l3 << 30 << 0 << 0 << 0 << "30"
                              << "0";
}

void TestMainWindowTrim::autoProposal() {
  QFETCH(int, layer);
  QFETCH(int, leading);
  QFETCH(int, audible);
  QFETCH(int, trailing);
  QFETCH(int, borrow);
  QFETCH(QString, begin);
  QFETCH(QString, end);

  FrameShape silent;
  silent.layer = static_cast<unsigned>(layer);
  silent.payload = Payload::kZeros;
  FrameShape sound = silent;
  sound.payload = Payload::kNoise;
  Bytes bytes = vestrak::testing::MakeFrames(silent, leading);
  if (audible > 0) {
    FrameShape first = sound;
    first.main_data_begin = static_cast<unsigned>(borrow);
    vestrak::testing::Append(bytes, vestrak::testing::MakeFrame(first));
    sound.seed = 100;
    vestrak::testing::Append(bytes, vestrak::testing::MakeFrames(sound, audible - 1));
  }
  // Silent frames of all 0xFF count as silent too.
  silent.payload = Payload::kOnes;
  vestrak::testing::Append(bytes, vestrak::testing::MakeFrames(silent, trailing));

  TempDir dir;
  auto form = NewWindow();
  OpenThroughMenu(*form, WriteFile(dir, "silence.mp3", bytes));
  QCOMPARE(form->Model().Report().Frames.FrameCount, leading + audible + trailing);
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(form->Controls().SpinEditBeginF->text(), begin);
  QCOMPARE(form->Controls().SpinEditEndF->text(), end);
  if (audible == 0) QCOMPARE(form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:00)"));

  // A second run changes nothing.
  const std::uint64_t size = form->Model().ExpectedOutputSize();
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(form->Controls().SpinEditBeginF->text(), begin);
  QCOMPARE(form->Controls().SpinEditEndF->text(), end);
  QCOMPARE(form->Model().ExpectedOutputSize(), size);
}

void TestMainWindowTrim::autoReplacesAnEarlierSelection() {
  FrameShape silent;
  silent.payload = Payload::kZeros;
  Bytes bytes = vestrak::testing::MakeFrames(silent, 900);
  vestrak::testing::Append(bytes, Frames(60));
  vestrak::testing::Append(bytes, vestrak::testing::MakeFrames(silent, 40));
  TempDir dir;
  auto form = NewWindow();
  OpenThroughMenu(*form, WriteFile(dir, "late.mp3", bytes));
  TypeFrames(*form, form->Controls().SpinEditEndF, QStringLiteral("500"));
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(SelectionOf(*form), (Selection{"900", "40", 23, 1}));
  QCOMPARE(form->Controls().LabelTimeRemain->text(), QStringLiteral("(0:01)"));
}

namespace {

// Encodes `sox_synth` (the arguments after "sox -n" that make the signal)
// with lame at 128 kbit/s; "" when that failed.
QString EncodeWithLame(const TempDir& dir, const char* name, const std::string& sox_synth) {
  const std::string mp3 = dir.File(name);
  if (!vestrak::testing::EncodeWithLame(mp3, sox_synth).empty()) return {};
  return QString::fromStdString(mp3);
}

// Ticks or unticks "Smart" detection in the options dialog, as a user does.
void SetSmartDetection(TFormMain& form, bool ticked) {
  WhileModal([ticked](QWidget* dialog) {
    auto* options = qobject_cast<TFormOptions*>(dialog);
    QVERIFY(options);
    ShowPage(options->PageControlOptions, options->TabSheetSilenceScan);
    if (options->CheckBoxSmartSilenceDetection->isChecked() != ticked)
      QTest::mouseClick(options->CheckBoxSmartSilenceDetection, Qt::LeftButton);
    QTest::mouseClick(options->ButtonOK, Qt::LeftButton);
  });
  ClickMenu(form, form.Controls().MenuOptions);
  QCOMPARE(form.OptionsDialog()->Options.SmartSilenceDetection, ticked ? 1 : 0);
}

}  // namespace

void TestMainWindowTrim::smartPageDecidesWhatAutoFinds() {
  const std::string missing = vestrak::testing::MissingTools({"sox", "lame"});
  if (!missing.empty()) {
    if (vestrak::testing::ToolsRequired()) QFAIL(missing.c_str());
    QSKIP(missing.c_str());
  }
  TempDir dir;
  // 2 s of digital silence, 3 s of a tone, 2 s of silence: 269 frames.
  const QString edges = EncodeWithLame(dir, "edges.mp3", "synth 3 sine 440 vol -6 dB pad 2 2");
  QVERIFY(!edges.isEmpty());
  auto form = NewWindow();
  OpenThroughMenu(*form, edges);
  QCOMPARE(form->Model().Report().Frames.FrameCount, 269);

  // Unticked: lame writes no frame of zeros, so there is nothing to cut.
  SetSmartDetection(*form, false);
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(form->Controls().SpinEditBeginF->text(), QStringLiteral("0"));
  QCOMPARE(form->Controls().SpinEditEndF->text(), QStringLiteral("0"));

  // Ticked: the tone starts in frame 77 ((2 s * 44100 + 576 samples of
  // encoder delay) / 1152); a few frames before it stay for its bit
  // reservoir. It ends in frame 191; the cut keeps one frame after it, give
  // or take the frame its decoded tail reaches into.
  SetSmartDetection(*form, true);
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  const int begin = form->Controls().SpinEditBeginF->text().toInt();
  const int end = form->Controls().SpinEditEndF->text().toInt();
  QVERIFY2(begin >= 72 && begin <= 77, qPrintable(QString::number(begin)));
  QVERIFY2(end >= 74 && end <= 77, qPrintable(QString::number(end)));
  QCOMPARE(form->Controls().TimeSpinBeginS->GetSeconds(), 1);

  // Unticked again, the digital proposal takes the entries back to no cut.
  SetSmartDetection(*form, false);
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(form->Controls().SpinEditBeginF->text(), QStringLiteral("0"));

  // A file silent throughout: nothing is proposed, and the window says why.
  ClickMenu(*form, form->Controls().MenuClose);
  const QString quiet = EncodeWithLame(dir, "quiet.mp3", "trim 0 3");
  QVERIFY(!quiet.isEmpty());
  OpenThroughMenu(*form, quiet);
  SetSmartDetection(*form, true);
  ErrorBoxWatcher boxes;
  QTest::mouseClick(form->Controls().ButtonTrimSilence, Qt::LeftButton);
  QCOMPARE(boxes.boxes().size(), 1);
  QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Information);
  QCOMPARE(boxes.boxes()[0].text,
           QStringLiteral("The whole file is silent (below -60 dBFS peak), so no silence is "
                          "proposed."));
  QCOMPARE(form->Controls().SpinEditBeginF->text(), QStringLiteral("0"));
  QCOMPARE(form->Controls().SpinEditEndF->text(), QStringLiteral("0"));
}

int main(int argc, char** argv) {
  return RunWindowTests<TestMainWindowTrim>(argc, argv);
}

#include "tst_main_window_trim.moc"
