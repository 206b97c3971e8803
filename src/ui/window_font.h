#pragma once

#include <QFont>
#include <QProxyStyle>

class QTabWidget;
class QWidget;

namespace vestrak::ui {

// The font of every window: a sans-serif face at 11 pixels, the size the
// windows' pixel layouts are drawn for. Liberation Sans (Arial's metrics)
// fits them best; without it the system's sans-serif face stands in.
QFont WindowFont();

// The application's style with the spacing of classic dialogs: tabs and
// check box captions as tight as the windows' pixel layouts expect.
class TWindowStyle : public QProxyStyle {
  Q_OBJECT

 public:
  explicit TWindowStyle(const QString& base_style);

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

// A new page of a dialog's page control, named for tests and screenshots.
QWidget* NewPage(QTabWidget* pages, const char* name, const char* caption);

}  // namespace vestrak::ui
