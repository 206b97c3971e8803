#include "ui/main_window_layout.h"

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "ui/spin_edit.h"
#include "ui/time_edit.h"
#include "ui/window_font.h"

// The icon lives in a static library: its resources are registered by hand,
// from outside any namespace.
static void InitMainWindowResources() {
  Q_INIT_RESOURCE(main_window);
}

namespace vestrak::ui {

namespace {

// A caption drawn right-aligned inside `width` pixels from `left`. It keeps
// its right edge and grows to the left when the face sets it wider.
QLabel* NewRightLabel(QWidget* parent, const char* caption, int left, int top, int width,
                      int height) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const QSize hint = label->sizeHint();
  const int w = qMax(width, hint.width());
  label->setGeometry(left + width - w, top, w, qMax(height, hint.height()));
  return label;
}

QLabel* NewLeftLabel(QWidget* parent, int left, int top, int width, int height) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setGeometry(left, top, width, height);
  return label;
}

// The information fields only display: read-only, no tab stop, on the
// window's own background.
QLineEdit* NewInfoEdit(QWidget* parent, int left, int top, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  // The narrow fields hold "yes" or "3:25" in 24 and 33 pixels: the frame
  // takes two of them on either side, the text the rest.
  edit->setTextMargins(-1, 0, -1, 0);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
  edit->setGeometry(left, top, width, 18);
  return edit;
}

QGroupBox* NewGroupBox(QWidget* parent, const char* caption, int left, int top, int width,
                       int height) {
  auto* box = new QGroupBox(QString::fromUtf8(caption), parent);
  box->setGeometry(left, top, width, height);
  return box;
}

// The two small labels under the trim entries are set in a smaller serif: a
// pixel above the 8 they were drawn for, since the scalable faces blur at 8.
QFont SmallLabelFont() {
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(9);
  return font;
}

// The window itself: a fixed frame without a maximise button, the
// program's font and icon, its place on the screen, and drops taken.
void SetUpFrame(QMainWindow& window) {
  InitMainWindowResources();
  window.setObjectName(QStringLiteral("FormMain"));
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint);
  window.setFont(WindowFont());
  QIcon icon;
  for (const char* file :
       {":/vestrak/vestrak-16.png", ":/vestrak/vestrak-32.png", ":/vestrak/vestrak.png"})
    icon.addFile(QString::fromLatin1(file));
  window.setWindowIcon(icon);
  window.move(121, 85);
  window.setAcceptDrops(true);
}

void BuildMenuBar(QMainWindow& window, MainWindowControls& c) {
  QMenuBar* bar = window.menuBar();
  bar->setNativeMenuBar(false);
  const auto add = [bar](const char* caption) {
    return bar->addAction(QString::fromUtf8(caption));
  };
  c.MenuOpen = add("&Open");
  c.MenuSave = add("&Save!");
  c.MenuSaveAs = add("Save &As");
  c.MenuClose = add("&Close");
  c.MenuOptions = add("O&ptions");
  c.MenuAbout = add("A&bout");
  c.MenuExit = add("E&xit!");
}

void BuildInformationBox(QWidget* client, MainWindowControls& c) {
  c.GroupBoxInfo = NewGroupBox(client, "Information:", 8, 24, 305, 89);
  QGroupBox* box = c.GroupBoxInfo;
  c.LabelFile = NewRightLabel(box, "File:", 27, 19, 19, 13);
  c.LabelType = NewRightLabel(box, "Type:", 19, 43, 27, 13);
  c.LabelLength = NewRightLabel(box, "Length:", 10, 67, 36, 13);
  c.LabelID3 = NewRightLabel(box, "ID3:", 90, 67, 20, 13);
  c.LabelCRC = NewRightLabel(box, "CRC:", 141, 67, 25, 13);
  c.EditName = NewInfoEdit(box, 48, 16, 249);
  c.EditProperties = NewInfoEdit(box, 48, 40, 249);
  c.EditLength = NewInfoEdit(box, 48, 64, 33);
  c.EditID3 = NewInfoEdit(box, 112, 64, 24);
  c.EditCRC = NewInfoEdit(box, 168, 64, 24);
  c.ButtonAdvancedInfo = new QPushButton(QStringLiteral("Ad&vanced info..."), box);
  c.ButtonAdvancedInfo->setGeometry(208, 63, 89, 21);
}

// The "time" and "frame" pages with the two entries of each end.
void BuildTrimPages(QGroupBox* box, MainWindowControls& c) {
  c.PageControlTrim = new QTabWidget(box);
  c.PageControlTrim->setGeometry(104, 18, 88, 81);
  c.PageControlTrim->setUsesScrollButtons(false);
  c.PageControlTrim->setFocusPolicy(Qt::NoFocus);
  c.PageControlTrim->tabBar()->setFocusPolicy(Qt::NoFocus);
  c.TabSheetTime = new QWidget;
  c.TabSheetTime->setObjectName(QStringLiteral("TabSheetTime"));
  c.PageControlTrim->addTab(c.TabSheetTime, QStringLiteral("time"));
  c.TabSheetFrame = new QWidget;
  c.TabSheetFrame->setObjectName(QStringLiteral("TabSheetFrame"));
  c.PageControlTrim->addTab(c.TabSheetFrame, QStringLiteral("frame"));

  c.TimeSpinBeginS = new TTimeSpin(c.TabSheetTime);
  c.TimeSpinBeginS->move(8, 4);
  c.TimeSpinEndS = new TTimeSpin(c.TabSheetTime);
  c.TimeSpinEndS->move(8, 28);

  const auto new_frame_entry = [&c](int top) {
    auto* entry = new TSpinEdit(c.TabSheetFrame);
    entry->setGeometry(8, top, 57, 22);
    entry->setMaxLength(6);
    entry->SetMinValue(0);
    entry->SetMaxValue(0);
    entry->SetValue(0);
    entry->setEnabled(false);
    return entry;
  };
  c.SpinEditBeginF = new_frame_entry(4);
  c.SpinEditEndF = new_frame_entry(28);
}

// The remaining length and the space saved, right-aligned at x 99 and x 301.
// They stay as wide as the space to their left allows, so that a longer text
// is never cut.
void BuildSavingsLabels(QGroupBox* box, MainWindowControls& c) {
  c.LabelTimeRemain = new QLabel(QStringLiteral("00:00"), box);
  c.LabelSpaceSaved = new QLabel(QStringLiteral("0.0KB"), box);
  for (QLabel* label : {c.LabelTimeRemain, c.LabelSpaceSaved}) {
    label->setFont(SmallLabelFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setEnabled(false);
  }
  const int small_height = qMax(10, c.LabelTimeRemain->sizeHint().height());
  c.LabelTimeRemain->setGeometry(8, 92, 99 - 8, small_height);
  c.LabelSpaceSaved->setGeometry(194, 92, 301 - 194, small_height);
  c.LabelTimeRemain->setToolTip(QStringLiteral("Duration of the track"));
  c.LabelSpaceSaved->setToolTip(
      QStringLiteral("Space that you are going to recover by saving the file"));
}

void BuildTrimBox(QWidget* client, MainWindowControls& c) {
  c.GroupBoxTrim = NewGroupBox(client, "How much do you want to trim?", 8, 128, 305, 105);
  QGroupBox* box = c.GroupBoxTrim;
  c.LabelBegin = NewRightLabel(box, "from the beginning:", 7, 50, 90, 13);
  c.LabelEnd = NewRightLabel(box, "from the end:", 35, 74, 62, 13);
  c.LabelBegin->setEnabled(false);
  c.LabelEnd->setEnabled(false);

  BuildTrimPages(box, c);

  c.LabelBeginTime = NewLeftLabel(box, 200, 50, 76, 13);
  c.LabelEndTime = NewLeftLabel(box, 200, 74, 68, 13);
  c.LabelBeginTime->setEnabled(false);
  c.LabelEndTime->setEnabled(false);

  c.ButtonTrimSilence = new QPushButton(QStringLiteral("A&uto"), box);
  c.ButtonTrimSilence->setGeometry(248, 18, 49, 21);
  c.ButtonTrimSilence->setToolTip(QStringLiteral("Auto-detects the digital silence"));

  BuildSavingsLabels(box, c);
}

void BuildFileDialogs(QMainWindow& window, MainWindowControls& c) {
  c.OpenDialog = new QFileDialog(&window, QStringLiteral("Open an MP3 file"));
  c.OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  c.OpenDialog->setFileMode(QFileDialog::ExistingFile);
  c.OpenDialog->setNameFilters(
      {QStringLiteral("MP3 files (*.mp3)"), QStringLiteral("MP2 files (*.mp2)"),
       QStringLiteral("MPEG files (*.mpg *.mpeg)"), QStringLiteral("Any file (*)")});
  c.OpenDialog->selectNameFilter(QStringLiteral("MP3 files (*.mp3)"));

  c.SaveDialog = new QFileDialog(&window);
  c.SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  c.SaveDialog->setFileMode(QFileDialog::AnyFile);
  c.SaveDialog->setNameFilters({QStringLiteral("MP3 files (*.mp3)")});
}

}  // namespace

MainWindowControls BuildMainWindowControls(QMainWindow& window) {
  MainWindowControls c;
  SetUpFrame(window);
  BuildMenuBar(window, c);

  auto* client = new QWidget(&window);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(kMainClientWidth, kMainClientHeight);
  window.setCentralWidget(client);
  window.layout()->setSizeConstraint(QLayout::SetFixedSize);

  c.ProgressBar = new QProgressBar(client);
  c.ProgressBar->setGeometry(8, 0, 273, 9);
  c.ProgressBar->setTextVisible(false);
  c.ProgressBar->setRange(0, 31);
  c.ProgressBar->setValue(0);

  BuildInformationBox(client, c);
  BuildTrimBox(client, c);
  BuildFileDialogs(window, c);
  return c;
}

}  // namespace vestrak::ui
