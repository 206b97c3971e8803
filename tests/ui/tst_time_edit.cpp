// The hours:minutes:seconds entry: steps with carries and borrows, the key
// table, focus handling, OnChange occasions, enabling and the fixed layout.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/spin_button.h"
#include "ui/time_edit.h"

using namespace vestrak::ui;

namespace {

// A shown, active window with one time entry and a line edit elsewhere, so
// that focus changes deliver their real events.
struct Window {
  QWidget window;
  // Created without a parent; the layout's addWidget in the constructor reparents it under window,
  // so window's destructor deletes it together with elsewhere.
  TTimeSpin* spin = new TTimeSpin;
  QLineEdit* elsewhere = new QLineEdit;
  // Found by object name in the constructor and never checked for null afterwards; a renamed child
  // would make every helper below crash rather than fail.
  TCustomEditMultiSpin* hours;
  TCustomEditMultiSpin* minutes;
  TCustomEditMultiSpin* seconds;

  // The fields are looked up after the entry is in the layout, and the window is shown and
  // activated last; callers that move the focus must still wait on Active() before relying on
  // focus events.
  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(spin);
    layout->addWidget(elsewhere);
    hours = spin->findChild<TCustomEditMultiSpin*>(QStringLiteral("HoursField"));
    minutes = spin->findChild<TCustomEditMultiSpin*>(QStringLiteral("MinutesField"));
    seconds = spin->findChild<TCustomEditMultiSpin*>(QStringLiteral("SecondsField"));
    window.show();
    window.activateWindow();
  }
  // Qt delivers focus-in and focus-out events only inside an active window, so every test that
  // checks normalising, OnChange on leaving or the focused field waits here first.
  bool Active() { return QTest::qWaitForWindowActive(&window); }

  // Maps a row's field name to its edit; any other name, such as "elsewhere", gives nullptr, which
  // steps() takes as "put the focus on the line edit".
  TCustomEditMultiSpin* Field(const QString& name) {
    if (name == QLatin1String("hours")) return hours;
    if (name == QLatin1String("minutes")) return minutes;
    if (name == QLatin1String("seconds")) return seconds;
    return nullptr;
  }
  // Reports the first of the three fields holding the focus, then the line edit; "?" means none of
  // them has it.
  QString Focused() {
    for (const char* name : {"hours", "minutes", "seconds"})
      if (Field(QLatin1String(name))->hasFocus()) return QLatin1String(name);
    return elsewhere->hasFocus() ? QStringLiteral("elsewhere") : QStringLiteral("?");
  }
  // Order is hours, minutes, seconds, matching every QStringList in the data tables.
  QStringList Texts() const { return {hours->text(), minutes->text(), seconds->text()}; }
  // Writes the texts directly, with no key events and no focus change, so nothing here normalises
  // them; the list must hold at least three entries.
  void SetTexts(const QStringList& texts) {
    hours->setText(texts[0]);
    minutes->setText(texts[1]);
    seconds->setText(texts[2]);
  }
  // Takes the first TSpinButton below the entry; the clicks go through real mouse events on its up
  // and down parts, not through a method call.
  TSpinButton* Button() { return spin->findChild<TSpinButton*>(); }
  void Up() { QTest::mouseClick(Button()->UpButton(), Qt::LeftButton); }
  void Down() { QTest::mouseClick(Button()->DownButton(), Qt::LeftButton); }
};

}  // namespace

class TestTimeSpin : public QObject {
  Q_OBJECT

 private slots:
  void startsAtZeroWithFixedLayout();
  void keepsItsSizeWhenResized();
  void steps_data();
  void steps();
  void getSecondsClampsToTheBounds_data();
  void getSecondsClampsToTheBounds();
  void setSecondsSpreadsOverTheFields_data();
  void setSecondsSpreadsOverTheFields();
  void leavingAFieldNormalisesIt_data();
  void leavingAFieldNormalisesIt();
  void keys_data();
  void keys();
  void enterMovesThroughTheFields();
  void tabOrderIsSecondsMinutesHours();
  void onChangeOccasions_data();
  void onChangeOccasions();
  void spinButtonLeavesTheFocusWhereItWas();
  void enablingAndDisabling();
};

void TestTimeSpin::startsAtZeroWithFixedLayout() {
  TTimeSpin spin;
  const auto* hours = spin.findChild<TCustomEditMultiSpin*>(QStringLiteral("HoursField"));
  const auto* minutes = spin.findChild<TCustomEditMultiSpin*>(QStringLiteral("MinutesField"));
  const auto* seconds = spin.findChild<TCustomEditMultiSpin*>(QStringLiteral("SecondsField"));
  const auto* button = spin.findChild<TSpinButton*>();
  QVERIFY(hours && minutes && seconds && button);
  // The fixed outer size: 69 by 22 pixels, border included.
  QCOMPARE(spin.size(), QSize(69, 22));
  QCOMPARE(spin.GetSeconds(), 0);
  for (const auto* field : {hours, minutes, seconds}) {
    QCOMPARE(field->text(), QStringLiteral("00"));
    QCOMPARE(field->maxLength(), 2);
    QCOMPARE(field->hasFrame(), false);
  }

  // Positions are drawn in the client area, inside the border.
  const QPoint client(spin.frameWidth(), spin.frameWidth());
  // Fields are 13 wide at x 1, 17 and 33, so each ends at 13, 29 and 45, leaving a 3-pixel gap for
  // a colon; the button starts at 50, 4 pixels past the seconds field.
  QCOMPARE(hours->geometry(), QRect(client + QPoint(1, 1), QSize(13, 13)));
  QCOMPARE(minutes->geometry(), QRect(client + QPoint(17, 1), QSize(13, 13)));
  QCOMPARE(seconds->geometry(), QRect(client + QPoint(33, 1), QSize(13, 13)));
  QCOMPARE(button->geometry(), QRect(client + QPoint(50, 1), QSize(15, 17)));
  // Neither the button nor its up part takes focus, which is what lets a click step the field the
  // user is in without leaving it.
  QCOMPARE(button->focusPolicy(), Qt::NoFocus);
  QCOMPARE(button->UpButton()->focusPolicy(), Qt::NoFocus);
  QCOMPARE(button->UpButton()->autoRepeatDelay(), 400);
  QCOMPARE(button->UpButton()->autoRepeatInterval(), 100);

  // The two digits fit their field; the colons sit between the fields.
  QVERIFY(hours->fontMetrics().horizontalAdvance(QStringLiteral("00")) <= 13);
  // findChildren searches recursively, so exactly two labels may exist anywhere below the entry.
  const QList<QLabel*> colons = spin.findChildren<QLabel*>();
  QCOMPARE(colons.size(), 2);
  for (const QLabel* colon : colons) {
    QCOMPARE(colon->text(), QStringLiteral(":"));
    // A colon left of the minutes field is the first one; QRect::right() is x + width - 1, so the
    // checks allow the colon to touch neither neighbour.
    const bool first = colon->x() < minutes->x();
    QVERIFY(colon->x() >= (first ? hours : minutes)->geometry().right());
    QVERIFY(colon->geometry().right() < (first ? minutes : seconds)->x());
  }
}

// resize and setGeometry may not change the fixed size, while move must still place the entry.
void TestTimeSpin::keepsItsSizeWhenResized() {
  Window w;
  w.spin->resize(120, 40);
  QCOMPARE(w.spin->size(), QSize(69, 22));
  w.spin->setGeometry(5, 5, 30, 10);
  QCOMPARE(w.spin->size(), QSize(69, 22));
  w.spin->move(20, 30);
  QCOMPARE(w.spin->pos(), QPoint(20, 30));
}

// Columns: the maximum set first, the texts before, the field holding the focus ("elsewhere" means
// the line edit), "up" or "down" for a button click or else a key typed into the field, the texts
// expected and the field expected to hold the focus.
void TestTimeSpin::steps_data() {
  QTest::addColumn<int>("max");
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<QString>("focusAfter");
  using L = QStringList;
  QTest::newRow("seconds up") << 35999 << L{"00", "00", "05"} << "seconds"
                              << "up" << L{"00", "00", "06"} << "seconds";
  QTest::newRow("no field focused steps the seconds") << 35999 << L{"00", "00", "05"} << "elsewhere"
                                                      << "up" << L{"00", "00", "06"} << "seconds";
  QTest::newRow("seconds carry into minutes") << 35999 << L{"00", "00", "59"} << "seconds"
                                              << "up" << L{"00", "01", "00"} << "seconds";
  // 0:59:59 is 3599 seconds; one more is 3600, shown as 01:00:00.
  QTest::newRow("carry runs through into hours") << 35999 << L{"00", "59", "59"} << "seconds"
                                                 << "+" << L{"01", "00", "00"} << "seconds";
  QTest::newRow("minutes borrow from hours") << 35999 << L{"01", "00", "30"} << "minutes"
                                             << "down" << L{"00", "59", "30"} << "minutes";
  // Stepping down from 0 clamps at 0 instead of wrapping round to the maximum.
  QTest::newRow("down at zero lands on the minimum, not the top")
      << 35999 << L{"00", "00", "00"} << "seconds"
      << "-" << L{"00", "00", "00"} << "seconds";
  // 9:10:00 plus one hour is 36600 seconds, above 35999, so the value clamps to 35999, shown as
  // 09:59:59.
  QTest::newRow("hours wrap at their top and the control lands on its maximum")
      << 35999 << L{"09", "10", "00"} << "hours"
      << "up" << L{"09", "59", "59"} << "hours";
  // 0:01:30 is 90 seconds; one minute up gives 150, above the maximum of 100, so it clamps to 100,
  // shown as 00:01:40.
  QTest::newRow("up past the maximum lands on it") << 100 << L{"00", "01", "30"} << "minutes"
                                                   << "up" << L{"00", "01", "40"} << "minutes";
  // 0:00:30 minus one minute is -30 seconds, which clamps to 0 rather than borrowing from the
  // hours.
  QTest::newRow("3725: down on minutes borrows past zero, lands on 0")
      << 3725 << L{"00", "00", "30"} << "minutes"
      << "down" << L{"00", "00", "00"} << "minutes";
  // 1:02:00 is 3720 seconds; one minute up gives 3780, above 3725, so it clamps to 3725, shown as
  // 01:02:05.
  QTest::newRow("3725: up on minutes beyond the top lands on 1:02:05")
      << 3725 << L{"01", "02", "00"} << "minutes"
      << "up" << L{"01", "02", "05"} << "minutes";
  // With 75 read as 59, the value is 0:59:00; one minute up gives 3600 seconds, shown as 01:00:00.
  QTest::newRow("minutes 75 read as 59: up wraps and carries")
      << 35999 << L{"00", "75", "00"} << "minutes"
      << "up" << L{"01", "00", "00"} << "minutes";
  // The expected result keeps the hours at 1 and ends the minutes at 59, not 58.
  QTest::newRow("minutes 75: down shows 59 without a borrow")
      << 35999 << L{"01", "75", "00"} << "minutes"
      << "down" << L{"01", "59", "00"} << "minutes";
  // An empty field counts as 0, so 1:00:10 is 3610 seconds; one minute down gives 3550, shown as
  // 00:59:10.
  QTest::newRow("empty minutes read as 0: down wraps and borrows")
      << 35999 << L{"01", "", "10"} << "minutes"
      << "down" << L{"00", "59", "10"} << "minutes";
  // A maximum of 3599 is below one hour, so a step on the hours changes the seconds instead and
  // moves the focus there: 0:10:20 becomes 0:10:21.
  QTest::newRow("hours maximum 0: the seconds step instead")
      << 3599 << L{"00", "10", "20"} << "hours"
      << "up" << L{"00", "10", "21"} << "seconds";
  QTest::newRow("hours maximum 0: the minus key steps the seconds too")
      << 3599 << L{"00", "10", "20"} << "hours"
      << "-" << L{"00", "10", "19"} << "seconds";
  // With a maximum of 0 both directions stay at zero, yet steps() still requires at least one
  // OnChange.
  QTest::newRow("maximum 0: up stays at zero") << 0 << L{"00", "00", "00"} << "seconds"
                                               << "up" << L{"00", "00", "00"} << "seconds";
  QTest::newRow("maximum 0: down stays at zero") << 0 << L{"00", "00", "00"} << "seconds"
                                                 << "down" << L{"00", "00", "00"} << "seconds";
}

void TestTimeSpin::steps() {
  QFETCH(int, max);
  QFETCH(QStringList, before);
  QFETCH(QString, field);
  QFETCH(QString, action);
  QFETCH(QStringList, after);
  QFETCH(QString, focusAfter);
  Window w;
  QVERIFY(w.Active());
  // The maximum is set before the focus and the texts, so only the action below runs against the
  // final bounds.
  w.spin->SetMaxSeconds(max);
  TCustomEditMultiSpin* focused = w.Field(field);
  if (focused) {
    focused->setFocus();
  } else {
    w.elsewhere->setFocus();
  }
  w.SetTexts(before);

  // The spy is created after all setup, so it counts only what the action emits; the last emission
  // must carry the entry itself as its argument.
  QSignalSpy changes(w.spin, &TTimeSpin::OnChange);
  if (action == QLatin1String("up")) {
    w.Up();
  } else if (action == QLatin1String("down")) {
    w.Down();
  } else {
    // Key actions type their first character into the focused field; every key row names a field,
    // since focused would be null for "elsewhere".
    QTest::keyClick(focused, action.front().toLatin1());
  }
  QCOMPARE(w.Texts(), after);
  QCOMPARE(w.Focused(), focusAfter);
  QVERIFY(changes.size() >= 1);
  QCOMPARE(changes.back().front().value<QObject*>(), w.spin);
}

void TestTimeSpin::getSecondsClampsToTheBounds_data() {
  QTest::addColumn<int>("max");
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<int>("seconds");
  using L = QStringList;
  QTest::newRow("1:02:03") << 35999 << L{"01", "02", "03"} << 3723;
  // Each field clamps on its own: 02:75:99 reads as 2:59:59, which is 7200 + 3540 + 59 = 10799
  // seconds.
  QTest::newRow("field texts are clamped")
      << 35999 << L{"02", "75", "99"} << 2 * 3600 + 59 * 60 + 59;
  // An empty hours field reads as 0 and single digits count at face value: 7 * 60 + 5 = 425.
  QTest::newRow("one digit") << 35999 << L{"", "7", "5"} << 7 * 60 + 5;
  // Letters in the seconds field count as 59, the field's own top, not as 0.
  QTest::newRow("pasted letters read past the maximum") << 35999 << L{"00", "00", "ab"} << 59;
  // 0:10:00 is 600 seconds; with a maximum of 60, GetSeconds clamps to 60 while the fields keep
  // showing 00:10:00.
  QTest::newRow("lowered maximum bounds the value") << 60 << L{"00", "10", "00"} << 60;
}

void TestTimeSpin::getSecondsClampsToTheBounds() {
  QFETCH(int, max);
  QFETCH(QStringList, texts);
  QFETCH(int, seconds);
  Window w;
  w.SetTexts(texts);
  // The spy starts before SetMaxSeconds, so the zero count below covers lowering the maximum.
  QSignalSpy changes(w.spin, &TTimeSpin::OnChange);
  w.spin->SetMaxSeconds(max);
  QCOMPARE(w.Texts(), texts);  // setting the maximum shows nothing
  QCOMPARE(w.spin->GetSeconds(), seconds);
  QCOMPARE(changes.size(), 0);
}

void TestTimeSpin::setSecondsSpreadsOverTheFields_data() {
  QTest::addColumn<int>("max");
  QTest::addColumn<int>("value");
  QTest::addColumn<QStringList>("texts");
  using L = QStringList;
  QTest::newRow("1:02:03") << 35999 << 3723 << L{"01", "02", "03"};
  // Negative values clamp to 0.
  QTest::newRow("negative shows the minimum") << 35999 << -5 << L{"00", "00", "00"};
  // 4000 is above 3725, so the fields show the maximum: 3725 = 1 * 3600 + 2 * 60 + 5.
  QTest::newRow("above the maximum shows it") << 3725 << 4000 << L{"01", "02", "05"};
  QTest::newRow("the default maximum is 9:59:59") << 35999 << 99999 << L{"09", "59", "59"};
}

void TestTimeSpin::setSecondsSpreadsOverTheFields() {
  QFETCH(int, max);
  QFETCH(int, value);
  QFETCH(QStringList, texts);
  Window w;
  // The default-maximum row skips SetMaxSeconds, so 99999 clamps against the value the entry
  // starts with.
  if (max != 35999) w.spin->SetMaxSeconds(max);
  QStringList shown;
  // Each emission snapshots the texts; the last snapshot equalling the final texts shows that none
  // of the three fields is still stale when OnChange runs.
  connect(w.spin, &TTimeSpin::OnChange, this, [&] { shown = w.Texts(); });
  w.spin->SetSeconds(value);
  QCOMPARE(w.Texts(), texts);
  QCOMPARE(shown, texts);  // all three fields are written before OnChange
}

void TestTimeSpin::leavingAFieldNormalisesIt_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  QTest::newRow("one digit gets its leading zero") << "seconds"
                                                   << "7"
                                                   << "07";
  QTest::newRow("minutes above 59") << "minutes"
                                    << "75"
                                    << "59";
  QTest::newRow("empty") << "hours"
                         << ""
                         << "00";
  QTest::newRow("hours keep two digits") << "hours"
                                         << "5"
                                         << "05";
}

void TestTimeSpin::leavingAFieldNormalisesIt() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  Window w;
  QVERIFY(w.Active());
  TCustomEditMultiSpin* edit = w.Field(field);
  edit->setFocus();
  // Selecting all and pressing Backspace empties the field through the keyboard before the typed
  // text goes in.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, typed);
  // Typing alone leaves the text as typed; normalising happens only when the focus leaves, with
  // exactly one OnChange.
  QCOMPARE(edit->text(), typed);
  QSignalSpy changes(w.spin, &TTimeSpin::OnChange);
  w.elsewhere->setFocus();
  QCOMPARE(edit->text(), shown);
  QCOMPARE(changes.size(), 1);
}

void TestTimeSpin::keys_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QKeySequence>("key");
  QTest::addColumn<QString>("after");
  QTest::newRow("digit") << "" << QKeySequence(Qt::Key_7) << "7";
  QTest::newRow("second digit") << "1" << QKeySequence(Qt::Key_2) << "12";
  // maxLength is 2, so a third digit is dropped.
  QTest::newRow("a third digit does not fit") << "12" << QKeySequence(Qt::Key_3) << "12";
  QTest::newRow("backspace") << "12" << QKeySequence(Qt::Key_Backspace) << "1";
  QTest::newRow("letter swallowed") << "1" << QKeySequence(Qt::Key_A) << "1";
  QTest::newRow("space swallowed") << "1" << QKeySequence(Qt::Key_Space) << "1";
  QTest::newRow("full stop swallowed") << "1" << QKeySequence(Qt::Key_Period) << "1";
  QTest::newRow("plus steps up") << "05" << QKeySequence(Qt::Key_Plus) << "06";
  QTest::newRow("minus steps down") << "05" << QKeySequence(Qt::Key_Minus) << "04";
  // The clipboard holds "34" from keys(); the field staying empty shows that Ctrl+V pastes
  // nothing.
  QTest::newRow("ctrl+v swallowed") << "" << QKeySequence(Qt::CTRL | Qt::Key_V) << "";
  // With the cursor at the end, Delete has nothing to remove and Left only moves the cursor, so
  // the text stays "12" while both keys still reach the editor.
  QTest::newRow("delete still edits") << "12" << QKeySequence(Qt::Key_Delete) << "12";
  QTest::newRow("cursor keys still move") << "12" << QKeySequence(Qt::Key_Left) << "12";
}

void TestTimeSpin::keys() {
  QFETCH(QString, before);
  QFETCH(QKeySequence, key);
  QFETCH(QString, after);
  Window w;
  QVERIFY(w.Active());
  // Digits on the clipboard make a paste visible in the text if Ctrl+V were let through.
  QGuiApplication::clipboard()->setText(QStringLiteral("34"));
  w.seconds->setFocus();
  w.seconds->setText(before);
  // end(false) puts the cursor after the text without selecting it, so digits append and Backspace
  // removes the last one.
  w.seconds->end(false);
  QTest::keySequence(w.seconds, key);
  QCOMPARE(w.seconds->text(), after);
  QVERIFY(w.seconds->hasFocus());
}

void TestTimeSpin::enterMovesThroughTheFields() {
  Window w;
  QVERIFY(w.Active());
  QSignalSpy changes(w.spin, &TTimeSpin::OnChange);
  w.seconds->setFocus();
  w.seconds->setText(QStringLiteral("7"));

  // Enter moves the focus from the seconds to the minutes, normalising "7" to "07" on the way out.
  QTest::keyClick(w.seconds, Qt::Key_Return);
  QCOMPARE(w.Focused(), QStringLiteral("minutes"));
  QCOMPARE(w.seconds->text(), QStringLiteral("07"));
  QCOMPARE(changes.size(), 2);  // leaving the field, then the Enter itself

  // The keypad Enter key, sent with KeypadModifier, must act the same as Return.
  QTest::keyClick(w.minutes, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(w.Focused(), QStringLiteral("hours"));
  QTest::keyClick(w.hours, Qt::Key_Return);
  QCOMPARE(w.Focused(), QStringLiteral("seconds"));
  // Three Enters at two emissions each give 6; the total stays 7 seconds because only the seconds
  // field was edited.
  QCOMPARE(changes.size(), 6);
  QCOMPARE(w.spin->GetSeconds(), 7);
}

void TestTimeSpin::tabOrderIsSecondsMinutesHours() {
  Window w;
  QVERIFY(w.Active());
  w.spin->setFocus();  // the control hands the focus to its seconds
  QCOMPARE(w.Focused(), QStringLiteral("seconds"));
  // Tab goes seconds, minutes, hours, then leaves the entry for the line edit.
  QTest::keyClick(w.seconds, Qt::Key_Tab);
  QCOMPARE(w.Focused(), QStringLiteral("minutes"));
  QTest::keyClick(w.minutes, Qt::Key_Tab);
  QCOMPARE(w.Focused(), QStringLiteral("hours"));
  QTest::keyClick(w.hours, Qt::Key_Tab);
  QCOMPARE(w.Focused(), QStringLiteral("elsewhere"));
}

void TestTimeSpin::onChangeOccasions_data() {
  QTest::addColumn<QString>("occasion");
  QTest::addColumn<int>("changes");
  QTest::newRow("SetSeconds") << "set" << 1;
  // Setting the value the entry already holds still emits once.
  QTest::newRow("SetSeconds to the same value") << "set same" << 1;
  QTest::newRow("SetMaxSeconds") << "set max" << 0;
  QTest::newRow("typing digits and backspace") << "type" << 0;
  QTest::newRow("pasting") << "paste" << 0;
  QTest::newRow("leaving a field") << "leave" << 1;
  QTest::newRow("moving between fields") << "tab" << 1;
  QTest::newRow("spin from outside the control") << "up from outside" << 1;
  QTest::newRow("spin in the focused field") << "up in field" << 1;
  // Under the maximum of 3599 set in onChangeOccasions, the hours cannot step, so the seconds step
  // and take the focus; this costs one emission more than stepping the focused field.
  QTest::newRow("spin moving the focus to the seconds") << "up from hours" << 2;
  QTest::newRow("spin at maximum 0") << "up at max 0" << 1;
  QTest::newRow("Enter") << "enter" << 2;
  QTest::newRow("enabling") << "enable" << 1;
  // Disabling emits nothing, even when a field loses the focus through it.
  QTest::newRow("disabling") << "disable" << 0;
  QTest::newRow("disabling with the focus in a field") << "disable focused" << 0;
}

void TestTimeSpin::onChangeOccasions() {
  QFETCH(QString, occasion);
  QFETCH(int, changes);
  Window w;
  QVERIFY(w.Active());
  // Every occasion runs under a maximum of 3599, with the focus first on the line edit; the
  // occasions that act inside a field move the focus to the minutes before the spy exists, so the
  // setup is not counted.
  w.spin->SetMaxSeconds(3599);
  w.elsewhere->setFocus();
  if (occasion.startsWith(QLatin1String("up in")) || occasion == QLatin1String("type") ||
      occasion == QLatin1String("paste") || occasion == QLatin1String("leave") ||
      occasion == QLatin1String("tab") || occasion == QLatin1String("enter") ||
      occasion == QLatin1String("disable focused"))
    w.minutes->setFocus();
  if (occasion == QLatin1String("up from hours")) w.hours->setFocus();

  QSignalSpy spy(w.spin, &TTimeSpin::OnChange);
  if (occasion == QLatin1String("set")) {
    w.spin->SetSeconds(61);
  } else if (occasion == QLatin1String("set same")) {
    w.spin->SetSeconds(0);
  } else if (occasion == QLatin1String("set max")) {
    w.spin->SetMaxSeconds(100);
  } else if (occasion == QLatin1String("type")) {
    // Clearing, typing, erasing and typing again produce no emission at all.
    w.minutes->clear();
    QTest::keyClicks(w.minutes, QStringLiteral("4"));
    QTest::keyClick(w.minutes, Qt::Key_Backspace);
    QTest::keyClicks(w.minutes, QStringLiteral("12"));
  } else if (occasion == QLatin1String("paste")) {
    w.minutes->selectAll();
    // insert over a selection replaces the text the way a paste would, without key events.
    w.minutes->insert(QStringLiteral("33"));
  } else if (occasion == QLatin1String("leave")) {
    w.elsewhere->setFocus();
  } else if (occasion == QLatin1String("tab")) {
    QTest::keyClick(w.minutes, Qt::Key_Tab);
  } else if (occasion.startsWith(QLatin1String("up"))) {
    if (occasion == QLatin1String("up at max 0")) w.spin->SetMaxSeconds(0);
    w.Up();
  } else if (occasion == QLatin1String("enter")) {
    QTest::keyClick(w.minutes, Qt::Key_Return);
  } else if (occasion == QLatin1String("enable")) {
    w.spin->SetEnabled(true);
  } else if (occasion.startsWith(QLatin1String("disable"))) {
    w.spin->SetEnabled(false);
  }
  QCOMPARE(spy.size(), changes);
}

void TestTimeSpin::spinButtonLeavesTheFocusWhereItWas() {
  Window w;
  QVERIFY(w.Active());
  w.minutes->setFocus();
  // Two clicks step the minutes twice, to 00:02:00; the button takes no focus, so the minutes keep
  // it.
  w.Up();
  w.Up();
  QCOMPARE(w.Focused(), QStringLiteral("minutes"));
  QCOMPARE(w.Texts(), (QStringList{"00", "02", "00"}));
}

void TestTimeSpin::enablingAndDisabling() {
  Window w;
  QVERIFY(w.Active());
  w.spin->SetSeconds(3723);
  w.minutes->setFocus();

  w.spin->SetEnabled(false);
  // Disabling empties all three fields, and GetSeconds then reads 0, just as empty fields read
  // elsewhere.
  QVERIFY(!w.spin->Enabled());
  QCOMPARE(w.Texts(), (QStringList{"", "", ""}));
  QCOMPARE(w.spin->GetSeconds(), 0);

  // A disabled window around it does not change the control's own state.
  w.window.setEnabled(false);
  // SetEnabled sets the entry's own state even while its window is disabled; isEnabled becomes
  // true only once the window is enabled again.
  w.spin->SetEnabled(true);
  QVERIFY(w.spin->Enabled());
  w.window.setEnabled(true);
  QVERIFY(w.spin->isEnabled());
  // Enabling shows zeros, not the 3723 seconds held before disabling.
  QCOMPARE(w.Texts(), (QStringList{"00", "00", "00"}));

  // The focus is moved out of the entry before disabling it, so the click below does not start
  // from a focused field.
  QTest::mouseClick(w.elsewhere, Qt::LeftButton);
  w.spin->SetEnabled(false);
  QSignalSpy changes(w.spin, &TTimeSpin::OnChange);
  // A click on a disabled entry's button neither steps the value nor emits.
  QTest::mouseClick(w.Button()->UpButton(), Qt::LeftButton);
  QCOMPARE(changes.size(), 0);  // a disabled control does not step
  QCOMPARE(w.Texts(), (QStringList{"", "", ""}));
}

QTEST_MAIN(TestTimeSpin)
#include "tst_time_edit.moc"
