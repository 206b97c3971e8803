#include "ui/window_font.h"

#include <QTabWidget>
#include <QWidget>

namespace vestrak::ui {

QFont WindowFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  // Liberation Sans sets text about 3% wider than the face the layouts
  // were drawn for; tightening it by as much keeps every caption inside
  // the width its control was given.
  font.setLetterSpacing(QFont::PercentageSpacing, 97);
  return font;
}

TWindowStyle::TWindowStyle(const QString& base_style) : QProxyStyle(base_style) {}

int TWindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
  switch (metric) {
    case PM_TabBarTabHSpace:
      return 12;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
      return 4;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QWidget* NewPage(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  pages->addTab(page, QString::fromUtf8(caption));
  return page;
}

}  // namespace vestrak::ui
