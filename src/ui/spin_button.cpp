#include "ui/spin_button.h"

#include <QPainter>
#include <QStyleOption>

namespace vestrak::ui {

TSpinArrow::TSpinArrow(Qt::ArrowType arrow, QWidget* parent)
    : QAbstractButton(parent), arrow_(arrow) {
  setFocusPolicy(Qt::NoFocus);
  setAutoRepeat(true);
  setAutoRepeatDelay(kRepeatDelayMs);
  setAutoRepeatInterval(kRepeatIntervalMs);
}

void TSpinArrow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton panel;
  panel.initFrom(this);
  panel.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &painter, this);

  // A small solid triangle, centred; its base is at most 7 pixels wide so
  // that it reads the same at every height the control is given.
  const int base = qMin(7, qMax(3, (qMin(width(), 2 * height()) - 4) | 1));
  const int tall = (base + 1) / 2;
  const int left = (width() - base) / 2;
  const int top = (height() - tall) / 2 + (isDown() ? 1 : 0);
  QPolygon triangle;
  if (arrow_ == Qt::UpArrow) {
    triangle << QPoint(left, top + tall) << QPoint(left + base, top + tall)
             << QPoint(left + base / 2, top) << QPoint(left + base / 2 + 1, top);
  } else {
    triangle << QPoint(left, top) << QPoint(left + base, top)
             << QPoint(left + base / 2 + 1, top + tall) << QPoint(left + base / 2, top + tall);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawPolygon(triangle);
}

TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent),
      up_(new TSpinArrow(Qt::UpArrow, this)),
      down_(new TSpinArrow(Qt::DownArrow, this)) {
  setFocusPolicy(Qt::NoFocus);
  // With auto-repeat on, "pressed" comes once on the press and once after
  // every repeat interval: exactly one step each.
  connect(up_, &QAbstractButton::pressed, this, &TSpinButton::UpClick);
  connect(down_, &QAbstractButton::pressed, this, &TSpinButton::DownClick);
}

void TSpinButton::SetRepeatTiming(int delay_ms, int interval_ms) {
  for (TSpinArrow* arrow : {up_, down_}) {
    arrow->setAutoRepeatDelay(delay_ms);
    arrow->setAutoRepeatInterval(interval_ms);
  }
}

void TSpinButton::resizeEvent(QResizeEvent*) {
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace vestrak::ui
