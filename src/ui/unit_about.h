#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vestrak::ui {

class TUrlLabel;

// The "About" box: the program's name, a description, a no-warranty
// disclaimer and six links. It lives for one showing only: ShowAboutBox
// builds, fills, shows and frees it.
class TFormAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);

  // Closes the dialog.
  void ButtonOKClick();

  QLabel* LabelTitle;
  QLabel* LabelSoftType;
  QPushButton* ButtonOK;

  QTabWidget* PageControl;
  QWidget* TabSheetDescription;
  QPlainTextEdit* MemoDescription;
  QWidget* TabSheetDisclaimer;
  QPlainTextEdit* MemoDisclaimer;

  QLabel* LabelMainURL;
  TUrlLabel* UrlLabelMainURL;
  QLabel* LabelSlash;
  TUrlLabel* UrlLabelPRO;
  QLabel* LabelRedirector;
  TUrlLabel* UrlLabelRedirector;
  QLabel* LabelMirror;
  TUrlLabel* UrlLabelMirror;
  QLabel* LabelEMail;
  TUrlLabel* Url_email1;
  QLabel* LabelEmailOr;
  TUrlLabel* Url_email2;

  static constexpr int kClientWidth = 354;
  static constexpr int kClientHeight = 291;
};

// Fills a freshly built about box: the title, the version, the lines of the
// description, and the program's name as the subject of both e-mail links.
// Fill a box once only: the subject is appended, not set.
void FillAboutBox(TFormAbout& form, const QString& title);

// The "A&bout" command: builds the about box over the main window (parent),
// titles it with the main window's caption, fills it, shows it modally and
// frees it, also when filling or showing fails. Errors go on to the caller.
void ShowAboutBox(QWidget* parent);

}  // namespace vestrak::ui
