#pragma once

#include <QGuiApplication>

namespace vestrak::ui {

// Shows the hourglass for as long as it lives, so that a command restores
// the cursor on every way out, also when it throws.
class WaitCursorGuard {
 public:
  WaitCursorGuard() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursorGuard() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursorGuard(const WaitCursorGuard&) = delete;
  WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;
};

}  // namespace vestrak::ui
