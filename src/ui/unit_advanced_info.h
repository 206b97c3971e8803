#pragma once

#include <QDialog>

#include "core/scan/analysis_report.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vestrak::ui {

// The "Advanced info" dialog: what the last analysis found beyond the main
// window's summary. Created once at start-up, filled after every successful
// open, shown modally from the main window; nothing in it can be edited.
class TFormAdvancedInfo : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAdvancedInfo(QWidget* parent = nullptr);

  // Writes the report's frame counts, start and end defects, changing
  // header fields and tag fields into the pages. The "ID3" page is shown
  // only when the file has a tag (the ID3v1 tag's fields, else the ID3v2
  // tag's); without one its edits keep the texts of the last file that had
  // one.
  void FillAdvancedInfo(const AnalysisReport& report);
  void ButtonOkClick();

  QTabWidget* PageControlInfo;
  QPushButton* ButtonOk;

  QWidget* TabSheetFrames;
  QLabel* LabelNumberFH;
  QLabel* LabelNumberMissingFH;
  QLabel* LabelFirstFrameInvalid;
  QLabel* LabelFirstFrameMissing;
  QLabel* LabelLastFrameIncomplete;
  QLabel* LabelWAVembedded;

  QWidget* TabSheetMisc;
  QListWidget* ListBoxInconsistent;

  QWidget* TabSheetID3;
  QLineEdit* EditTitle;
  QLineEdit* EditArtist;
  QLineEdit* EditAlbum;
  QLineEdit* EditGenre;
  QLineEdit* EditComment;

  static constexpr int kClientWidth = 233;
  static constexpr int kClientHeight = 182;
};

}  // namespace vestrak::ui
