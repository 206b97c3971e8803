#pragma once

// Small conversions the main window's two source files share: texts to and
// from the controls.

#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/spin_edit.h"

namespace vestrak::ui {

inline QString FromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// Fractions are shown with the locale's decimal separator; counts never get
// group separators.
inline QString WithDecimalSeparator(QString text) {
  return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A frame entry's number, or none when its text is none (a negative number
// counts as none too).
inline std::optional<std::int64_t> Reading(const TSpinEdit* entry) {
  const std::optional<int> number = TextToInteger(entry->text());
  if (!number || *number < 0) return std::nullopt;
  return *number;
}

inline void SetTextIfOther(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  edit->setText(text);
  edit->setCursorPosition(0);
}

}  // namespace vestrak::ui
