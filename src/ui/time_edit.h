#pragma once

#include <QChar>
#include <QFrame>
#include <QLineEdit>

#include "core/base/limits.h"

class QLabel;

namespace vestrak::ui {

class TSpinButton;
class TTimeSpin;

// One two-digit field of a TTimeSpin. The control owns it and is its parent;
// the field's focus and key events go to the control's FieldEnter,
// FieldExit and FieldKeyPress. The value lives only in the text.
class TCustomEditMultiSpin : public QLineEdit {
  Q_OBJECT

 public:
  TCustomEditMultiSpin(TTimeSpin* owner, int max_value, int left, TCustomEditMultiSpin* next_field);

  // The next-larger field: it takes the carry of StepUp and the borrow of
  // StepDown. Not owned.
  TCustomEditMultiSpin* NextField;
  int MaxValue;

  // The text read as a number, without testing that its characters are
  // digits; any length other than one or two reads as 0.
  int RawValue() const;
  // RawValue limited to [0, MaxValue].
  int ClampedValue() const;
  // Writes the value, limited to [0, MaxValue], as two digits.
  void ShowValue(int value);
  // Adds one; wraps to 0 with a carry into NextField at the top. Returns
  // whether it wrapped.
  bool StepUp();
  // Subtracts one; wraps to MaxValue with a borrow from NextField at 0 or
  // below. Returns whether it wrapped.
  bool StepDown();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TTimeSpin* owner_;
};

// A bordered panel of fixed size holding several fields and an up/down spin
// button. The spin button never takes the focus; its arrows call UpClick and
// DownClick, which act on ActiveField.
class TCustomPanelMultiSpin : public QFrame {
  Q_OBJECT

 public:
  explicit TCustomPanelMultiSpin(QWidget* parent);
  ~TCustomPanelMultiSpin() override;

  virtual void UpClick() = 0;
  virtual void DownClick() = 0;

  // The control's own enabled state (a disabled parent does not change it).
  bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
  virtual void SetEnabled(bool enabled) { setEnabled(enabled); }

  static constexpr int kWidth = 69;
  static constexpr int kHeight = 22;

 protected:
  // Moves a child to a position given in the client area, inside the border.
  void PlaceInClientArea(QWidget* child, int left, int top, int width, int height);

  TSpinButton* SpinButton;
  // The field of this control that holds the focus, or none.
  TCustomEditMultiSpin* ActiveField = nullptr;
};

// The hours:minutes:seconds entry. Its value is the text of its three
// fields, read again on every call; the fields and the control's bounds are
// limited independently, so every read is clamped.
class TTimeSpin : public TCustomPanelMultiSpin {
  Q_OBJECT

 public:
  explicit TTimeSpin(QWidget* parent = nullptr);
  ~TTimeSpin() override;

  // The shown time in seconds, limited to [MinSeconds, MaxSeconds].
  int GetSeconds() const;
  // Limits the seconds to the bounds, shows them and raises OnChange.
  void SetSeconds(int seconds);
  // Sets the upper bound and the fields' maxima; shows and raises nothing.
  void SetMaxSeconds(int seconds);
  // Enabling shows the minimum and raises OnChange; disabling empties the
  // fields and raises nothing. Both run also when the state stays.
  void SetEnabled(bool enabled) override;

  void UpClick() override;
  void DownClick() override;

  // "+" steps up, "-" down, digits and backspace pass to the field, Enter
  // moves to the next field; everything else is swallowed. A null key
  // afterwards means the field does not get it.
  virtual void FieldKeyPress(TCustomEditMultiSpin* sender, QChar& key);
  void FieldEnter(TCustomEditMultiSpin* sender);
  void FieldExit(TCustomEditMultiSpin* sender);

 signals:
  void OnChange(QObject* sender);

 protected:
  int TotalSeconds() const;
  void ClearFields();
  void RaiseChange() { emit OnChange(this); }

  int MinSeconds = 0;
  int MaxSeconds = static_cast<int>(kMaxTimeSeconds);
  TCustomEditMultiSpin* HoursField;
  TCustomEditMultiSpin* MinutesField;
  TCustomEditMultiSpin* SecondsField;
  QLabel* FirstColon;
  QLabel* SecondColon;

 private:
  // Set while SetEnabled(false) applies the state: losing the focus to the
  // disabling is not the user leaving a field.
  bool disabling_ = false;
};

}  // namespace vestrak::ui
