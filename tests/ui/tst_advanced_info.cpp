// The advanced information dialog: its pages as drawn, the frame counts and
// start/end defects, the list of changing header fields, and the tag's
// fields with the genre and the year.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>

#include "core/mpeg/mpeg_header.h"
#include "support/frame_builder.h"
#include "ui/application.h"
#include "ui/unit_advanced_info.h"

using namespace vestrak::ui;
using vestrak::AnalysisReport;

namespace {

// Every header field agrees from frame to frame.
constexpr std::uint32_t kConsistent = 0xFFFFFFFF;

// A report with 1234 frames, every header field consistent and no tag. Each test changes only the
// fields it checks.
AnalysisReport PlainReport() {
  AnalysisReport report;
  report.Frames.FrameCount = 1234;
  report.ConsistencyMask = kConsistent;
  return report;
}

// Sets the tag flag and copies exactly 128 bytes, so tag must hold at least 128.
void SetTag(AnalysisReport& report, const vestrak::testing::Bytes& tag) {
  report.Id3Present = true;
  std::memcpy(report.Id3Tag.Bytes.data(), tag.data(), 128);
}

QStringList ListItems(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Counts only visible tabs, because the tag page is hidden rather than removed (see
// pageOfTheTagOnlyWithATag).
QStringList VisibleTabs(const QTabWidget* pages) {
  QStringList tabs;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->isTabVisible(i)) tabs << pages->tabText(i);
  return tabs;
}

}  // namespace

class TestAdvancedInfo : public QObject {
  Q_OBJECT

 private slots:
  void asDrawn();
  void framePage_data();
  void framePage();
  void inconsistentFields_data();
  void inconsistentFields();
  void id3v2FieldsWithoutAnId3v1Tag();
  void tagFields_data();
  void tagFields();
  void pageOfTheTagOnlyWithATag();
  void okAndEscapeClose();
};

// Checks a form never filled, so it sees only the construction defaults.
void TestAdvancedInfo::asDrawn() {
  TFormAdvancedInfo form;
  form.show();
  QCOMPARE(form.windowTitle(), QStringLiteral("Advanced info"));
  QCOMPARE(form.size(), QSize(233, 182));
  QCOMPARE(form.PageControlInfo->geometry(), QRect(8, 8, 217, 129));
  QCOMPARE(form.ButtonOk->text(), QStringLiteral("&Ok"));
  QCOMPARE(form.ButtonOk->geometry(), QRect(160, 152, 65, 25));
  QCOMPARE(VisibleTabs(form.PageControlInfo), (QStringList{"Frames", "Errors", "ID3"}));
  QCOMPARE(form.PageControlInfo->currentWidget(), form.TabSheetFrames);
  // The window has no close button in its title bar; OK and Esc close it instead.
  QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));

  // Captions end at x 167 (frames) and x 51 (tag); all are readable in full.
  QStringList captions;
  // The right-aligned labels of the two pages are the captions. right() + 1 is the first column
  // past the label, so on the frames page a label 160 wide that ends there starts at x 7.
  for (QWidget* page : {form.TabSheetFrames, form.TabSheetID3}) {
    for (const QLabel* label : page->findChildren<QLabel*>()) {
      if (label->alignment() & Qt::AlignRight) {
        captions << label->text();
        QCOMPARE(label->geometry().right() + 1, page == form.TabSheetFrames ? 167 : 51);
        QVERIFY(label->x() >= 0);
        // horizontalAdvance is the width of the text in the label's own font.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->text()));
      }
    }
  }
  // The comparison also fixes the order of the captions, frames page first.
  QCOMPARE(
      captions,
      (QStringList{"Total number of frames:", "Number of missing frame headers:",
                   "First frame(s) invalid:", "First frame missing:", "Last frame incomplete:",
                   "WAV embedded mp3 file:", "Title:", "Artist:", "Album:", "Genre:", "Comment:"}));
  QCOMPARE(form.LabelNumberFH->text(), QStringLiteral("0"));
  QCOMPARE(form.LabelWAVembedded->text(), QStringLiteral("no"));
  // The value column starts at 173, six pixels past the end of the captions at 167.
  QCOMPARE(form.LabelWAVembedded->x(), 173);
  QCOMPARE(form.EditTitle->geometry(), QRect(56, 8, 153, 13));
  QVERIFY(form.EditTitle->isReadOnly());
  QCOMPARE(form.ListBoxInconsistent->geometry(), QRect(96, 52, 105, 45));

  // The word-wrapped texts of "Errors" fit their boxes.
  for (const QLabel* label : form.TabSheetMisc->findChildren<QLabel*>()) {
    QVERIFY(label->wordWrap());
    // heightForWidth gives the height the wrapped text needs at the label's present width.
    QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
  }
}

// Whether the first frame counts as missing depends on where the first header lies. For a plain
// file, 0 gives "no" and 1 gives "yes". For RIFF/WAV, 70 and 72 give "no" and 44 gives "yes".
void TestAdvancedInfo::framePage_data() {
  QTest::addColumn<bool>("riff");
  QTest::addColumn<int>("first_header");
  QTest::addColumn<QString>("first_missing");
  QTest::newRow("plain file, header at byte 0") << false << 0 << "no";
  QTest::newRow("plain file, header at byte 1") << false << 1 << "yes";
  QTest::newRow("RIFF/WAV, stream at 70") << true << 70 << "no";
  QTest::newRow("RIFF/WAV, stream at 72") << true << 72 << "no";
  QTest::newRow("RIFF/WAV, stream at 44") << true << 44 << "yes";
}

void TestAdvancedInfo::framePage() {
  QFETCH(bool, riff);
  QFETCH(int, first_header);
  QFETCH(QString, first_missing);
  AnalysisReport report = PlainReport();
  report.RiffHeader = riff;
  report.FirstHeaderOffset = static_cast<std::uint32_t>(first_header);
  report.MissingHeaders = 17;
  report.FirstFramesInvalid = true;
  // LastFrameIncomplete follows riff only so that both its "yes" and "no" texts are checked.
  report.LastFrameIncomplete = riff;
  TFormAdvancedInfo form;
  form.FillAdvancedInfo(report);
  QCOMPARE(form.LabelNumberFH->text(), QStringLiteral("1234"));
  QCOMPARE(form.LabelNumberMissingFH->text(), QStringLiteral("17"));
  QCOMPARE(form.LabelFirstFrameInvalid->text(), QStringLiteral("yes"));
  QCOMPARE(form.LabelFirstFrameMissing->text(), first_missing);
  QCOMPARE(form.LabelLastFrameIncomplete->text(), riff ? QStringLiteral("yes") : "no");
  QCOMPARE(form.LabelWAVembedded->text(), riff ? QStringLiteral("yes") : "no");
}

// Each row gives the header bits that varied. In ConsistencyMask a set bit means that bit agreed
// in every frame.
void TestAdvancedInfo::inconsistentFields_data() {
  QTest::addColumn<quint32>("cleared");  // header bits that changed
  QTest::addColumn<QStringList>("items");
  QTest::newRow("all frames agree") << quint32{0} << QStringList{"- none -"};
  QTest::newRow("emphasis and channel mode") << quint32{vestrak::kChannelModeMask | 0x01000000}
                                             << QStringList{"Emphasis setting", "Channel Mode"};
  QTest::newRow("every listed field")
      << quint32{0xCF0D0700}
      << QStringList{"Emphasis setting", "Original music", "Copyright bit", "Channel Mode",
                     "Private bit",      "CRC protection", "MPEG layer",    "Sampling freq."};
  // Bitrate and padding are never listed even when they vary, so clearing only them still yields
  // "- none -".
  QTest::newRow("bitrate and padding are not listed")
      << quint32{vestrak::kBitrateMask | vestrak::kPaddingMask} << QStringList{"- none -"};
}

void TestAdvancedInfo::inconsistentFields() {
  QFETCH(quint32, cleared);
  QFETCH(QStringList, items);
  AnalysisReport report = PlainReport();
  // Clears just the varying bits and leaves all other fields consistent.
  report.ConsistencyMask = kConsistent & ~cleared;
  TFormAdvancedInfo form;
  // Filled twice: the list starts afresh each time.
  form.FillAdvancedInfo(report);
  // The second fill must not append to the first: the list shows each field once.
  form.FillAdvancedInfo(report);
  QCOMPARE(ListItems(form.ListBoxInconsistent), items);
}

// The year joins the genre after " - ", while a blank or missing year leaves the genre alone. A
// genre number past 147, the last in the table, shows "unknown". Leading spaces of the title are
// dropped, and a title of the full 30 bytes shows whole.
void TestAdvancedInfo::tagFields_data() {
  QTest::addColumn<QByteArray>("title");
  QTest::addColumn<QByteArray>("year");
  QTest::addColumn<int>("genre");
  QTest::addColumn<QByteArray>("comment");
  QTest::addColumn<int>("track");
  QTest::addColumn<QString>("shown_title");
  QTest::addColumn<QString>("shown_genre");
  QTest::addColumn<QString>("shown_comment");
  QTest::newRow("genre and year") << QByteArray("Song") << QByteArray("1999") << 17
                                  << QByteArray("Fine") << 0 << "Song"
                                  << "Rock - 1999"
                                  << "Fine";
  QTest::newRow("blank year") << QByteArray("Song") << QByteArray("    ") << 17 << QByteArray() << 0
                              << "Song"
                              << "Rock"
                              << "";
  QTest::newRow("genre beyond the table")
      << QByteArray("Song") << QByteArray("1999") << 148 << QByteArray() << 0 << "Song"
      << "unknown - 1999"
      << "";
  QTest::newRow("the last genre") << QByteArray("Song") << QByteArray() << 147 << QByteArray() << 0
                                  << "Song"
                                  << "Synthpop"
                                  << "";
  QTest::newRow("title with spaces in front")
      << QByteArray("  Abcd") << QByteArray() << 40 << QByteArray() << 0 << "Abcd"
      << "Alt. Rock"
      << "";
  QTest::newRow("title of all 30 bytes")
      << QByteArray("123456789012345678901234567890") << QByteArray() << 0 << QByteArray() << 0
      << "123456789012345678901234567890"
      << "Blues"
      << "";
  // In ID3v1.1 a track number takes the last bytes of the comment field, so the 28-byte comment
  // must still show in full.
  QTest::newRow("comment with a track number")
      << QByteArray("Song") << QByteArray() << 0 << QByteArray("1234567890123456789012345678") << 7
      << "Song"
      << "Blues"
      << "1234567890123456789012345678";
  QTest::newRow("Windows-1252 letters")
      << QByteArray("Caf\xe9 \x80") << QByteArray() << 0 << QByteArray() << 0 << "Café €"
      << "Blues"
      << "";
}

// The artist is " Artist ", so spaces are trimmed from both ends.
void TestAdvancedInfo::tagFields() {
  QFETCH(QByteArray, title);
  QFETCH(QByteArray, year);
  QFETCH(int, genre);
  QFETCH(QByteArray, comment);
  QFETCH(int, track);
  QFETCH(QString, shown_title);
  QFETCH(QString, shown_genre);
  QFETCH(QString, shown_comment);
  AnalysisReport report = PlainReport();
  SetTag(report,
         vestrak::testing::Id3v1(title.toStdString(), " Artist ", "Album", year.toStdString(),
                                 comment.toStdString(), static_cast<std::uint8_t>(genre), track));
  TFormAdvancedInfo form;
  form.FillAdvancedInfo(report);
  QCOMPARE(form.EditTitle->text(), shown_title);
  QCOMPARE(form.EditArtist->text(), QStringLiteral("Artist"));
  QCOMPARE(form.EditAlbum->text(), QStringLiteral("Album"));
  QCOMPARE(form.EditGenre->text(), shown_genre);
  QCOMPARE(form.EditComment->text(), shown_comment);
}

// Hiding the tag page on a report without a tag leaves its fields unchanged, and the next tagged
// report brings the page back.
void TestAdvancedInfo::pageOfTheTagOnlyWithATag() {
  TFormAdvancedInfo form;
  AnalysisReport tagged = PlainReport();
  SetTag(tagged, vestrak::testing::Id3v1("First", "", "", "2001", "", 13));
  form.FillAdvancedInfo(tagged);
  QCOMPARE(VisibleTabs(form.PageControlInfo), (QStringList{"Frames", "Errors", "ID3"}));

  // Without a tag the page goes; its fields keep the last tag's texts.
  form.FillAdvancedInfo(PlainReport());
  QCOMPARE(VisibleTabs(form.PageControlInfo), (QStringList{"Frames", "Errors"}));
  QCOMPARE(form.EditTitle->text(), QStringLiteral("First"));
  QCOMPARE(form.EditGenre->text(), QStringLiteral("Pop - 2001"));

  form.FillAdvancedInfo(tagged);
  QCOMPARE(VisibleTabs(form.PageControlInfo), (QStringList{"Frames", "Errors", "ID3"}));
}

// With only ID3v2 contents the tag page still shows, with UTF-8 text decoded and the year joined
// to the genre.
void TestAdvancedInfo::id3v2FieldsWithoutAnId3v1Tag() {
  AnalysisReport report = PlainReport();
  vestrak::Id3v2Contents id3;
  id3.MajorVersion = 4;
  id3.Title = "Caf\xc3\xa9 \xe2\x82\xac";  // UTF-8, as TagLib gives it
  id3.Artist = "Artist";
  id3.Album = "Album";
  id3.Year = "2004";
  id3.Comment = "Said so";
  id3.Genre = "Jazz";
  report.Id3v2 = id3;
  TFormAdvancedInfo form;
  form.FillAdvancedInfo(report);
  QCOMPARE(VisibleTabs(form.PageControlInfo), (QStringList{"Frames", "Errors", "ID3"}));
  QCOMPARE(form.EditTitle->text(), QStringLiteral("Café €"));
  QCOMPARE(form.EditArtist->text(), QStringLiteral("Artist"));
  QCOMPARE(form.EditAlbum->text(), QStringLiteral("Album"));
  QCOMPARE(form.EditGenre->text(), QStringLiteral("Jazz - 2004"));
  QCOMPARE(form.EditComment->text(), QStringLiteral("Said so"));

  // An ID3v1 tag as well: its fields are the ones shown.
  SetTag(report, vestrak::testing::Id3v1("One", "Two", "Three", "", "", 13));
  // With both tags present, ID3v1 wins. Its year is empty, so the genre shows alone.
  form.FillAdvancedInfo(report);
  QCOMPARE(form.EditTitle->text(), QStringLiteral("One"));
  QCOMPARE(form.EditGenre->text(), QStringLiteral("Pop"));
}

// Both the OK button and Esc hide the form.
void TestAdvancedInfo::okAndEscapeClose() {
  TFormAdvancedInfo form;
  form.show();
  QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
  QVERIFY(!form.isVisible());
  form.show();
  QTest::keyClick(&form, Qt::Key_Escape);
  QVERIFY(!form.isVisible());
}

// Runs under the program's own TApplication.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestAdvancedInfo test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_advanced_info.moc"
