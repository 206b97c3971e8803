#pragma once

#include <QDialog>
#include <cstdint>

#include "ui/options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vestrak::ui {

class TSpinEdit;

// The "Options" dialog, and the holder of the Options for the program's
// lifetime: create it once at start-up, show it modally from the menu, and
// read its Options whenever a setting is needed.
class TFormOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TFormOptions(QWidget* parent = nullptr);

  ui::Options Options;

  // Loads the settings (see LoadOptions). When a stored value cannot be read
  // the error box says so and every setting stays off.
  void FormCreate();
  // Shows the settings in the check boxes.
  void FormShow();
  // Takes the ticks into the settings, stores the stored ones, closes.
  // When storing fails the error propagates and the dialog stays open.
  void ButtonOKClick();
  // The "Batch" and "Thumbnail" pages: shown from the settings, and taken
  // back into them.
  void ShowBatchPages();
  void TakeBatchPages();
  // Closes without changing or storing anything.
  void ButtonCancelClick();

  QTabWidget* PageControlOptions;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;

  QWidget* TabSheetMisc;
  QCheckBox* CheckBoxAutoMode;
  QCheckBox* CheckBoxOverwriteAsk;
  QCheckBox* CheckBoxPreserveDate;
  QCheckBox* CheckBoxFixMissingCRC;

  QWidget* TabSheetID3;
  QCheckBox* CheckBoxID3;

  QWidget* TabSheetBatch;
  QLabel* LabelBatchMode;
  QCheckBox* CheckBoxBatchRemoveSilence;
  QCheckBox* CheckBoxBatchCreateLOG;

  QWidget* TabSheetSilenceScan;
  QCheckBox* CheckBoxSmartSilenceDetection;
  QLabel* LabelAnalisysWindowLength;
  TSpinEdit* SpinEditScanWindowLength;
  QLabel* LabelSecond;
  QCheckBox* CheckBoxSmartSilenceRecursion;

  QWidget* TabSheetVBR;
  QCheckBox* CheckBoxCreateVBRseekInfo;

  QWidget* TabSheetThumbnail;
  QLabel* LabelThumbnailTitle;
  QCheckBox* CheckBoxBatchCreateThumbnail;
  QComboBox* ComboBoxLengthThumbnail;
  QLabel* LabelThumbnailCheckbox;
  QLabel* LabelThumbnailSpin1;
  TSpinEdit* SpinEditStartThumbnail;
  QLabel* LabelThumbnailSpin2;
  QLabel* LabelThumbnailTitle2;

  static constexpr int kClientWidth = 297;
  static constexpr int kClientHeight = 168;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace vestrak::ui
