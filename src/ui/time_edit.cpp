#include "ui/time_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>

#include "ui/spin_button.h"
#include "ui/window_font.h"

namespace vestrak::ui {

namespace {

// Every field and label sits one pixel below the top of the client area.
constexpr int kRowTop = 1;
constexpr int kFieldSize = 13;
constexpr int kHoursLeft = 1;
constexpr int kMinutesLeft = 17;
constexpr int kSecondsLeft = 33;
constexpr int kFirstColonLeft = 14;
constexpr int kSecondColonLeft = 30;

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;

// The control keeps focus-dependent state: switching to another window or
// opening a popup leaves the field the window's focus widget, so only a real
// move of the focus counts.
bool IsRealFocusChange(const QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomEditMultiSpin

TCustomEditMultiSpin::TCustomEditMultiSpin(TTimeSpin* owner, int max_value, int left,
                                           TCustomEditMultiSpin* next_field)
    : QLineEdit(owner), NextField(next_field), MaxValue(max_value), owner_(owner) {
  setFrame(false);
  setFont(WindowFont());
  setMaxLength(2);
  // QLineEdit keeps two pixels clear on either side of its text; the field
  // is only as wide as its two digits, so give those pixels back.
  setTextMargins(-2, 0, -2, 0);
  const int border = owner->frameWidth();
  setGeometry(border + left, border + kRowTop, kFieldSize, kFieldSize);
  ShowValue(0);
}

int TCustomEditMultiSpin::RawValue() const {
  const QString t = text();
  const int zero = u'0';
  if (t.size() == 1) return t[0].unicode() - zero;
  if (t.size() == 2) return (t[0].unicode() - zero) * 10 + (t[1].unicode() - zero);
  return 0;
}

int TCustomEditMultiSpin::ClampedValue() const {
  int v = RawValue();
  if (v < 0) v = 0;
  if (v > MaxValue) v = MaxValue;
  return v;
}

void TCustomEditMultiSpin::ShowValue(int value) {
  if (value < 0) value = 0;
  if (value > MaxValue) value = MaxValue;
  const QChar digits[2] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
  setText(QString(digits, 2));
}

bool TCustomEditMultiSpin::StepUp() {
  const int v = ClampedValue();
  if (v >= MaxValue) {
    ShowValue(0);
    if (NextField) NextField->StepUp();
    return true;
  }
  ShowValue(v + 1);
  return false;
}

bool TCustomEditMultiSpin::StepDown() {
  const int r = RawValue();
  if (r <= 0) {
    ShowValue(MaxValue);
    if (NextField) NextField->StepDown();
    return true;
  }
  // A text above the maximum steps down to the maximum, without a borrow.
  ShowValue(r > MaxValue ? MaxValue : r - 1);
  return false;
}

void TCustomEditMultiSpin::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (IsRealFocusChange(event)) owner_->FieldEnter(this);
}

void TCustomEditMultiSpin::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (IsRealFocusChange(event)) owner_->FieldExit(this);
}

void TCustomEditMultiSpin::keyPressEvent(QKeyEvent* event) {
  // Turn the key into the character it types. Keys that type nothing
  // (cursor movement, Delete) go to the line edit; Esc and Tab belong to the
  // dialog and the focus chain.
  QChar key;
  const int code = event->key();
  const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (code == Qt::Key_Return || code == Qt::Key_Enter) {
    key = QChar(kEnter);
  } else if (code == Qt::Key_Backspace) {
    key = QChar(kBackspace);
  } else if (code == Qt::Key_Escape || code == Qt::Key_Tab || code == Qt::Key_Backtab) {
    QLineEdit::keyPressEvent(event);
    return;
  } else if (control && code >= Qt::Key_A && code <= Qt::Key_Z) {
    // Ctrl+letter types a control character, which the table swallows: the
    // clipboard keys included.
    key = QChar(static_cast<char16_t>(code - Qt::Key_A + 1));
  } else if (!control && !event->text().isEmpty()) {
    key = event->text().front();
  } else {
    QLineEdit::keyPressEvent(event);
    return;
  }

  owner_->FieldKeyPress(this, key);
  if (key.isNull()) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// TCustomPanelMultiSpin

TCustomPanelMultiSpin::TCustomPanelMultiSpin(QWidget* parent) : QFrame(parent) {
  setFixedSize(kWidth, kHeight);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);

  SpinButton = new TSpinButton(this);
  PlaceInClientArea(SpinButton, 50, 1, 15, 17);
  connect(SpinButton, &TSpinButton::UpClick, this, [this] { UpClick(); });
  connect(SpinButton, &TSpinButton::DownClick, this, [this] { DownClick(); });
}

TCustomPanelMultiSpin::~TCustomPanelMultiSpin() {
  delete SpinButton;
}

void TCustomPanelMultiSpin::PlaceInClientArea(QWidget* child, int left, int top, int width,
                                              int height) {
  const int border = frameWidth();
  child->setGeometry(border + left, border + top, width, height);
}

// ---------------------------------------------------------------------------
// TTimeSpin

TTimeSpin::TTimeSpin(QWidget* parent) : TCustomPanelMultiSpin(parent) {
  // The layout is drawn for the window font; a form cannot change it.
  setFont(WindowFont());

  // Tab order inside the control: seconds, minutes, hours; the spin button
  // is no tab stop. The focus chain follows creation (QWidget::setTabOrder
  // cannot move a widget that precedes its new neighbour in Qt 6.4), so the
  // fields are created in that order and linked to their next-larger field
  // afterwards.
  SecondsField = new TCustomEditMultiSpin(this, 59, kSecondsLeft, nullptr);
  MinutesField = new TCustomEditMultiSpin(this, 59, kMinutesLeft, nullptr);
  HoursField = new TCustomEditMultiSpin(this, 99, kHoursLeft, nullptr);
  SecondsField->NextField = MinutesField;
  MinutesField->NextField = HoursField;
  HoursField->setObjectName(QStringLiteral("HoursField"));
  MinutesField->setObjectName(QStringLiteral("MinutesField"));
  SecondsField->setObjectName(QStringLiteral("SecondsField"));
  // The control itself hands the focus to its seconds.
  setFocusProxy(SecondsField);

  FirstColon = new QLabel(QStringLiteral(":"), this);
  SecondColon = new QLabel(QStringLiteral(":"), this);
  // The colons size themselves to their text.
  const int colon_width = FirstColon->fontMetrics().horizontalAdvance(QLatin1Char(':'));
  PlaceInClientArea(FirstColon, kFirstColonLeft, kRowTop, colon_width, kFieldSize);
  PlaceInClientArea(SecondColon, kSecondColonLeft, kRowTop, colon_width, kFieldSize);
}

TTimeSpin::~TTimeSpin() {
  // The fields call back into this control on focus changes: let none of
  // them outlive it.
  delete HoursField;
  delete MinutesField;
  delete SecondsField;
  delete FirstColon;
  delete SecondColon;
}

int TTimeSpin::TotalSeconds() const {
  return (HoursField->ClampedValue() * 60 + MinutesField->ClampedValue()) * 60 +
         SecondsField->ClampedValue();
}

int TTimeSpin::GetSeconds() const {
  int s = TotalSeconds();
  if (s < MinSeconds) s = MinSeconds;
  if (s > MaxSeconds) s = MaxSeconds;
  return s;
}

void TTimeSpin::SetSeconds(int seconds) {
  if (seconds < MinSeconds) seconds = MinSeconds;
  if (seconds > MaxSeconds) seconds = MaxSeconds;
  SecondsField->ShowValue(seconds % 60);
  MinutesField->ShowValue((seconds / 60) % 60);
  HoursField->ShowValue(seconds / 3600);
  RaiseChange();
}

void TTimeSpin::SetMaxSeconds(int seconds) {
  MaxSeconds = seconds;
  // The hours field shows two digits, so its maximum stays within 99.
  HoursField->MaxValue = qBound(0, seconds / 3600, 99);
  MinutesField->MaxValue = seconds >= 3600 ? 59 : qMax(0, seconds / 60);
  SecondsField->MaxValue = seconds >= 60 ? 59 : qMax(0, seconds);
}

void TTimeSpin::SetEnabled(bool enabled) {
  disabling_ = !enabled;
  TCustomPanelMultiSpin::SetEnabled(enabled);
  disabling_ = false;
  if (enabled) {
    SetSeconds(0);
  } else {
    ClearFields();
  }
}

void TTimeSpin::ClearFields() {
  SecondsField->clear();
  MinutesField->clear();
  HoursField->clear();
}

void TTimeSpin::UpClick() {
  if (!ActiveField || ActiveField->MaxValue == 0) ActiveField = SecondsField;
  ActiveField->setFocus(Qt::OtherFocusReason);
  const int before = TotalSeconds();
  ActiveField->StepUp();
  const int after = TotalSeconds();
  // Stepping up never wraps round to small values: at or past the top the
  // control lands on its maximum.
  if (after < before || after > MaxSeconds) {
    SetSeconds(MaxSeconds);
  } else if (after < MinSeconds) {
    SetSeconds(MinSeconds);
  } else {
    RaiseChange();
  }
}

void TTimeSpin::DownClick() {
  if (!ActiveField || ActiveField->MaxValue == 0) ActiveField = SecondsField;
  ActiveField->setFocus(Qt::OtherFocusReason);
  const int before = TotalSeconds();
  ActiveField->StepDown();
  const int after = TotalSeconds();
  if (after > before || after < MinSeconds) {
    SetSeconds(MinSeconds);
  } else if (after > MaxSeconds) {
    SetSeconds(MaxSeconds);
  } else {
    RaiseChange();
  }
}

void TTimeSpin::FieldKeyPress(TCustomEditMultiSpin* sender, QChar& key) {
  const char16_t c = key.unicode();
  if (c == u'+') {
    key = QChar();
    UpClick();
  } else if (c == u'-') {
    key = QChar();
    DownClick();
  } else if ((c >= u'0' && c <= u'9') || c == kBackspace) {
    // The field takes it.
  } else if (c == kEnter) {
    key = QChar();
    TCustomEditMultiSpin* next = sender == SecondsField   ? MinutesField
                                 : sender == MinutesField ? HoursField
                                                          : SecondsField;
    next->setFocus(Qt::TabFocusReason);
    RaiseChange();
  } else {
    key = QChar();
  }
}

void TTimeSpin::FieldEnter(TCustomEditMultiSpin* sender) {
  ActiveField = sender;
}

void TTimeSpin::FieldExit(TCustomEditMultiSpin* sender) {
  if (!disabling_) {
    sender->ShowValue(sender->ClampedValue());
    RaiseChange();
  }
  ActiveField = nullptr;
}

}  // namespace vestrak::ui
