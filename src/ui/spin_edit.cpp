/*
 * Implements the spin edit and its text parser. TextToInteger is the only reader of the text:
 * Value, the steps and the focus-out check all go through it and then through Clamp. Every text
 * change enters TextWritten, which compares it with last_text_ before emitting OnChange. The arrow
 * keys and the spin button's signals both end in UpClick and DownClick.
 */
#include "ui/spin_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cstdint>

#include "ui/spin_button.h"

namespace vestrak::ui {

namespace {

constexpr int kSpinButtonWidth = 15;

int DigitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int digit = -1;
  if (u >= u'0' && u <= u'9') {
    digit = u - u'0';
  } else if (u >= u'a' && u <= u'f') {
    digit = u - u'a' + 10;
  } else if (u >= u'A' && u <= u'F') {
    digit = u - u'A' + 10;
  }
  // A digit is accepted only below the base, so "a" in decimal text gives -1 and makes the text no
  // number.
  return digit < base ? digit : -1;
}

bool IsEditingCharacter(QChar c) {
  // QChar::isDigit also accepts digits of other scripts, which DigitValue cannot read; the ASCII
  // test keeps typing and parsing in step.
  return c.isDigit() && c.unicode() < 128;
}

}  // namespace

std::optional<int> TextToInteger(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
             (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with nothing after it, such as "-" or "0x", is no number, and so is the empty
  // text.
  if (i == text.size()) return std::nullopt;

  // Decimal numbers must fit the signed range; hexadecimal ones fill all 32
  // bits, so $FFFFFFFF is -1.
  const std::int64_t limit = base == 10 ? (negative ? 2147483648LL : 2147483647LL) : 0xFFFFFFFFLL;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Testing after every digit keeps the magnitude below limit * 16 + 16, far inside 64 bits.
    // "2147483648" fails, while "-2147483648" passes.
    if (magnitude > limit) return std::nullopt;
  }
  // Hex digits are read as a signed 32-bit pattern: $80000000 gives -2147483648, and "-$FFFFFFFF"
  // gives -(-1) = 1.
  if (base == 16) magnitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QLineEdit(parent), spin_button_(new TSpinButton(this)) {
  // The right text margin keeps the text clear of the spin button that resizeEvent places there.
  setTextMargins(0, 0, kSpinButtonWidth, 0);
  connect(this, &QLineEdit::textChanged, this, &TSpinEdit::TextWritten);
  connect(spin_button_, &TSpinButton::UpClick, this, &TSpinEdit::UpClick);
  connect(spin_button_, &TSpinButton::DownClick, this, &TSpinEdit::DownClick);
}

int TSpinEdit::Clamp(int value) const {
  // The default bounds of 0 and 0 therefore leave every value unclamped.
  if (min_value_ == max_value_) return value;
  if (value < min_value_) return min_value_;
  if (value > max_value_) return max_value_;
  return value;
}

int TSpinEdit::Value() const {
  // A text with no number counts as the minimum: "" with bounds 5..9 gives 5.
  return Clamp(TextToInteger(text()).value_or(min_value_));
}

void TSpinEdit::SetValue(int value) {
  setText(QString::number(Clamp(value)));
}

void TSpinEdit::UpClick() {
  const int value = Value();
  // The step stops at INT32_MAX instead of overflowing.
  SetValue(value == INT32_MAX ? value : value + 1);
}

void TSpinEdit::DownClick() {
  const int value = Value();
  SetValue(value == INT32_MIN ? value : value - 1);
}

void TSpinEdit::TextWritten(const QString& text) {
  // A write that repeats the last text raises no OnChange.
  if (text == last_text_) return;
  last_text_ = text;
  emit OnChange(this);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    UpClick();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    DownClick();
    return;
  }
  // Typing is limited to digits, the signs and the decimal separator;
  // control keys (editing, clipboard, navigation) pass.
  const QString typed = event->text();
  // An empty text covers keys such as the arrows and Home. Ctrl or Meta combinations pass even
  // with printable text, so clipboard keys keep working.
  const bool control = typed.isEmpty() || typed.front().unicode() < 32 ||
                       typed.front().unicode() == 127 ||
                       (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  if (!control) {
    const QString separator = QLocale().decimalPoint();
    for (QChar c : typed) {
      if (!IsEditingCharacter(c) && c != QLatin1Char('+') && c != QLatin1Char('-') &&
          !separator.contains(c)) {
        // Accepting the event drops the key, so neither QLineEdit nor the parent sees it.
        event->accept();
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Switching to another window or opening a popup keeps this the window's
  // focus widget: only a real move of the focus counts as leaving.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  // Only an out-of-range number is rewritten, in its clamped decimal form: "0x20" with bounds
  // 0..10 becomes "10". A text with no number stays as typed.
  if (const auto number = TextToInteger(text()); number && Clamp(*number) != *number)
    SetValue(*number);
}

void TSpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  QStyleOptionFrame option;
  initStyleOption(&option);
  const int frame =
      hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
  // The button sits inside the frame against the right edge, over the margin reserved in the
  // constructor.
  spin_button_->setGeometry(width() - frame - kSpinButtonWidth, frame, kSpinButtonWidth,
                            height() - 2 * frame);
}

}  // namespace vestrak::ui
