#include "ui/url_label.h"

#include <QAction>
#include <QBitmap>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include "ui/application.h"

// The resources live in a static library; a static initializer there is
// dropped by the linker unless something names it, so name it here, in the
// global namespace as the macro requires.
static void InitAboutResources() {
  Q_INIT_RESOURCE(about);
}

namespace vestrak::ui {

namespace {

// Where the drawn pointing hand sits on its 32 x 32 square.
constexpr int kHandHotSpotX = 5;
constexpr int kHandHotSpotY = 0;

// The link colours of classic dialogs.
const QColor kLinkColor(0, 0, 255);
const QColor kPressedLinkColor(128, 0, 128);

// Links and typed text count characters of code 32 or less (blanks, tabs,
// line ends, other control codes) as nothing at either end.
QString TrimControls(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

QCursor LoadHandCursor() {
  InitAboutResources();
  const QImage drawing(QStringLiteral(":/vestrak/hand_cursor.xpm"));
  // Black pixels draw black, white ones white, and only the drawn pixels
  // are opaque: a monochrome cursor as the window systems know it.
  const QBitmap black =
      QBitmap::fromImage(drawing.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskOutColor));
  const QBitmap opaque = QBitmap::fromImage(drawing.createAlphaMask());
  return QCursor(black, opaque, kHandHotSpotX, kHandHotSpotY);
}

void OpenLinkTarget(const QString& target) {
  QUrl url(target, QUrl::TolerantMode);
  if (!url.isValid() || url.scheme().isEmpty()) url = QUrl::fromUserInput(target);
  QDesktopServices::openUrl(url);
}

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent) {
  setCursor(LoadHandCursor());
  ActiveColor = kPressedLinkColor;
  SetFontColor(kLinkColor);
  // Only the underline is the label's own; face and size follow the parent.
  QFont underlined;
  underlined.setUnderline(true);
  setFont(underlined);

  CopyMenu = new QMenu(this);
  CopyItem = new QAction(QStringLiteral("Copy"), CopyMenu);
  connect(CopyItem, &QAction::triggered, this, [this] { RunHandler([this] { CopyClick(); }); });
  CopyMenu->addAction(CopyItem);
  // Every right-button event comes to this label, none goes to a parent's
  // context menu; the menu opens on the release.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

QColor TUrlLabel::FontColor() const {
  return palette().color(QPalette::WindowText);
}

void TUrlLabel::SetFontColor(const QColor& color) {
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, color);
  setPalette(colors);
}

void TUrlLabel::Click() {
  emit clicked();
  const QString target = TrimControls(URL).isEmpty() ? text() : URL;
  // The target goes to the desktop untrimmed; the test only decides
  // whether there is anything to open at all.
  if (!TrimControls(target).isEmpty()) OpenLinkTarget(target);
}

void TUrlLabel::CopyClick() {
  QGuiApplication::clipboard()->setText(text());
}

void TUrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    left_pressed_ = true;
    SavedColor = FontColor();
    SetFontColor(ActiveColor);
  }
  event->accept();
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::RightButton) {
    CopyMenu->popup(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton || !left_pressed_) return;
  left_pressed_ = false;
  // The link opens while the label still shows the pressed colour.
  if (rect().contains(event->position().toPoint())) RunHandler([this] { Click(); });
  SetFontColor(SavedColor);
}

}  // namespace vestrak::ui
