// The integer spin edit: free text, clamping, change events, stepping and
// the typing filter.
#include <QAbstractEventDispatcher>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <optional>

#include "ui/spin_button.h"
#include "ui/spin_edit.h"

using namespace vestrak::ui;

// Lets std::optional<int> be used as a data column and compared in QCOMPARE.
Q_DECLARE_METATYPE(std::optional<int>)

// A shown, active window holding a spin edit and a line edit to move the
// focus to, so that focus changes deliver their real events.
struct Window {
  QWidget window;
  // Both widgets are moved into window by the layout, which then deletes them along with itself.
  TSpinEdit* edit = new TSpinEdit;
  QLineEdit* elsewhere = new QLineEdit;

  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(elsewhere);
    edit->setFixedSize(57, 22);
    window.show();
    window.activateWindow();
  }
  // Waits until the window is active; tests check this so that key and focus events arrive.
  bool Active() { return QTest::qWaitForWindowActive(&window); }
};

class TestSpinEdit : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and restores the C locale, which typingIsFiltered changes.
  void init() { QLocale::setDefault(QLocale::c()); }

  void textToInteger_data();
  void textToInteger();
  void setValueClamps_data();
  void setValueClamps();
  void changeFiresOnEveryTextChangeAndOnlyThen();
  void leavingClampsANumberOutsideTheBounds_data();
  void leavingClampsANumberOutsideTheBounds();
  void arrowKeysAndSpinButtonStep_data();
  void arrowKeysAndSpinButtonStep();
  void clickingTheSpinButtonFocusesTheEdit();
  void typingIsFiltered_data();
  void typingIsFiltered();
  void holdingAnArrowRepeats();
};

void TestSpinEdit::textToInteger_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::optional<int>>("number");
  // An empty optional marks text that holds no number.
  const std::optional<int> none;
  QTest::newRow("zero") << "0" << std::optional(0);
  QTest::newRow("plain") << "1234" << std::optional(1234);
  QTest::newRow("leading blanks") << "  42" << std::optional(42);
  QTest::newRow("plus sign") << "+7" << std::optional(7);
  QTest::newRow("minus sign") << "-5" << std::optional(-5);
  // Hexadecimal takes a $ or 0x prefix and may be negated with a leading minus.
  QTest::newRow("dollar hex") << "$1F" << std::optional(31);
  QTest::newRow("0x hex") << "0x1f" << std::optional(31);
  QTest::newRow("negative hex") << "-$10" << std::optional(-16);
  // Eight hex digits fill all 32 bits, so $FFFFFFFF reads as -1.
  QTest::newRow("hex fills 32 bits") << "$FFFFFFFF" << std::optional(-1);
  QTest::newRow("largest") << "2147483647" << std::optional(2147483647);
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int.
  QTest::newRow("smallest") << "-2147483648" << std::optional(-2147483647 - 1);
  QTest::newRow("empty") << "" << none;
  QTest::newRow("blank") << " " << none;
  QTest::newRow("sign alone") << "-" << none;
  // Leading blanks are accepted but trailing ones are not.
  QTest::newRow("trailing blank") << "12 " << none;
  QTest::newRow("decimal separator") << "12.5" << none;
  QTest::newRow("letters") << "abc" << none;
  QTest::newRow("exponent") << "1e3" << none;
  QTest::newRow("two signs") << "+-1" << none;
  QTest::newRow("beyond 32 bits") << "2147483648" << none;
  QTest::newRow("hex beyond 32 bits") << "$100000000" << none;
  QTest::newRow("hex prefix alone") << "0x" << none;
  QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢") << none;
}

void TestSpinEdit::textToInteger() {
  QFETCH(QString, text);
  QFETCH(std::optional<int>, number);
  QCOMPARE(TextToInteger(text), number);
}

void TestSpinEdit::setValueClamps_data() {
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("inside") << 0 << 1000 << 600 << "600";
  QTest::newRow("above the maximum") << 0 << 1000 << 1001 << "1000";
  QTest::newRow("below the minimum") << 0 << 1000 << -3 << "0";
  // When the two bounds are equal there is no clamping, even with both at 0.
  QTest::newRow("equal bounds do not clamp") << 0 << 0 << 500 << "500";
  QTest::newRow("equal bounds keep negatives") << 0 << 0 << -2 << "-2";
  // With a minimum of 1, the value 0 becomes 1.
  QTest::newRow("minimum above zero") << 1 << 99 << 0 << "1";
}

void TestSpinEdit::setValueClamps() {
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(int, value);
  QFETCH(QString, text);
  TSpinEdit edit;
  edit.SetMinValue(min);
  edit.SetMaxValue(max);
  edit.SetValue(value);
  QCOMPARE(edit.text(), text);
}

void TestSpinEdit::changeFiresOnEveryTextChangeAndOnlyThen() {
  Window w;
  QVERIFY(w.Active());
  TSpinEdit* edit = w.edit;
  edit->SetMaxValue(1000);
  edit->setMaxLength(6);
  // The spy counts OnChange, and the lambda records the text at the moment it fires.
  QSignalSpy changes(edit, &TSpinEdit::OnChange);
  QString seen;
  connect(edit, &TSpinEdit::OnChange, this, [&](QObject* sender) {
    QCOMPARE(sender, edit);
    seen = edit->text();  // the new text is there when the event fires
  });

  edit->SetValue(5);
  QCOMPARE(changes.size(), 1);
  QCOMPARE(seen, QStringLiteral("5"));
  // Setting the same value or the same text fires nothing, so the count stays at 1.
  edit->SetValue(5);
  edit->setText(QStringLiteral("5"));
  QCOMPARE(changes.size(), 1);

  edit->setFocus();
  // Moves the cursor to the end without selecting, so typing appends: "5" becomes "512", one
  // change per key, 3 in all.
  edit->end(false);
  QTest::keyClicks(edit, QStringLiteral("12"));
  QCOMPARE(changes.size(), 3);
  QCOMPARE(seen, QStringLiteral("512"));

  edit->selectAll();
  // Replacing the selection fires a change even when the text holds no number.
  edit->insert(QStringLiteral("hello"));  // what a paste does
  QCOMPARE(changes.size(), 4);
  QCOMPARE(seen, QStringLiteral("hello"));

  // Emptying the entry counts as a change too, making 5.
  edit->setText(QString());
  QCOMPARE(changes.size(), 5);
}

void TestSpinEdit::leavingClampsANumberOutsideTheBounds_data() {
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("left");
  QTest::addColumn<int>("changes");
  // Rows give min, max, typed text, the text after the focus leaves and the number of changes;
  // only a number outside the bounds is clamped, firing one change.
  QTest::newRow("above the maximum") << 0 << 1000 << "5000"
                                     << "1000" << 1;
  QTest::newRow("below the minimum") << 0 << 1000 << "-3"
                                     << "0" << 1;
  QTest::newRow("inside stays") << 0 << 1000 << "999"
                                << "999" << 0;
  QTest::newRow("no number stays") << 0 << 1000 << "12.5"
                                   << "12.5" << 0;
  QTest::newRow("empty stays") << 0 << 1000 << ""
                               << "" << 0;
  QTest::newRow("equal bounds do not clamp") << 0 << 0 << "77"
                                             << "77" << 0;
}

void TestSpinEdit::leavingClampsANumberOutsideTheBounds() {
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(QString, typed);
  QFETCH(QString, left);
  QFETCH(int, changes);
  Window w;
  QVERIFY(w.Active());
  w.edit->SetMinValue(min);
  w.edit->SetMaxValue(max);
  w.edit->setMaxLength(6);
  w.edit->setFocus();
  w.edit->clear();
  QTest::keyClicks(w.edit, typed);
  QCOMPARE(w.edit->text(), typed);

  // The spy is made after typing, so it counts only the change caused by leaving.
  QSignalSpy spy(w.edit, &TSpinEdit::OnChange);
  // Moving the focus away delivers the edit's focus-out event.
  w.elsewhere->setFocus();
  QCOMPARE(w.edit->text(), left);
  QCOMPARE(spy.size(), changes);
}

void TestSpinEdit::arrowKeysAndSpinButtonStep_data() {
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("stepped");
  QTest::newRow("up") << 0 << 100 << "5" << true << "6";
  QTest::newRow("down") << 0 << 100 << "5" << false << "4";
  QTest::newRow("up at the maximum stays") << 0 << 100 << "100" << true << "100";
  QTest::newRow("down at the minimum stays") << 0 << 100 << "0" << false << "0";
  // A step from above the maximum lands on the maximum, not on 251.
  QTest::newRow("up from above the maximum") << 0 << 100 << "250" << true << "100";
  // Text without a number counts as the minimum: "abc" with a minimum of 3 steps up to 4; empty
  // text steps down and stays at 3.
  QTest::newRow("no number counts as the minimum, up") << 3 << 100 << "abc" << true << "4";
  QTest::newRow("no number counts as the minimum, down") << 3 << 100 << "" << false << "3";
  // With equal bounds there is no limit, so 0 steps down to -1.
  QTest::newRow("equal bounds step freely") << 0 << 0 << "0" << false << "-1";
}

void TestSpinEdit::arrowKeysAndSpinButtonStep() {
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(QString, text);
  QFETCH(bool, up);
  QFETCH(QString, stepped);
  Window w;
  QVERIFY(w.Active());
  w.edit->SetMinValue(min);
  w.edit->SetMaxValue(max);

  w.edit->setText(text);
  w.edit->setFocus();
  QTest::keyClick(w.edit, up ? Qt::Key_Up : Qt::Key_Down);
  QCOMPARE(w.edit->text(), stepped);

  // The same start text is stepped with the spin arrow, which must give the same result as the
  // key.
  w.edit->setText(text);
  TSpinArrow* arrow = up ? w.edit->SpinButton()->UpButton() : w.edit->SpinButton()->DownButton();
  QTest::mouseClick(arrow, Qt::LeftButton);
  QCOMPARE(w.edit->text(), stepped);
}

void TestSpinEdit::clickingTheSpinButtonFocusesTheEdit() {
  Window w;
  QVERIFY(w.Active());
  w.edit->SetMaxValue(10);
  // The focus starts elsewhere so the click must bring it back to the edit.
  w.elsewhere->setFocus();
  QSignalSpy spy(w.edit, &TSpinEdit::OnChange);
  QTest::mouseClick(w.edit->SpinButton()->UpButton(), Qt::LeftButton);
  QCOMPARE(w.edit->text(), QStringLiteral("1"));
  QCOMPARE(spy.size(), 1);
  // Like the arrow keys, the arrows belong to the edit: a click leaves the
  // focus there, never on the arrow.
  QVERIFY(w.edit->hasFocus());
}

void TestSpinEdit::typingIsFiltered_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  // Rows give a locale, what is typed and what the filter keeps under a maximum length of 6.
  QTest::newRow("digits and signs") << "C"
                                    << "-12+3"
                                    << "-12+3";
  QTest::newRow("letters and blanks swallowed") << "C"
                                                << "a1 b2x"
                                                << "12";
  // In the C locale the point is kept and the comma swallowed: "1.5,2" becomes "1.52".
  QTest::newRow("point is the C separator") << "C"
                                            << "1.5,2"
                                            << "1.52";
  // The German locale keeps the comma and swallows the point: "15,2".
  QTest::newRow("comma is the German separator") << "de_DE"
                                                 << "1.5,2"
                                                 << "15,2";
  // The seventh character is cut by the maximum length.
  QTest::newRow("longer than the maximum length") << "C"
                                                  << "1234567"
                                                  << "123456";
}

void TestSpinEdit::typingIsFiltered() {
  QFETCH(QString, locale);
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  // The default locale is set before the window is made; init restores C for the next test.
  QLocale::setDefault(QLocale(locale));
  Window w;
  QVERIFY(w.Active());
  w.edit->setMaxLength(6);
  w.edit->setFocus();
  QTest::keyClicks(w.edit, typed);
  QCOMPARE(w.edit->text(), kept);

  // Control keys still edit.
  QTest::keyClick(w.edit, Qt::Key_Backspace);
  // Backspace removes the last character; Home then Delete removes the first.
  QCOMPARE(w.edit->text(), kept.chopped(1));
  QTest::keyClick(w.edit, Qt::Key_Home);
  QTest::keyClick(w.edit, Qt::Key_Delete);
  QCOMPARE(w.edit->text(), kept.chopped(1).mid(1));
}

// The one timer running for `arrow`, or none when no timer or several are.
std::optional<QAbstractEventDispatcher::TimerInfo> RunningTimer(QObject* arrow) {
  const QList<QAbstractEventDispatcher::TimerInfo> timers =
      QAbstractEventDispatcher::instance()->registeredTimers(arrow);
  // More than one timer is treated like none, so the checks below prove exactly one is running.
  if (timers.size() != 1) return std::nullopt;
  return timers.first();
}

// Delivers the timer's event now, as the event loop would when it expires.
void Fire(QObject* arrow, int timer_id) {
  QTimerEvent event(timer_id);
  // sendEvent delivers the event at once, in the same way the event loop would when the timer
  // expires.
  QCoreApplication::sendEvent(arrow, &event);
}

void TestSpinEdit::holdingAnArrowRepeats() {
  TSpinEdit edit;
  for (TSpinArrow* arrow : {edit.SpinButton()->UpButton(), edit.SpinButton()->DownButton()}) {
    // By default the first repeat waits 400 ms and later ones 100 ms, and with NoFocus a click
    // leaves the focus on the edit.
    QCOMPARE(arrow->autoRepeatDelay(), 400);
    QCOMPARE(arrow->autoRepeatInterval(), 100);
    QCOMPARE(arrow->focusPolicy(), Qt::NoFocus);
  }

  // Timings far longer than the test runs, and told apart: the repeat timer
  // never expires by itself, and the test fires it as the event loop would.
  constexpr int kDelayMs = 3'600'000, kIntervalMs = 1'800'000;
  edit.SpinButton()->SetRepeatTiming(kDelayMs, kIntervalMs);
  TSpinArrow* up = edit.SpinButton()->UpButton();
  QCOMPARE(up->autoRepeatDelay(), kDelayMs);
  // The timing applies to both arrows: the up delay and the down interval both changed.
  QCOMPARE(edit.SpinButton()->DownButton()->autoRepeatInterval(), kIntervalMs);

  edit.SetMaxValue(1000);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  QTest::mousePress(up, Qt::LeftButton);
  QCOMPARE(edit.text(), QStringLiteral("1"));  // the press itself steps at once

  // Held: the first repeat waits for the delay, each later one for the interval.
  auto timer = RunningTimer(up);
  QVERIFY(timer);
  // The first repeat timer uses the delay; after it fires the timer runs again with the interval.
  QCOMPARE(timer->interval, kDelayMs);
  Fire(up, timer->timerId);
  QCOMPARE(edit.text(), QStringLiteral("2"));
  for (const char* expected : {"3", "4"}) {
    timer = RunningTimer(up);
    QVERIFY(timer);
    QCOMPARE(timer->interval, kIntervalMs);
    Fire(up, timer->timerId);
    QCOMPARE(edit.text(), QString::fromLatin1(expected));
  }

  // Letting go steps no more and stops the timer.
  QTest::mouseRelease(up, Qt::LeftButton);
  QCOMPARE(edit.text(), QStringLiteral("4"));
  // After the release no timer is left on the arrow.
  QVERIFY(!RunningTimer(up));
}

// Creates the application and runs the TestSpinEdit slots.
QTEST_MAIN(TestSpinEdit)
#include "tst_spin_edit.moc"
