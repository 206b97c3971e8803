// The link label: its look, what a click opens, the pressed colour, and
// "Copy" from the right-click menu. Links go to a recorder registered with
// QDesktopServices, never to a browser.
#include <QAction>
#include <QBitmap>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include "ui/application.h"
#include "ui/url_label.h"

using namespace vestrak::ui;

namespace {

// Colours the label is expected to show at rest (blue) and while pressed (purple). Each test
// compares against these, so a change to the label's defaults must be copied here.
const QColor kBlue(0, 0, 255);
const QColor kPurple(128, 0, 128);

// Only these schemes are routed to the recorder in initTestCase. A test link with any other scheme
// would go to the real desktop handler, so each scheme a test uses must appear here.
const char* const kSchemes[] = {"http", "https", "mailto"};

}  // namespace

// Stands in for the desktop: records every link it is asked to open, with
// the colour the watched label shows at that moment.
class LinkRecorder : public QObject {
  Q_OBJECT

 public:
  // opened and colours_when_opened only grow together while watched is set. A test's own slot can
  // also add "click" entries to events, so the order of events shows which came first.
  QList<QUrl> opened;
  QList<QColor> colours_when_opened;
  QStringList events;
  // A QPointer, because the recorder outlives each test's label. After cleanup deletes the window,
  // watched reads as null instead of pointing at a freed label.
  QPointer<TUrlLabel> watched;

 public slots:
  // QDesktopServices calls this by the name "Open" given in initTestCase. It must stay a slot with
  // that exact name and a const QUrl& parameter, or no handler is found.
  void Open(const QUrl& url) {
    opened.append(url);
    events.append(QStringLiteral("open"));
    if (watched) colours_when_opened.append(watched->FontColor());
  }
};

// Each test function runs between init and cleanup, which build a fresh window and label. The
// recorder is a member, so it lives across all functions and the registered handlers stay valid.
class TestUrlLabel : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void looksLikeALink();
  void handCursorIsOurBitmap();
  void clickOpensTheTarget_data();
  void clickOpensTheTarget();
  void clickEventFirstThenLinkInThePressedColour();
  void releaseOffTheLabelOpensNothing();
  void otherButtonsKeepTheColour_data();
  void otherButtonsKeepTheColour();
  void copyPutsTheCaptionOnTheClipboard_data();
  void copyPutsTheCaptionOnTheClipboard();

 private:
  LinkRecorder recorder_;
  QWidget* window_ = nullptr;
  TUrlLabel* label_ = nullptr;
};

void TestUrlLabel::initTestCase() {
  for (const char* scheme : kSchemes)
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder_, "Open");
}

// Unregisters the schemes before recorder_ is destroyed along with the test object, so
// QDesktopServices keeps no handler aimed at it.
void TestUrlLabel::cleanupTestCase() {
  for (const char* scheme : kSchemes)
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Clears all three recorder lists, so each test and each data row sees only its own opens and
// events.
void TestUrlLabel::init() {
  recorder_.opened.clear();
  recorder_.colours_when_opened.clear();
  recorder_.events.clear();
  window_ = new QWidget;
  window_->resize(300, 60);
  label_ = new TUrlLabel(window_);
  label_->setText(QStringLiteral("www.example.org/vestrak/"));
  // The caption has no scheme while URL does, so a click on the default label opens URL, not the
  // caption.
  label_->URL = QStringLiteral("https://www.example.org/vestrak/");
  label_->move(10, 10);
  label_->adjustSize();
  // Open reads this label's colour at the moment of opening.
  recorder_.watched = label_;
  window_->show();
}

// Deleting the window also deletes the label as its child, which turns recorder_.watched null.
void TestUrlLabel::cleanup() {
  delete window_;
  window_ = nullptr;
  label_ = nullptr;
}

void TestUrlLabel::looksLikeALink() {
  QCOMPARE(label_->FontColor(), kBlue);
  QVERIFY(label_->font().underline());
  QCOMPARE(label_->ActiveColor, kPurple);
  // The context menu must hold exactly one action, the copy item.
  QCOMPARE(label_->CopyMenu->actions(), QList<QAction*>{label_->CopyItem});
  QCOMPARE(label_->CopyItem->text(), QStringLiteral("Copy"));
  // Face and size still come from the window.
  window_->setFont(QFont(QStringLiteral("Liberation Serif"), 20));
  // Font propagation from the parent must not drop the underline: the size of 20 arrives and
  // underline is still set.
  QCOMPARE(label_->font().pointSize(), 20);
  QVERIFY(label_->font().underline());
}

void TestUrlLabel::handCursorIsOurBitmap() {
  const QCursor cursor = label_->cursor();
  QCOMPARE(cursor.shape(), Qt::BitmapCursor);
  QCOMPARE(cursor.hotSpot(), QPoint(5, 0));
  const QImage black = cursor.bitmap().toImage();
  const QImage opaque = cursor.mask().toImage();
  QCOMPARE(black.size(), QSize(32, 32));
  QCOMPARE(opaque.size(), QSize(32, 32));
  // The hot spot is the fingertip: the first drawn pixel of the top row,
  // and a black one. Both colours are drawn.
  int first_in_top_row = -1;
  // Scans right to left, so the last assignment is the leftmost opaque pixel. For example, opaque
  // pixels at 5 and 9 leave 5.
  for (int x = 31; x >= 0; --x)
    if (opaque.pixelIndex(x, 0) == 1) first_in_top_row = x;
  QCOMPARE(first_in_top_row, 5);
  QCOMPARE(black.pixelIndex(5, 0), 1);
  // Counts pixels where the mask index is 1 but the bitmap index is 0. More than 50 shows a filled
  // light area, not just an outline.
  int white = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      white += opaque.pixelIndex(x, y) == 1 && black.pixelIndex(x, y) == 0;
  QVERIFY(white > 50);
}

void TestUrlLabel::clickOpensTheTarget_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("opened");  // empty: nothing is opened
  QTest::newRow("URL given") << "https://www.example.org/a"
                             << "shown text"
                             << "https://www.example.org/a";
  QTest::newRow("e-mail with subject") << "mailto:vk@example.org?subject=Vestrak"
                                       << "vk@example.org"
                                       << "mailto:vk@example.org?subject=Vestrak";
  // A blank URL falls back to the caption as the target.
  QTest::newRow("blank URL opens the caption") << ""
                                               << "https://www.example.org/b"
                                               << "https://www.example.org/b";
  // A URL made only of whitespace and control codes counts as blank too.
  QTest::newRow("URL of blanks and control codes opens the caption") << " \t\x01\r\n "
                                                                     << "https://www.example.org/c"
                                                                     << "https://www.example.org/c";
  // Surrounding whitespace is trimmed, and the rest is still used as the URL.
  QTest::newRow("URL with blanks around is still the URL") << "  https://www.example.org/d\t"
                                                           << "shown text"
                                                           << "https://www.example.org/d";
  QTest::newRow("caption without scheme opens as a web address") << ""
                                                                 << "www.example.org"
                                                                 << "http://www.example.org";
  QTest::newRow("URL and caption blank open nothing") << ""
                                                      << ""
                                                      << "";
  // Blanks in both fields are treated like empty ones, so nothing opens.
  QTest::newRow("URL and caption of blanks open nothing") << "  "
                                                          << " \t "
                                                          << "";
}

void TestUrlLabel::clickOpensTheTarget() {
  QFETCH(QString, url);
  QFETCH(QString, caption);
  QFETCH(QString, opened);
  label_->URL = url;
  label_->setText(caption);
  label_->resize(120, 16);  // something to click on, also with no caption
  QTest::mouseClick(label_, Qt::LeftButton, {}, QPoint(5, 5));
  // An empty expected column means the recorder must have seen no open at all.
  if (opened.isEmpty()) {
    QCOMPARE(recorder_.opened, QList<QUrl>());
  } else {
    QCOMPARE(recorder_.opened, QList<QUrl>{QUrl(opened)});
  }
  // In every row, including those that open nothing, the colour is back to rest blue after
  // release.
  QCOMPARE(label_->FontColor(), kBlue);
}

void TestUrlLabel::clickEventFirstThenLinkInThePressedColour() {
  // Colours distinct from the defaults, so the test shows SetFontColor and ActiveColor are
  // honoured rather than the constants.
  const QColor red(200, 0, 0);
  const QColor green(0, 160, 0);
  label_->SetFontColor(red);
  label_->ActiveColor = green;
  connect(label_, &TUrlLabel::clicked, this,
          [this] { recorder_.events.append(QStringLiteral("click")); });

  QTest::mousePress(label_, Qt::LeftButton, {}, QPoint(5, 5));
  // Pressing alone switches to ActiveColor and neither emits clicked nor opens anything.
  QCOMPARE(label_->FontColor(), green);
  QVERIFY(recorder_.events.isEmpty());
  QTest::mouseRelease(label_, Qt::LeftButton, {}, QPoint(5, 5));
  // clicked is emitted before the link opens. The link opens while the label is still green, and
  // only after that does the label return to red.
  QCOMPARE(recorder_.events, (QStringList{"click", "open"}));
  QCOMPARE(recorder_.colours_when_opened, QList<QColor>{green});
  QCOMPARE(label_->FontColor(), red);
}

void TestUrlLabel::releaseOffTheLabelOpensNothing() {
  QTest::mousePress(label_, Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(label_->FontColor(), kPurple);
  // Releases 20 pixels past the right edge, outside the label. The press colour still reverts even
  // though nothing opens.
  QTest::mouseRelease(label_, Qt::LeftButton, {}, QPoint(label_->width() + 20, 5));
  QCOMPARE(recorder_.opened, QList<QUrl>());
  QCOMPARE(label_->FontColor(), kBlue);
}

void TestUrlLabel::otherButtonsKeepTheColour_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<bool>("menu");
  QTest::newRow("right button shows the menu") << Qt::RightButton << true;
  QTest::newRow("middle button does nothing") << Qt::MiddleButton << false;
}

void TestUrlLabel::otherButtonsKeepTheColour() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(bool, menu);
  const QColor red(200, 0, 0);
  label_->SetFontColor(red);
  // Non-left buttons never change the colour. The menu, for the right button, appears only on
  // release.
  QTest::mousePress(label_, button, {}, QPoint(5, 5));
  QCOMPARE(label_->FontColor(), red);
  QVERIFY(!label_->CopyMenu->isVisible());
  QTest::mouseRelease(label_, button, {}, QPoint(5, 5));
  QCOMPARE(label_->FontColor(), red);
  QCOMPARE(label_->CopyMenu->isVisible(), menu);
  QCOMPARE(recorder_.opened, QList<QUrl>());
  // Closed here so the next row starts with the menu hidden; closing an already hidden menu does
  // nothing.
  label_->CopyMenu->close();
}

void TestUrlLabel::copyPutsTheCaptionOnTheClipboard_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("caption");
  QTest::newRow("web link") << "https://www.example.org/vestrak/"
                            << "www.example.org/vestrak/";
  // For an e-mail link, Copy takes the caption, not the mailto URL with its subject.
  QTest::newRow("e-mail link copies the address alone") << "mailto:vk@example.org?subject=Vestrak"
                                                        << "vk@example.org";
}

void TestUrlLabel::copyPutsTheCaptionOnTheClipboard() {
  QFETCH(QString, url);
  QFETCH(QString, caption);
  label_->URL = url;
  label_->setText(caption);
  label_->adjustSize();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Preset to different text, so the final compare proves Copy actually wrote the caption.
  clipboard->setText(QStringLiteral("something else"));

  QTest::mouseClick(label_, Qt::RightButton, {}, QPoint(5, 5));
  QMenu* menu = label_->CopyMenu;
  QVERIFY(menu->isVisible());
  // Clicks the centre of the copy item's rectangle inside the shown menu.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(label_->CopyItem).center());
  QVERIFY(!menu->isVisible());
  QCOMPARE(clipboard->text(), caption);
  // Copying must not also open the link.
  QCOMPARE(recorder_.opened, QList<QUrl>());
}

int main(int argc, char** argv) {
  // The program's own application class is built before qExec. qExec then runs the private slots
  // in declaration order, calling each _data function before its test.
  TApplication app(argc, argv);
  TestUrlLabel test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_url_label.moc"
