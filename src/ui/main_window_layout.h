#pragma once

// The main window's controls: where each one sits, its caption and its fixed
// properties. Building them connects nothing; TFormMain wires the events.

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vestrak::ui {

class TSpinEdit;
class TTimeSpin;

struct MainWindowControls {
  // The menu bar: seven commands, no drop-down menus.
  QAction* MenuOpen = nullptr;
  QAction* MenuSave = nullptr;
  QAction* MenuSaveAs = nullptr;
  QAction* MenuClose = nullptr;
  QAction* MenuOptions = nullptr;
  QAction* MenuAbout = nullptr;
  QAction* MenuExit = nullptr;

  QProgressBar* ProgressBar = nullptr;

  QGroupBox* GroupBoxInfo = nullptr;
  QLabel* LabelFile = nullptr;
  QLabel* LabelType = nullptr;
  QLabel* LabelLength = nullptr;
  QLabel* LabelID3 = nullptr;
  QLabel* LabelCRC = nullptr;
  QLineEdit* EditName = nullptr;
  QLineEdit* EditProperties = nullptr;
  QLineEdit* EditLength = nullptr;
  QLineEdit* EditID3 = nullptr;
  QLineEdit* EditCRC = nullptr;
  QPushButton* ButtonAdvancedInfo = nullptr;

  QGroupBox* GroupBoxTrim = nullptr;
  QLabel* LabelBegin = nullptr;
  QLabel* LabelEnd = nullptr;
  QTabWidget* PageControlTrim = nullptr;
  QWidget* TabSheetTime = nullptr;
  TTimeSpin* TimeSpinBeginS = nullptr;
  TTimeSpin* TimeSpinEndS = nullptr;
  QWidget* TabSheetFrame = nullptr;
  TSpinEdit* SpinEditBeginF = nullptr;
  TSpinEdit* SpinEditEndF = nullptr;
  QLabel* LabelBeginTime = nullptr;
  QLabel* LabelEndTime = nullptr;
  QPushButton* ButtonTrimSilence = nullptr;
  QLabel* LabelTimeRemain = nullptr;
  QLabel* LabelSpaceSaved = nullptr;

  QFileDialog* OpenDialog = nullptr;
  QFileDialog* SaveDialog = nullptr;
};

// The client area's fixed size.
inline constexpr int kMainClientWidth = 321;
inline constexpr int kMainClientHeight = 241;

// Builds the menu bar, the client area and the two file dialogs of `window`.
MainWindowControls BuildMainWindowControls(QMainWindow& window);

}  // namespace vestrak::ui
