#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

namespace vestrak::ui {

class TSpinButton;

// Reads a whole text as a signed 32-bit integer the way the spin edit does:
// leading blanks are skipped, one "+" or "-" may follow, then decimal
// digits, or hexadecimal ones behind "$" or "0x". Anything else (the empty
// text, a trailing blank, a decimal separator, a number beyond 32 bits)
// is no number.
std::optional<int> TextToInteger(const QString& text);

// The integer spin edit: a line edit with an up/down spin button inside its
// right edge. Unlike QSpinBox it holds any text (the entries rely on reading
// "no number"), and OnChange fires synchronously on every change of the
// text, typed, pasted or set by the program, and never when a write leaves
// the text as it was.
//
// Bounds are enforced only when the program sets the value, when a step is
// taken and when the focus leaves; none of these clamp while the minimum
// equals the maximum.
class TSpinEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  int MinValue() const { return min_value_; }
  int MaxValue() const { return max_value_; }
  void SetMinValue(int value) { min_value_ = value; }
  void SetMaxValue(int value) { max_value_ = value; }

  // The number in the text, or the minimum when the text holds no number,
  // clamped to the bounds.
  int Value() const;
  // Writes the decimal text of the value clamped to the bounds.
  void SetValue(int value);

  // The arrow keys and the spin button: one up or down from Value().
  void UpClick();
  void DownClick();

  TSpinButton* SpinButton() const { return spin_button_; }

 signals:
  void OnChange(QObject* sender);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int Clamp(int value) const;
  void TextWritten(const QString& text);

  int min_value_ = 0;
  int max_value_ = 0;
  QString last_text_;
  TSpinButton* spin_button_;
};

}  // namespace vestrak::ui
