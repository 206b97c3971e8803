// The about box: as drawn, its links and what they open and copy, and a
// fresh box, filled once, for every showing from the "A&bout" command.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "ui/application.h"
#include "ui/unit_about.h"
#include "ui/url_label.h"

using namespace vestrak::ui;

namespace {

// The URL schemes whose opening is handed to the recorder for the whole test case, so a link click
// records its URL instead of starting a browser or mail client. initTestCase and cleanupTestCase
// walk this same list, so every handler set here is also unset.
const char* const kSchemes[] = {"http", "https", "mailto"};

// The exact text the description memo must hold after each showing. It is compared whole, so every
// space and line break must match.
const QString kDescription = QStringLiteral(
    "Vestrak  is a Linux utility that cleans and trims MP3s.\n"
    "\n"
    "Cleaning is useful on most MP3s and reduces the file size. Trimming is useful on files that "
    "contain unwanted noises or sounds. Note that Vestrak works precisely on MPEG frame "
    "boundaries.\n"
    "\n"
    "For more information, check out the URLs below.\n"
    "You are also welcome to send me feedback by e-mail.");

// While it lives, hands every about box that comes up modally to a visitor
// and closes it afterwards if the visitor did not. The box runs its own
// event loop, in which the timer fires.
class AboutBoxVisitor : public QObject {
 public:
  // The zero interval makes the timer fire on each pass of whatever event loop is running,
  // including the modal loop that ShowAboutBox enters. Construct the visitor before ShowAboutBox
  // so the polling is already running when that loop starts.
  explicit AboutBoxVisitor(std::function<void(TFormAbout&)> visit) : visit_(std::move(visit)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &AboutBoxVisitor::Check);
    timer_.start();
  }

 private:
  // Visits each modal about box once. A box the visitor left open is then rejected, which ends its
  // modal loop so ShowAboutBox returns instead of hanging the test. visited_ is a QPointer and
  // reads null once its box is deleted, so a new box that reuses the same address is not taken for
  // the old one.
  void Check() {
    auto* form = qobject_cast<TFormAbout*>(QApplication::activeModalWidget());
    // Skips the tick when nothing modal is up, when the modal widget is not an about box, when it
    // is not shown yet, or when it was already visited.
    if (!form || !form->isVisible() || form == visited_) return;
    visited_ = form;
    visit_(*form);
    if (form->isVisible()) form->reject();
  }

  std::function<void(TFormAbout&)> visit_;
  // The last box handed to visit_. It is a QPointer, so it turns null when that box is deleted.
  QPointer<TFormAbout> visited_;
  // A member, so the polling stops when the visitor goes out of scope.
  QTimer timer_;
};

// The controls of one row of the box, left to right.
QList<QWidget*> Row(const TFormAbout& form, int top) {
  QList<QWidget*> row;
  // Only direct children of the form whose top is exactly at top are taken. Controls inside the
  // tab pages, or ones a pixel off, are left out.
  for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->y() == top) row.append(child);
  // Sorted by x, so neighbours in the list are neighbours on screen; everyTextShowsInFull relies
  // on this to check for overlap.
  std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  return row;
}

}  // namespace

// Stands in as the desktop URL handler. QDesktopServices calls the slot named "Open" by name, so
// it must be a real slot taking a const QUrl&.
class LinkRecorder : public QObject {
  Q_OBJECT

 public:
  // Every URL passed to Open, in order. init clears it before each test function and data row.
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.append(url); }
};

class TestAbout : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void boxAsDrawn();
  void everyTextShowsInFull();
  void eachLinkOpensAndCopies_data();
  void eachLinkOpensAndCopies();
  void everyShowingBuildsFillsAndFreesItsOwnBox_data();
  void everyShowingBuildsFillsAndFreesItsOwnBox();

 private:
  // Registered as the URL handler in initTestCase. cleanupTestCase removes the registration while
  // this member still lives.
  LinkRecorder recorder_;
};

void TestAbout::initTestCase() {
  for (const char* scheme : kSchemes)
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder_, "Open");
}

void TestAbout::cleanupTestCase() {
  for (const char* scheme : kSchemes)
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Runs before every test function and data row, so opened holds only the clicks of the current
// row.
void TestAbout::init() {
  recorder_.opened.clear();
}

// Checks a box never passed to FillAboutBox, so it sees only what construction sets up: geometry
// in pixels, colours, fonts and the fixed texts.
void TestAbout::boxAsDrawn() {
  TFormAbout form;
  QCOMPARE(form.windowTitle(), QStringLiteral("About"));
  QCOMPARE(form.size(), QSize(354, 291));
  QCOMPARE(form.ButtonOK->text(), QStringLiteral("&Close"));
  QCOMPARE(form.ButtonOK->geometry(), QRect(264, 16, 65, 25));
  QCOMPARE(form.LabelTitle->pos(), QPoint(16, 16));
  QCOMPARE(form.LabelTitle->palette().color(QPalette::WindowText), QColor(128, 128, 128));
  QCOMPARE(form.LabelTitle->font().pixelSize(), 16);
  QVERIFY(form.LabelTitle->font().bold());
  QVERIFY(form.LabelTitle->font().underline());
  QCOMPARE(form.LabelSoftType->pos(), QPoint(27, 35));

  QCOMPARE(form.PageControl->geometry(), QRect(16, 64, 321, 153));
  QCOMPARE(form.PageControl->count(), 2);
  QCOMPARE(form.PageControl->tabText(0), QStringLiteral("Description"));
  QCOMPARE(form.PageControl->tabText(1), QStringLiteral("Disclaimer"));
  QCOMPARE(form.PageControl->currentWidget(), form.TabSheetDescription);
  form.show();
  for (QPlainTextEdit* memo : {form.MemoDescription, form.MemoDisclaimer}) {
    // Both memos sit at the same place in their own page and, by the next check, lie wholly inside
    // it.
    QCOMPARE(memo->geometry(), QRect(0, 1, 312, 124));
    QVERIFY(memo->parentWidget()->rect().contains(memo->geometry()));
    QVERIFY(memo->isReadOnly());
    // Neither memo can be reached with Tab. Each shows an arrow instead of a text cursor and has
    // the window colour as its base.
    QVERIFY(!(memo->focusPolicy() & Qt::TabFocus));
    QCOMPARE(memo->viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(memo->palette().color(QPalette::Base), form.palette().color(QPalette::Window));
  }
  // The description comes only from FillAboutBox, so an unfilled box shows none; the disclaimer is
  // there from construction.
  QVERIFY(form.MemoDescription->toPlainText().isEmpty());
  QVERIFY(form.MemoDisclaimer->toPlainText().contains(QStringLiteral("without any warranty")));

  // Each caption must end at the given column. QRect::right() is left + width - 1, so a label at x
  // 16 that is 57 wide ends at 72.
  const struct {
    QLabel* label;
    const char* caption;
    int right;
  } right_aligned[] = {
      {form.LabelMainURL, "Main URLs:", 72},
      {form.LabelRedirector, "Redirector:", 72},
      {form.LabelMirror, "Mirror:", 200},
      {form.LabelEMail, "e-mail:", 72},
  };
  for (const auto& row : right_aligned) {
    QCOMPARE(row.label->text(), QString::fromLatin1(row.caption));
    QCOMPARE(row.label->geometry().right(), row.right);
    QVERIFY(row.label->alignment() & Qt::AlignRight);
  }
  QCOMPARE(form.LabelMainURL->palette().color(QPalette::WindowText), QColor(Qt::black));
  QCOMPARE(form.LabelEMail->palette().color(QPalette::WindowText), QColor(Qt::black));
  QCOMPARE(form.LabelSlash->text(), QStringLiteral("/"));
  QCOMPARE(form.LabelEmailOr->text(), QStringLiteral("or"));
  QCOMPARE(form.UrlLabelPRO->text(), QStringLiteral("PRO version"));

  // The link labels keep their drawn place; those after an address that
  // came out wider than drawn move right only.
  const struct {
    TUrlLabel* link;
    QPoint drawn;
  } links[] = {
      {form.UrlLabelMainURL, {80, 232}},    {form.UrlLabelPRO, {272, 232}},
      {form.UrlLabelRedirector, {80, 248}}, {form.UrlLabelMirror, {208, 248}},
      {form.Url_email1, {80, 272}},         {form.Url_email2, {168, 272}},
  };
  for (const auto& link : links) {
    QCOMPARE(link.link->y(), link.drawn.y());
    // A link may sit further right than drawn, when the address before it came out wider, but
    // never further left.
    QVERIFY(link.link->x() >= link.drawn.x());
    QCOMPARE(link.link->cursor().shape(), Qt::BitmapCursor);
    // A bitmap cursor whose hot spot is 5 pixels in from the left, on the top row.
    QCOMPARE(link.link->cursor().hotSpot(), QPoint(5, 0));
    QCOMPARE(link.link->FontColor(), QColor(0, 0, 255));
    QVERIFY(link.link->font().underline());
  }
  // The first link of each row has nothing before it, so it stays exactly at its drawn x.
  QCOMPARE(form.UrlLabelMainURL->x(), 80);
  QCOMPARE(form.UrlLabelRedirector->x(), 80);
  QCOMPARE(form.Url_email1->x(), 80);

  // Esc closes the box, as "&Close" does.
  QTest::keyClick(&form, Qt::Key_Escape);
  QVERIFY(!form.isVisible());
}

// Fills the box with the program's caption and checks that no text is cut. The memos have no
// scroll range, each label's preferred width fits its width, and each control lies inside the
// form, clear of its left neighbour.
void TestAbout::everyTextShowsInFull() {
  TFormAbout form;
  FillAboutBox(form, QStringLiteral("Vestrak"));
  form.show();
  // Each page is made current in turn, and processEvents lets it lay out before the scroll ranges
  // are read.
  for (QWidget* page : {form.TabSheetDisclaimer, form.TabSheetDescription}) {
    form.PageControl->setCurrentWidget(page);
    QCoreApplication::processEvents();
    const auto* memo = page->findChild<QPlainTextEdit*>();
    // A maximum of 0 means the whole text fits without scrolling.
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
  }
  // The tops of the title row, the version row and the three link rows that boxAsDrawn places at
  // 232, 248 and 272.
  for (int top : {16, 35, 232, 248, 272}) {
    const QList<QWidget*> row = Row(form, top);
    // A top that matched no control would make every check below pass without testing anything.
    QVERIFY(!row.isEmpty());
    for (qsizetype i = 0; i < row.size(); ++i) {
      const QWidget* control = row[i];
      const QString what =
          QStringLiteral("%1 in the row at %2").arg(control->objectName()).arg(top);
      if (const auto* label = qobject_cast<const QLabel*>(control))
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
      QVERIFY2(form.rect().contains(control->geometry()), qPrintable(what));
      // right() is the last pixel column, so the strict < allows touching but not overlap. A
      // neighbour ending at 79 lets the next control start at 80.
      if (i > 0) QVERIFY2(row[i - 1]->geometry().right() < control->x(), qPrintable(what));
    }
  }
}

// Each row names a link by objectName, gives the text it must show and the URL a left click must
// open. Copying must give the shown text, not the URL; for example, the mirror shows only its
// host.
void TestAbout::eachLinkOpensAndCopies_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("target");
  QTest::newRow("main page") << "UrlLabelMainURL"
                             << "www.example.org/software/vestrak/"
                             << "https://www.example.org/software/vestrak/";
  QTest::newRow("PRO version") << "UrlLabelPRO"
                               << "PRO version"
                               << "https://www.example.org/vestrak/pro/";
  QTest::newRow("redirector") << "UrlLabelRedirector"
                              << "go.example.org"
                              << "https://go.example.org";
  QTest::newRow("mirror shows its host") << "UrlLabelMirror"
                                         << "mirror.example.org"
                                         << "https://mirror.example.org/vestrak/";
  QTest::newRow("first e-mail") << "Url_email1"
                                << "vk@example.org"
                                << "mailto:vk@example.org?subject=Vestrak";
  QTest::newRow("second e-mail") << "Url_email2"
                                 << "feedback@example.org"
                                 << "mailto:feedback@example.org?subject=Vestrak";
}

// The visitor works inside the box's modal loop and only stores results in locals. The comparisons
// come after ShowAboutBox returns, because a failing QCOMPARE inside the lambda would return from
// the lambda alone.
void TestAbout::eachLinkOpensAndCopies() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QString, target);
  QWidget main_window;
  main_window.setWindowTitle(QStringLiteral("Vestrak"));
  main_window.show();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Preset so that a copy which did nothing leaves this text and the comparison fails, rather than
  // some earlier content passing by chance.
  clipboard->setText(QStringLiteral("something else"));

  QString shown;
  QList<QUrl> opened;
  QString copied;
  bool closed = false;
  AboutBoxVisitor visitor([&](TFormAbout& form) {
    auto* link = form.findChild<TUrlLabel*>(name);
    // With no such link the locals stay empty, the checks below fail, and the visitor rejects the
    // still-visible box.
    if (!link) return;
    shown = link->text();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 5));
    // Taken right after the left click, so a URL opened by the right click would show up as a
    // second entry and fail the comparison.
    opened = recorder_.opened;
    QTest::mouseClick(link, Qt::RightButton, {}, QPoint(3, 5));
    QMenu* menu = link->CopyMenu;
    // The copy item is clicked at its centre only if the right click brought the menu up.
    // Otherwise the clipboard keeps its preset text.
    if (menu->isVisible())
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(link->CopyItem).center());
    copied = clipboard->text();
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    // Records whether the Close button hid the box; this is checked after the loop ends.
    closed = !form.isVisible();
  });
  ShowAboutBox(&main_window);

  QCOMPARE(shown, caption);
  QCOMPARE(opened, QList<QUrl>{QUrl(target)});
  QCOMPARE(copied, caption);
  QVERIFY(closed);
}

// Two main window captions. The longer one checks that the title label still fits its text.
void TestAbout::everyShowingBuildsFillsAndFreesItsOwnBox_data() {
  QTest::addColumn<QString>("title");
  QTest::newRow("the program's caption") << "Vestrak";
  QTest::newRow("a longer caption shows in full") << "Vestrak - a longer caption";
}

// Shows the box twice over the same window and records each showing, then checks them all once
// both showings are over.
void TestAbout::everyShowingBuildsFillsAndFreesItsOwnBox() {
  QFETCH(QString, title);
  struct Showing {
    QPointer<TFormAbout> form;
    bool modal_over_main_window = false;
    QString title;
    bool title_in_full = false;
    QString soft_type;
    QString description;
    QStringList email_urls;
  };
  QList<Showing> showings;

  QWidget main_window;
  main_window.setWindowTitle(title);
  main_window.show();
  AboutBoxVisitor visitor([&](TFormAbout& form) {
    Showing showing;
    showing.form = &form;
    // The box must be modal and parented to the window passed to ShowAboutBox.
    showing.modal_over_main_window = form.isModal() && form.parentWidget() == &main_window;
    showing.title = form.LabelTitle->text();
    showing.title_in_full = form.LabelTitle->sizeHint().width() <= form.LabelTitle->width();
    showing.soft_type = form.LabelSoftType->text();
    showing.description = form.MemoDescription->toPlainText();
    showing.email_urls = {form.Url_email1->URL, form.Url_email2->URL};
    showings.append(showing);
    // Esc ends the modal loop here, so the visitor's own reject is skipped.
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  ShowAboutBox(&main_window);
  ShowAboutBox(&main_window);

  // Two entries need two distinct boxes, since the visitor skips a box it has already visited.
  QCOMPARE(showings.size(), 2);
  for (const Showing& showing : showings) {
    // A null pointer after ShowAboutBox returns means the box was deleted, not merely hidden.
    QVERIFY(showing.form.isNull());  // freed once shown
    QVERIFY(showing.modal_over_main_window);
    QCOMPARE(showing.title, title);
    QVERIFY(showing.title_in_full);
    QVERIFY2(QRegularExpression(QStringLiteral("^version \\d+\\.\\d+\\.\\d+$"))
                 .match(showing.soft_type)
                 .hasMatch(),
             qPrintable(showing.soft_type));
    QCOMPARE(showing.description, kDescription);
    QCOMPARE(showing.email_urls, (QStringList{"mailto:vk@example.org?subject=Vestrak",
                                              "mailto:feedback@example.org?subject=Vestrak"}));
  }
  // Nothing of either showing is left as a child of the main window.
  QCOMPARE(main_window.findChildren<TFormAbout*>(), QList<TFormAbout*>());
}

// Runs under the program's own TApplication rather than a plain QApplication.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestAbout test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_about.moc"
