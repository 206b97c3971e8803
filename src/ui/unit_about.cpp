#include "ui/unit_about.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <memory>

#include "ui/application.h"
#include "ui/url_label.h"
#include "ui/window_font.h"

namespace vestrak::ui {

namespace {

// The links. Captions show the web addresses without their scheme and the
// e-mail addresses without "mailto:".
constexpr const char* kMainPage = "https://www.example.org/software/vestrak/";
constexpr const char* kProPage = "https://www.example.org/vestrak/pro/";
constexpr const char* kRedirector = "https://go.example.org";
constexpr const char* kMirror = "https://mirror.example.org/vestrak/";
constexpr const char* kMirrorHost = "mirror.example.org";
constexpr const char* kEmail1 = "vk@example.org";
constexpr const char* kEmail2 = "feedback@example.org";

constexpr const char* kDisclaimer =
    "Vestrak comes as it is, without any warranty, express or implied, "
    "including any warranty that it suits a particular purpose.\n"
    "\n"
    "Saving in place rewrites your file. Keep a copy of every file you care "
    "about before you trim it.\n"
    "\n"
    "The author accepts no liability for lost data or any other damage that "
    "comes from using this program.";

QString WithoutScheme(const char* address) {
  QString text = QString::fromLatin1(address);
  return text.mid(text.indexOf(QLatin1String("://")) + 3);
}

// A label at its drawn place. A caption wider than drawn grows the label
// away from its aligned edge, so that nothing is cut off.
QLabel* NewLabel(QWidget* parent, const char* caption, QRect drawn,
                 Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setAlignment(alignment | Qt::AlignTop);
  const int width = qMax(drawn.width(), label->sizeHint().width());
  if (alignment & Qt::AlignRight) drawn.setLeft(drawn.right() + 1 - width);
  drawn.setWidth(width);
  label->setGeometry(drawn);
  return label;
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette colors = widget->palette();
  colors.setColor(QPalette::WindowText, color);
  widget->setPalette(colors);
}

// Link labels size themselves to their caption, so that only the text is a
// link.
TUrlLabel* NewUrlLabel(QWidget* parent, const char* name, const QString& caption,
                       const QString& url, int left, int top) {
  auto* label = new TUrlLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setText(caption);
  label->URL = url;
  label->move(left, top);
  label->adjustSize();
  return label;
}

// Moves a label of a row to its drawn left edge, or further right when the
// one before it came out wider than drawn, keeping the drawn gap.
void FollowOn(const QWidget* before, QWidget* label, int drawn_gap) {
  const int earliest = before->geometry().right() + 1 + drawn_gap;
  if (label->x() < earliest) label->move(earliest, label->y());
}

// The memos: read-only, out of the tab order, in the menu colour, with the
// arrow over them.
QPlainTextEdit* NewMemo(QWidget* page, QRect drawn) {
  auto* memo = new QPlainTextEdit(page);
  memo->setGeometry(drawn);
  memo->setReadOnly(true);
  memo->setFocusPolicy(Qt::ClickFocus);
  QPalette colors = memo->palette();
  colors.setColor(QPalette::Base, colors.color(QPalette::Window));
  memo->setPalette(colors);
  memo->viewport()->setCursor(Qt::ArrowCursor);
  // The narrow margin of classic edit controls: the texts then fit without
  // a scroll bar.
  memo->document()->setDocumentMargin(2);
  return memo;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  move(163, 134);

  LabelTitle = new QLabel(this);
  LabelTitle->setGeometry(16, 16, 79, 20);
  QFont title_font = WindowFont();
  title_font.setPixelSize(16);
  title_font.setBold(true);
  title_font.setUnderline(true);
  LabelTitle->setFont(title_font);
  SetTextColor(LabelTitle, QColor(128, 128, 128));
  LabelSoftType = new QLabel(this);
  LabelSoftType->setGeometry(27, 35, 69, 13);

  ButtonOK = new QPushButton(QStringLiteral("&Close"), this);
  ButtonOK->setGeometry(264, 16, 65, 25);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormAbout::ButtonOKClick);

  PageControl = new QTabWidget(this);
  PageControl->setGeometry(16, 64, 321, 153);
  TabSheetDescription = NewPage(PageControl, "TabSheetDescription", "Description");
  MemoDescription = NewMemo(TabSheetDescription, QRect(0, 1, 312, 124));
  TabSheetDisclaimer = NewPage(PageControl, "TabSheetDisclaimer", "Disclaimer");
  MemoDisclaimer = NewMemo(TabSheetDisclaimer, QRect(0, 1, 312, 124));
  MemoDisclaimer->setPlainText(QString::fromUtf8(kDisclaimer));
  PageControl->setCurrentWidget(TabSheetDescription);

  LabelMainURL = NewLabel(this, "Main URLs:", QRect(17, 232, 56, 13), Qt::AlignRight);
  SetTextColor(LabelMainURL, Qt::black);
  UrlLabelMainURL = NewUrlLabel(this, "UrlLabelMainURL", WithoutScheme(kMainPage),
                                QString::fromLatin1(kMainPage), 80, 232);
  LabelSlash = NewLabel(this, "/", QRect(261, 232, 5, 13));
  FollowOn(UrlLabelMainURL, LabelSlash, 6);
  UrlLabelPRO = NewUrlLabel(this, "UrlLabelPRO", QStringLiteral("PRO version"),
                            QString::fromLatin1(kProPage), 272, 232);
  FollowOn(LabelSlash, UrlLabelPRO, 6);

  LabelRedirector = NewLabel(this, "Redirector:", QRect(21, 248, 52, 13), Qt::AlignRight);
  UrlLabelRedirector = NewUrlLabel(this, "UrlLabelRedirector", WithoutScheme(kRedirector),
                                   QString::fromLatin1(kRedirector), 80, 248);
  LabelMirror = NewLabel(this, "Mirror:", QRect(172, 248, 29, 13), Qt::AlignRight);
  UrlLabelMirror = NewUrlLabel(this, "UrlLabelMirror", QString::fromLatin1(kMirrorHost),
                               QString::fromLatin1(kMirror), 208, 248);

  LabelEMail = NewLabel(this, "e-mail:", QRect(43, 272, 30, 13), Qt::AlignRight);
  SetTextColor(LabelEMail, Qt::black);
  const auto mailto = [](const char* address) {
    return QStringLiteral("mailto:") + QString::fromLatin1(address) + QStringLiteral("?subject=");
  };
  Url_email1 =
      NewUrlLabel(this, "Url_email1", QString::fromLatin1(kEmail1), mailto(kEmail1), 80, 272);
  LabelEmailOr = NewLabel(this, "or", QRect(152, 272, 9, 13));
  FollowOn(Url_email1, LabelEmailOr, 8);
  Url_email2 =
      NewUrlLabel(this, "Url_email2", QString::fromLatin1(kEmail2), mailto(kEmail2), 168, 272);
  FollowOn(LabelEmailOr, Url_email2, 7);

  setTabOrder(ButtonOK, PageControl);
}

void TFormAbout::ButtonOKClick() {
  close();
}

void FillAboutBox(TFormAbout& form, const QString& title) {
  form.LabelTitle->setText(title);
  // A longer caption widens the title rather than losing its end.
  form.LabelTitle->resize(qMax(form.LabelTitle->width(), form.LabelTitle->sizeHint().width()),
                          form.LabelTitle->height());
  form.LabelSoftType->setText(QStringLiteral("version " VESTRAK_VERSION_STRING));
  form.LabelSoftType->resize(
      qMax(form.LabelSoftType->width(), form.LabelSoftType->sizeHint().width()),
      form.LabelSoftType->height());

  for (const char* line : {
           "Vestrak  is a Linux utility that cleans and trims MP3s.",
           "",
           "Cleaning is useful on most MP3s and reduces the file size. Trimming is useful on "
           "files that contain unwanted noises or sounds. Note that Vestrak works precisely on "
           "MPEG frame boundaries.",
           "",
           "For more information, check out the URLs below.",
           "You are also welcome to send me feedback by e-mail.",
       })
    form.MemoDescription->appendPlainText(QString::fromUtf8(line));
  // Appending scrolls to the end; the reader starts at the top.
  form.MemoDescription->moveCursor(QTextCursor::Start);

  // A mail program then opens with the program's name as the subject.
  form.Url_email1->URL += QString::fromLatin1(kApplicationTitle);
  form.Url_email2->URL += QString::fromLatin1(kApplicationTitle);
}

void ShowAboutBox(QWidget* parent) {
  const auto form = std::make_unique<TFormAbout>(parent);
  FillAboutBox(*form,
               parent ? parent->window()->windowTitle() : QString::fromLatin1(kApplicationTitle));
  form->exec();
}

}  // namespace vestrak::ui
