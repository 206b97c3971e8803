/*
 * The options dialog builds six pages of check boxes, labels, spin entries and one list at fixed
 * positions, and loads the stored settings into Options once, at construction. Each explicit
 * showing copies Options into the controls. OK reads the controls back into Options, stores them
 * and accepts. Cancel only rejects, so Options keeps its values, and the next showing writes them
 * over whatever was edited.
 */
#include "ui/unit_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

#include "ui/application.h"
#include "ui/settings.h"
#include "ui/spin_edit.h"
#include "ui/window_font.h"

namespace vestrak::ui {

namespace {

// The check boxes of every page are 17 pixels high.
constexpr int kCheckBoxHeight = 17;

// The given width is a minimum; the height is always kCheckBoxHeight, so boxes on one page line up
// at 20-pixel steps.
QCheckBox* NewCheckBox(QWidget* page, const char* caption, int left, int top, int width) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), page);
  // Never cut a caption short, whatever the face and the style make of it.
  box->setGeometry(left, top, qMax(width, box->sizeHint().width()), kCheckBoxHeight);
  return box;
}

// Labels size themselves to their text from the given corner.
QLabel* NewLabel(QWidget* page, const char* caption, int left, int top) {
  // The label is moved first and then sized, so the given corner stays put while the width follows
  // the text.
  auto* label = new QLabel(QString::fromUtf8(caption), page);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// Every spin entry is 41 by 22 pixels. The range is set before the value, so SetValue works
// against the final bounds. `length` caps how many characters can be typed, e.g. 2 for the scan
// window and 3 for the thumbnail start.
TSpinEdit* NewSpinEdit(QWidget* page, int left, int top, int min, int max, int length, int value) {
  auto* edit = new TSpinEdit(page);
  edit->setGeometry(left, top, 41, 22);
  edit->SetMinValue(min);
  edit->SetMaxValue(max);
  edit->setMaxLength(length);
  edit->SetValue(value);
  return edit;
}

}  // namespace

// The controls are built first and the settings loaded last by FormCreate, so they reach the
// controls only through FormShow on the first explicit show.
TFormOptions::TFormOptions(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Options"));
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  // The dialog is fixed in size and placed at a fixed screen position.
  move(261, 202);

  ButtonOK = new QPushButton(QStringLiteral("&Ok"), this);
  ButtonOK->setGeometry(224, 136, 65, 25);
  // As the default button, OK is pressed by Enter anywhere in the dialog.
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  ButtonCancel->setGeometry(144, 136, 67, 25);

  PageControlOptions = new QTabWidget(this);
  PageControlOptions->setGeometry(8, 8, 281, 121);
  // Without scroll buttons, all six tabs have to fit across the 281-pixel page control.
  PageControlOptions->setUsesScrollButtons(false);

  TabSheetMisc = NewPage(PageControlOptions, "TabSheetMisc", "Misc");
  CheckBoxAutoMode =
      NewCheckBox(TabSheetMisc, "&Auto-detect the silence when opening a file", 8, 12, 257);
  CheckBoxOverwriteAsk = NewCheckBox(TabSheetMisc, "Ask before &overwriting a file", 8, 32, 233);
  CheckBoxPreserveDate = NewCheckBox(TabSheetMisc, "&Preserve the original file dates", 8, 52, 241);
  CheckBoxFixMissingCRC = NewCheckBox(TabSheetMisc, "&Fix missing CRCs", 8, 72, 169);

  TabSheetID3 = NewPage(PageControlOptions, "TabSheetID3", "ID3");
  CheckBoxID3 = NewCheckBox(TabSheetID3, "&Keep the ID3 tag if present", 8, 12, 169);

  TabSheetBatch = NewPage(PageControlOptions, "TabSheetBatch", "Batch");
  LabelBatchMode =
      NewLabel(TabSheetBatch, "These settings are used in batch mode (drag 'n drop)", 8, 8);
  CheckBoxBatchRemoveSilence =
      NewCheckBox(TabSheetBatch, "&Remove the digital silence", 8, 32, 185);
  CheckBoxBatchCreateLOG = NewCheckBox(TabSheetBatch, "&Create a LOG file", 8, 52, 185);

  TabSheetSilenceScan = NewPage(PageControlOptions, "TabSheetSilenceScan", "Smart");
  CheckBoxSmartSilenceDetection = NewCheckBox(
      TabSheetSilenceScan, "&Detect the digital silence using the smart algorithm", 8, 12, 257);
  LabelAnalisysWindowLength = NewLabel(TabSheetSilenceScan, "The window scan length is", 26, 33);
  // The window length is bounded by the kSmartWindow constants, and its two-character cap limits
  // what can be typed to at most two digits.
  SpinEditScanWindowLength = NewSpinEdit(TabSheetSilenceScan, 155, 29, kSmartWindowMinSeconds,
                                         kSmartWindowMaxSeconds, 2, kSmartWindowDefaultSeconds);
  LabelSecond = NewLabel(TabSheetSilenceScan, "seconds", 197, 33);
  CheckBoxSmartSilenceRecursion =
      NewCheckBox(TabSheetSilenceScan, "Look for silence recursively", 28, 51, 173);

  TabSheetVBR = NewPage(PageControlOptions, "TabSheetVBR", "VBR");
  CheckBoxCreateVBRseekInfo =
      NewCheckBox(TabSheetVBR, "&Re-create the VBR seek information (if missing)", 8, 12, 249);

  TabSheetThumbnail = NewPage(PageControlOptions, "TabSheetThumbnail", "Thumbnail");
  LabelThumbnailTitle =
      NewLabel(TabSheetThumbnail, "Make preview versions of your MP3s (batch mode only)", 8, 8);
  CheckBoxBatchCreateThumbnail = NewCheckBox(TabSheetThumbnail, "&Make thumbnails", 8, 32, 101);
  // The lengths are offered as text in seconds; TakeBatchPages turns the chosen item back into a
  // number with toInt.
  ComboBoxLengthThumbnail = new QComboBox(TabSheetThumbnail);
  ComboBoxLengthThumbnail->setGeometry(108, 28, 45, 21);
  ComboBoxLengthThumbnail->addItems({QStringLiteral("15"), QStringLiteral("30"),
                                     QStringLiteral("45"), QStringLiteral("60"),
                                     QStringLiteral("90"), QStringLiteral("120")});
  // No item is selected until ShowBatchPages picks the stored length.
  ComboBoxLengthThumbnail->setCurrentIndex(-1);
  LabelThumbnailCheckbox = NewLabel(TabSheetThumbnail, "seconds long", 155, 32);
  LabelThumbnailSpin1 = NewLabel(TabSheetThumbnail, "and start the extraction after", 27, 54);
  // The thumbnail start runs from 0 to 999 seconds, matching the range TakeBatchPages accepts.
  SpinEditStartThumbnail = NewSpinEdit(TabSheetThumbnail, 163, 50, 0, 999, 3, 0);
  LabelThumbnailSpin2 = NewLabel(TabSheetThumbnail, "seconds", 208, 54);
  LabelThumbnailTitle2 = new QLabel(
      QStringLiteral("Caution: make a backup of your MP3s before using this!"), TabSheetThumbnail);
  LabelThumbnailTitle2->setWordWrap(true);
  LabelThumbnailTitle2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Two pixels wider than drawn: the caption fills the drawn width to a
  // fraction of a pixel, and word wrap would push its last word out of view.
  LabelThumbnailTitle2->setGeometry(8, 76, 267, 23);

  // The dialog always opens on the "Misc" page, whichever page was left open before.
  PageControlOptions->setCurrentWidget(TabSheetMisc);

  // Tab order: the buttons first, then the pages; on "Misc" the check boxes
  // run from "Ask before overwriting" down and end at the auto-detection.
  setTabOrder(ButtonOK, ButtonCancel);
  setTabOrder(ButtonCancel, PageControlOptions);
  // From the page control, Tab jumps to the overwrite question and reaches the auto-detection box
  // last, although that box is drawn first.
  setTabOrder(PageControlOptions, CheckBoxOverwriteAsk);
  setTabOrder(CheckBoxOverwriteAsk, CheckBoxPreserveDate);
  setTabOrder(CheckBoxPreserveDate, CheckBoxFixMissingCRC);
  setTabOrder(CheckBoxFixMissingCRC, CheckBoxAutoMode);

  // OK is run through RunHandler, as is the loading in FormCreate; Cancel is connected directly.
  connect(ButtonOK, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonOKClick(); }); });
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormOptions::ButtonCancelClick);

  FormCreate();
}

// This runs once, from the constructor; later showings only copy the loaded Options into the
// controls.
void TFormOptions::FormCreate() {
  // Taken over whole: when the stored settings cannot be read, every
  // setting stays off.
  RunHandler([this] { Options = LoadOptions(); });
}

void TFormOptions::FormShow() {
  // The settings are held as numbers, so any non-zero value shows as checked.
  CheckBoxAutoMode->setChecked(Options.AutoMode != 0);
  CheckBoxID3->setChecked(Options.KeepId3Tag != 0);
  CheckBoxOverwriteAsk->setChecked(Options.AskBeforeOverwriting != 0);
  CheckBoxPreserveDate->setChecked(Options.PreserveDates != 0);
  CheckBoxFixMissingCRC->setChecked(Options.FixMissingCrc != 0);
  CheckBoxCreateVBRseekInfo->setChecked(Options.CreateVbrSeekInfo != 0);
  CheckBoxSmartSilenceDetection->setChecked(Options.SmartSilenceDetection != 0);
  // The stored window length is shown as it is; only ButtonOKClick checks it against the range.
  SpinEditScanWindowLength->SetValue(Options.ScanWindowLength);
  CheckBoxSmartSilenceRecursion->setChecked(Options.SmartSilenceRecursion != 0);
  // The "Batch" and "Thumbnail" pages are filled by ShowBatchPages, which TakeBatchPages mirrors
  // on OK.
  ShowBatchPages();
}

void TFormOptions::ShowBatchPages() {
  CheckBoxBatchRemoveSilence->setChecked(Options.BatchRemoveSilence != 0);
  CheckBoxBatchCreateLOG->setChecked(Options.BatchCreateLog != 0);
  CheckBoxBatchCreateThumbnail->setChecked(Options.BatchCreateThumbnail != 0);
  // A length the list does not offer shows no item; OK then keeps it.
  ComboBoxLengthThumbnail->setCurrentIndex(
      ComboBoxLengthThumbnail->findText(QString::number(Options.ThumbnailLength)));
  // The stored start is written without a range check here; the entry's own bounds apply.
  SpinEditStartThumbnail->SetValue(Options.ThumbnailStart);
}

void TFormOptions::TakeBatchPages() {
  Options.BatchRemoveSilence = CheckBoxBatchRemoveSilence->isChecked();
  Options.BatchCreateLog = CheckBoxBatchCreateLOG->isChecked();
  Options.BatchCreateThumbnail = CheckBoxBatchCreateThumbnail->isChecked();
  // Index -1 means no item was picked. For example, a stored length of 20 is not in the list, so
  // findText gives -1, nothing is shown, and OK keeps 20.
  if (ComboBoxLengthThumbnail->currentIndex() >= 0)
    Options.ThumbnailLength = ComboBoxLengthThumbnail->currentText().toInt();
  // An emptied or out-of-range entry keeps the previous start, by the same rule as the scan window
  // length.
  const int start = SpinEditStartThumbnail->Value();
  if (start >= 0 && start <= 999) Options.ThumbnailStart = start;
}

// Every page is read before anything is stored, then the whole set is written with StoreOptions,
// and only then does the dialog accept.
void TFormOptions::ButtonOKClick() {
  Options.AutoMode = CheckBoxAutoMode->isChecked();
  Options.KeepId3Tag = CheckBoxID3->isChecked();
  Options.AskBeforeOverwriting = CheckBoxOverwriteAsk->isChecked();
  Options.PreserveDates = CheckBoxPreserveDate->isChecked();
  Options.FixMissingCrc = CheckBoxFixMissingCRC->isChecked();
  Options.CreateVbrSeekInfo = CheckBoxCreateVBRseekInfo->isChecked();
  Options.SmartSilenceDetection = CheckBoxSmartSilenceDetection->isChecked();
  // An entry emptied or out of range keeps the length it had.
  const int window = SpinEditScanWindowLength->Value();
  if (window >= kSmartWindowMinSeconds && window <= kSmartWindowMaxSeconds)
    Options.ScanWindowLength = window;
  Options.SmartSilenceRecursion = CheckBoxSmartSilenceRecursion->isChecked();
  TakeBatchPages();
  StoreOptions(Options);
  accept();
}

void TFormOptions::ButtonCancelClick() {
  // Nothing is read back, so Options keeps its values; the next FormShow overwrites the edited
  // controls with them.
  reject();
}

void TFormOptions::showEvent(QShowEvent* event) {
  // Qt also sends a show event when the window system maps the window
  // again; only an explicit show starts from the settings.
  if (!event->spontaneous()) FormShow();
  // The base handler runs after the controls are filled, for explicit and spontaneous shows alike.
  QDialog::showEvent(event);
}

}  // namespace vestrak::ui
