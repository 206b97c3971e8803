#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QTimer>

// While it lives, answers every modal message box with its OK button and
// records what the box showed. The boxes run their own event loop, in
// which the watcher's timer fires.
class ErrorBoxWatcher : public QObject {
 public:
  struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };

  ErrorBoxWatcher() {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ErrorBoxWatcher::Answer);
    timer_.start();
  }

  const QList<Box>& boxes() const { return boxes_; }

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxes_.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  QTimer timer_;
  QList<Box> boxes_;
};
