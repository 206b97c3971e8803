#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace vestrak::ui {

// One arrow of a spin button: steps once when pressed, again after 400 ms
// of holding and then every 100 ms (TSpinButton::SetRepeatTiming changes
// both). It never takes the keyboard focus, so clicking it leaves the focus
// where it was.
class TSpinArrow : public QAbstractButton {
  Q_OBJECT

 public:
  TSpinArrow(Qt::ArrowType arrow, QWidget* parent);

  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::ArrowType arrow_;
};

// The up/down spin button. UpClick and DownClick fire on every step of the
// matching arrow. The arrows split the height, the upper one taking the
// smaller half.
class TSpinButton : public QWidget {
  Q_OBJECT

 public:
  explicit TSpinButton(QWidget* parent);

  TSpinArrow* UpButton() const { return up_; }
  TSpinArrow* DownButton() const { return down_; }

  // How long either arrow must be held before it steps again, and how often
  // it steps after that. The defaults are TSpinArrow's 400 and 100 ms; tests
  // set their own, so that no test waits on the real ones.
  void SetRepeatTiming(int delay_ms, int interval_ms);

 signals:
  void UpClick();
  void DownClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TSpinArrow* up_;
  TSpinArrow* down_;
};

}  // namespace vestrak::ui
