#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QString>

class QAction;
class QMenu;
class QMouseEvent;

namespace vestrak::ui {

// The pointing hand that link labels show, our own 32 x 32 monochrome
// bitmap from the resources with its hot spot on the fingertip (5, 0).
// Loaded afresh on every call.
QCursor LoadHandCursor();

// Hands a link target to the desktop, as a user would type it: a text with
// a scheme is taken as it stands, one without (www.example.org) is read as
// a web address. The desktop's answer is not examined, so a link that
// cannot be opened passes without a message.
void OpenLinkTarget(const QString& target);

// A label that behaves as a hyperlink: hand cursor, blue underlined text,
// ActiveColor while the left button is held on it, opens URL (or, when URL
// is blank, its caption) on a click, and offers "Copy" of its caption on a
// right click. A left-button release that did not follow a press on the
// label opens nothing and leaves the colour alone.
class TUrlLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TUrlLabel(QWidget* parent = nullptr);

  // The link target; when blank the caption serves as target.
  QString URL;

 private:
  // The font colour in force before the last left-button press.
  QColor SavedColor;

 public:
  // The font colour while the left button is held down on the label.
  QColor ActiveColor;
  // The right-click menu and its single item "Copy"; the label owns both.
  QMenu* CopyMenu;
  QAction* CopyItem;

  QColor FontColor() const;
  void SetFontColor(const QColor& color);

  // The click: the clicked() signal first, then the link is opened.
  void Click();
  // Puts the caption, the text shown and not URL, on the clipboard.
  void CopyClick();

 signals:
  // The label's own click event; runs before the link is opened.
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Whether the left button went down on this label and is still held.
  bool left_pressed_ = false;
};

}  // namespace vestrak::ui
