#include "ui/unit_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "core/base/error.h"
#include "core/document/document.h"
#include "core/edit/silence.h"
#include "core/mpeg/mpeg_header.h"
#include "core/scan/analyse_file.h"
#include "text/display_text.h"
#include "ui/application.h"
#include "ui/spin_edit.h"
#include "ui/time_edit.h"
#include "ui/unit_about.h"
#include "ui/unit_advanced_info.h"
#include "ui/unit_options.h"
#include "ui/wait_cursor.h"
#include "ui/window_font.h"

// The icon lives in a static library: its resources are registered by hand,
// from outside any namespace.
static void InitMainWindowResources() {
  Q_INIT_RESOURCE(main_window);
}

namespace vestrak::ui {

namespace {

constexpr const char* kNoFileOpened = "- no file opened -";
constexpr const char* kDone = "- done -";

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

QString FromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// Fractions are shown with the locale's decimal separator; counts never get
// group separators.
QString WithDecimalSeparator(QString text) {
  return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A frame entry's number, or -1 when its text is none.
int Reading(const TSpinEdit* entry) {
  return TextToInteger(entry->text()).value_or(-1);
}

}  // namespace

// ---------------------------------------------------------------------------
// TProgressBarSink

void TProgressBarSink::Reset(std::uint32_t total) {
  shift_ = 0;
  while ((total >> shift_) > static_cast<std::uint32_t>(INT_MAX)) ++shift_;
  if (!bar_) return;
  // A maximum of 0 would turn the bar into a busy indicator.
  bar_->setRange(0, qMax(1, static_cast<int>(total >> shift_)));
  bar_->setValue(0);
}

void TProgressBarSink::Update(std::uint32_t position) {
  if (bar_) bar_->setValue(static_cast<int>(position >> shift_));
}

void TProgressBarSink::LetEventsThrough() {
  TApplication::ProcessMessages();
}

// ---------------------------------------------------------------------------
// TFormMain

// While an open runs, its scan lets the window handle events. Everything that
// would start another open or touch the analysis state waits: "&Open",
// "O&ptions" and "A&bout" are disabled (the file commands are in the no-file
// state anyway), drops and the command line are turned away, and closing the
// window is put off until the open has returned.
class TFormMain::OpenRunningScope {
 public:
  explicit OpenRunningScope(TFormMain* form) : form_(form) {
    form_->open_running_ = true;
    for (QAction* action : {form_->MenuOpen, form_->MenuOptions, form_->MenuAbout})
      action->setEnabled(false);
  }
  ~OpenRunningScope() {
    form_->open_running_ = false;
    form_->MenuOpen->setEnabled(!form_->file_open_);
    form_->MenuOptions->setEnabled(true);
    form_->MenuAbout->setEnabled(true);
    if (form_->close_pending_) {
      form_->close_pending_ = false;
      QTimer::singleShot(0, form_, &QWidget::close);
    }
  }
  OpenRunningScope(const OpenRunningScope&) = delete;
  OpenRunningScope& operator=(const OpenRunningScope&) = delete;

 private:
  TFormMain* form_;
};

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  InitMainWindowResources();
  setObjectName(QStringLiteral("FormMain"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  QIcon icon;
  for (const char* file :
       {":/vestrak/vestrak-16.png", ":/vestrak/vestrak-32.png", ":/vestrak/vestrak.png"})
    icon.addFile(QString::fromLatin1(file));
  setWindowIcon(icon);
  move(121, 85);
  setAcceptDrops(true);

  RunFileDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  AskYesNo = [this](const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };

  // ---- menu bar: seven commands, no drop-down menus ----
  QMenuBar* bar = menuBar();
  bar->setNativeMenuBar(false);
  const auto add_command = [this, bar](const char* caption, void (TFormMain::*handler)()) {
    QAction* action = bar->addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    return action;
  };
  MenuOpen = add_command("&Open", &TFormMain::MenuOpenClick);
  MenuSave = add_command("&Save!", &TFormMain::MenuSaveClick);
  MenuSaveAs = add_command("Save &As", &TFormMain::MenuSaveAsClick);
  MenuClose = add_command("&Close", &TFormMain::MenuCloseClick);
  MenuOptions = add_command("O&ptions", &TFormMain::MenuOptionsClick);
  MenuAbout = add_command("A&bout", &TFormMain::MenuAboutClick);
  MenuExit = add_command("E&xit!", &TFormMain::MenuExitClick);

  // ---- client area ----
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  ProgressBar = new QProgressBar(client);
  ProgressBar->setGeometry(8, 0, 273, 9);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 31);
  ProgressBar->setValue(0);
  Progress.SetBar(ProgressBar);

  GroupBoxInfo = NewGroupBox(client, "Information:", 8, 24, 305, 89);
  LabelFile = NewRightLabel(GroupBoxInfo, "File:", 27, 19, 19, 13);
  LabelType = NewRightLabel(GroupBoxInfo, "Type:", 19, 43, 27, 13);
  LabelLength = NewRightLabel(GroupBoxInfo, "Length:", 10, 67, 36, 13);
  LabelID3 = NewRightLabel(GroupBoxInfo, "ID3:", 90, 67, 20, 13);
  LabelCRC = NewRightLabel(GroupBoxInfo, "CRC:", 141, 67, 25, 13);
  EditName = NewInfoEdit(GroupBoxInfo, 48, 16, 249);
  EditProperties = NewInfoEdit(GroupBoxInfo, 48, 40, 249);
  EditLength = NewInfoEdit(GroupBoxInfo, 48, 64, 33);
  EditID3 = NewInfoEdit(GroupBoxInfo, 112, 64, 24);
  EditCRC = NewInfoEdit(GroupBoxInfo, 168, 64, 24);
  ButtonAdvancedInfo = new QPushButton(QStringLiteral("Ad&vanced info..."), GroupBoxInfo);
  ButtonAdvancedInfo->setGeometry(208, 63, 89, 21);
  connect(ButtonAdvancedInfo, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonAdvancedInfoClick(); }); });

  GroupBoxTrim = NewGroupBox(client, "How much do you want to trim?", 8, 128, 305, 105);
  LabelBegin = NewRightLabel(GroupBoxTrim, "from the beginning:", 7, 50, 90, 13);
  LabelEnd = NewRightLabel(GroupBoxTrim, "from the end:", 35, 74, 62, 13);
  LabelBegin->setEnabled(false);
  LabelEnd->setEnabled(false);

  PageControlTrim = new QTabWidget(GroupBoxTrim);
  PageControlTrim->setGeometry(104, 18, 88, 81);
  PageControlTrim->setUsesScrollButtons(false);
  PageControlTrim->setFocusPolicy(Qt::NoFocus);
  PageControlTrim->tabBar()->setFocusPolicy(Qt::NoFocus);
  TabSheetTime = new QWidget;
  TabSheetTime->setObjectName(QStringLiteral("TabSheetTime"));
  PageControlTrim->addTab(TabSheetTime, QStringLiteral("time"));
  TabSheetFrame = new QWidget;
  TabSheetFrame->setObjectName(QStringLiteral("TabSheetFrame"));
  PageControlTrim->addTab(TabSheetFrame, QStringLiteral("frame"));

  TimeSpinBeginS = new TTimeSpin(TabSheetTime);
  TimeSpinBeginS->move(8, 4);
  TimeSpinEndS = new TTimeSpin(TabSheetTime);
  TimeSpinEndS->move(8, 28);

  const auto new_frame_entry = [this](int top) {
    auto* entry = new TSpinEdit(TabSheetFrame);
    entry->setGeometry(8, top, 57, 22);
    entry->setMaxLength(6);
    entry->SetMinValue(0);
    entry->SetMaxValue(0);
    entry->SetValue(0);
    entry->setEnabled(false);
    return entry;
  };
  SpinEditBeginF = new_frame_entry(4);
  SpinEditEndF = new_frame_entry(28);

  LabelBeginTime = NewLeftLabel(GroupBoxTrim, 200, 50, 76, 13);
  LabelEndTime = NewLeftLabel(GroupBoxTrim, 200, 74, 68, 13);
  LabelBeginTime->setEnabled(false);
  LabelEndTime->setEnabled(false);

  ButtonTrimSilence = new QPushButton(QStringLiteral("A&uto"), GroupBoxTrim);
  ButtonTrimSilence->setGeometry(248, 18, 49, 21);
  ButtonTrimSilence->setToolTip(QStringLiteral("Auto-detects the digital silence"));
  connect(ButtonTrimSilence, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonTrimSilenceClick(); }); });

  // Right-aligned at x 99 and x 301. They stay as wide as the space to
  // their left allows, so that a longer text is never cut.
  LabelTimeRemain = new QLabel(QStringLiteral("00:00"), GroupBoxTrim);
  LabelSpaceSaved = new QLabel(QStringLiteral("0.0KB"), GroupBoxTrim);
  for (QLabel* label : {LabelTimeRemain, LabelSpaceSaved}) {
    label->setFont(SmallLabelFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setEnabled(false);
  }
  const int small_height = qMax(10, LabelTimeRemain->sizeHint().height());
  LabelTimeRemain->setGeometry(8, 92, 99 - 8, small_height);
  LabelSpaceSaved->setGeometry(194, 92, 301 - 194, small_height);
  LabelTimeRemain->setToolTip(QStringLiteral("Duration of the track"));
  LabelSpaceSaved->setToolTip(
      QStringLiteral("Space that you are going to recover by saving the file"));

  connect(TimeSpinBeginS, &TTimeSpin::OnChange, this,
          [this] { RunHandler([this] { SpinEditBeginSChange(); }); });
  connect(TimeSpinEndS, &TTimeSpin::OnChange, this,
          [this] { RunHandler([this] { SpinEditEndSChange(); }); });
  connect(SpinEditBeginF, &TSpinEdit::OnChange, this,
          [this] { RunHandler([this] { SpinEditBeginFChange(); }); });
  connect(SpinEditEndF, &TSpinEdit::OnChange, this,
          [this] { RunHandler([this] { SpinEditEndFChange(); }); });

  // ---- dialogs ----
  OpenDialog = new QFileDialog(this, QStringLiteral("Open an MP3 file"));
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog->setFileMode(QFileDialog::ExistingFile);
  OpenDialog->setNameFilters(
      {QStringLiteral("MP3 files (*.mp3)"), QStringLiteral("MP2 files (*.mp2)"),
       QStringLiteral("MPEG files (*.mpg *.mpeg)"), QStringLiteral("Any file (*)")});
  OpenDialog->selectNameFilter(QStringLiteral("MP3 files (*.mp3)"));

  SaveDialog = new QFileDialog(this);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog->setFileMode(QFileDialog::AnyFile);
  SaveDialog->setNameFilters({QStringLiteral("MP3 files (*.mp3)")});

  // Key preview: Esc is seen before any control of the window gets it.
  qApp->installEventFilter(this);

  FormCreate();

  // The other two long-lived windows, in this order: the advanced
  // information, then the options, whose creation loads the settings.
  FormAdvancedInfo = new TFormAdvancedInfo(this);
  FormOptions = new TFormOptions(this);
}

TFormMain::~TFormMain() {
  qApp->removeEventFilter(this);
}

void TFormMain::FormCreate() {
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

void TFormMain::FormActivate() {
  SetFileControlsState(false);
}

bool TFormMain::FormKeyPress(int key) {
  if (key != Qt::Key_Escape) return false;
  if (MenuClose->isEnabled()) {
    MenuCloseClick();
  } else {
    close();
  }
  return true;
}

void TFormMain::MenuOpenClick() {
  if (open_running_ || file_open_) return;
  bool chosen = false;
  {
    // The hourglass stays over the window while the dialog is open; the
    // dialog keeps its own cursor.
    setCursor(Qt::WaitCursor);
    struct RestoreCursor {
      QWidget* w;
      ~RestoreCursor() { w->unsetCursor(); }
    } restore{this};
    chosen = RunFileDialog(*OpenDialog);
  }
  if (!chosen) return;
  const QStringList files = OpenDialog->selectedFiles();
  if (files.isEmpty()) return;
  OpenFile(files.front());
}

void TFormMain::OpenFile(const QString& file_name) {
  if (open_running_ || file_open_) return;
  WaitCursorGuard wait;
  OpenRunningScope running(this);
  Open(file_name);
  if (FormOptions->Options.AutoMode != 0) ButtonTrimSilenceClick();
}

void TFormMain::Open(const QString& file_name) {
  opened_file_name_ = file_name;
  EditName->setText(QFileInfo(file_name).fileName());
  EditName->setCursorPosition(0);

  // Analysed aside and taken over whole, so that a failed open leaves
  // nothing half-written behind.
  document_.reset();
  Document document =
      Document::Open(QFile::encodeName(file_name).toStdString(), FrameLimit::kWindow, Progress);
  document_ = std::move(document);
  Report = document_->Report();

  const StreamParameters& stream = Report.Stream;
  const auto frames = static_cast<std::uint32_t>(FrameCount());
  EditProperties->setText(FromStd(StreamTypeText(Report)));
  EditProperties->setCursorPosition(0);
  EditID3->setText(QString::fromLatin1(FlagText(Report.Id3Present)));
  EditCRC->setText(QString::fromLatin1(CrcStateText(CrcStateOf(Report))));
  EditLength->setText(FromStd(DurationText(stream, frames)));
  FormAdvancedInfo->FillAdvancedInfo(Report);

  SetFileControlsState(true);
  UpdateDiskSpaceSavingDisplay();
}

namespace {

// Drives the window during a save: the writing starts with a reset, which
// disables the three file commands; the progress bar follows the frames
// written; events are let through. The in-place pass that only reads waits a
// millisecond between batches, so the rest of the desktop gets a moment.
class WindowSaveProgress final : public Progress {
 public:
  explicit WindowSaveProgress(TFormMain& form) : form_(form) {}
  void Reset(std::uint32_t maximum) override {
    started_ = true;
    form_.MenuSave->setEnabled(false);
    form_.MenuSaveAs->setEnabled(false);
    form_.MenuClose->setEnabled(false);
    form_.ProgressBar->setRange(0, static_cast<int>(std::min<std::uint32_t>(maximum, INT_MAX)));
    form_.ProgressBar->setValue(0);
  }
  void Update(std::uint32_t position) override {
    form_.ProgressBar->setValue(static_cast<int>(std::min<std::uint32_t>(position, INT_MAX)));
  }
  void LetEventsThrough() override { TApplication::ProcessMessages(); }
  void PauseBetweenReads() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  bool Started() const { return started_; }

 private:
  TFormMain& form_;
  bool started_ = false;
};

// The proposed name of a new file: the extension (the last "." of the name)
// becomes " - trimmed.mp3"; a name without one gets it appended.
QString TrimmedName(const QString& name) {
  const int slash = name.lastIndexOf(QLatin1Char('/'));
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? name.left(dot) : name;
  return stem + QStringLiteral(" - trimmed.mp3");
}

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

void TFormMain::MenuSaveClick() {
  const QString source = OpenedFileName();
  if (FormOptions->Options.AskBeforeOverwriting != 0) {
    const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    const QString question =
        QStringLiteral("'") + name +
        QStringLiteral(
            "' is going to be updated.\nDo you want to continue?\n\nNote: to disable this warning "
            "in the future, uncheck the option 'Ask before overwriting a file'.");
    if (!AskYesNo(QStringLiteral("Warning"), question)) return;
  }
  WaitCursorGuard wait;
  Save(source, false);
}

void TFormMain::MenuSaveAsClick() {
  const QString source = OpenedFileName();
  SaveDialog->setOption(QFileDialog::DontConfirmOverwrite,
                        FormOptions->Options.AskBeforeOverwriting == 0);
  // The dialog opens where the source lies, as it would after the open.
  SaveDialog->setDirectory(QFileInfo(source).absolutePath());
  SaveDialog->selectFile(TrimmedName(EditName->text()));
  if (!RunFileDialog(*SaveDialog)) return;
  const QStringList chosen = SaveDialog->selectedFiles();
  if (chosen.isEmpty()) return;
  // The same name, or the same file by another path (a link, "./"): writing
  // it would destroy the source while it is being read.
  if (chosen.front() == source) throw trimException(kCantSaveToSourceMessage);
  RefuseSourceAsDestination(LocalPath(source), LocalPath(chosen.front()));
  WaitCursorGuard wait;
  Save(source, true);
}

void TFormMain::Save(const QString& source, bool to_new_file) {
  (void)source;  // the document knows its file
  const int begin = SpinEditBeginFValue();
  const int end = SpinEditEndFValue();
  if (begin < 0 || end < 0 || !document_) return;  // a reading that is no number: nothing to do
  const SavePlan plan = document_->Plan({begin, end}, CurrentSaveOptions());
  std::string destination;
  if (to_new_file) {
    const QStringList chosen = SaveDialog->selectedFiles();
    destination = chosen.isEmpty() ? std::string() : LocalPath(chosen.front());
  }

  // Closing the window waits for the save, as it waits for an open.
  save_running_ = true;
  WindowSaveProgress progress(*this);
  struct Finish {
    TFormMain* form;
    const WindowSaveProgress& progress;
    bool unchanged = false;
    ~Finish() {
      // Once the writing started, the window ends without a file.
      if (progress.Started() || unchanged) form->SetFileControlsState(false);
      form->save_running_ = false;
      if (form->close_pending_) {
        form->close_pending_ = false;
        QTimer::singleShot(0, form, &QWidget::close);
      }
    }
  } finish{this, progress};
  const SaveOutcome outcome = to_new_file ? document_->SaveAs(plan, destination, progress)
                                          : document_->SaveInPlace(plan, progress);
  finish.unchanged = outcome == SaveOutcome::kUnchanged;
}

SaveOptions TFormMain::CurrentSaveOptions() const {
  SaveOptions options;
  options.KeepTags = FormOptions->Options.KeepId3Tag != 0;
  options.FixMissingCrc = FormOptions->Options.FixMissingCrc != 0;
  options.PreserveDate = FormOptions->Options.PreserveDates != 0;
  return options;
}

void TFormMain::MenuCloseClick() {
  SetFileControlsState(false);
  EditName->clear();
}

void TFormMain::MenuOptionsClick() {
  FormOptions->exec();
  UpdateDiskSpaceSavingDisplay();
}

void TFormMain::MenuAboutClick() {
  ShowAboutBox(this);
}

void TFormMain::MenuExitClick() {
  close();
}

void TFormMain::ButtonAdvancedInfoClick() {
  FormAdvancedInfo->PageControlInfo->setCurrentWidget(FormAdvancedInfo->TabSheetFrames);
  FormAdvancedInfo->exec();
}

void TFormMain::ButtonTrimSilenceClick() {
  if (!document_) return;
  const SilenceProposal proposal = document_->ProposeSilence();
  SpinEditBeginF->SetValue(proposal.Begin);
  SpinEditEndF->SetValue(proposal.End);
}

// ---- the trim entries ---------------------------------------------------------

int TFormMain::SpinEditBeginFValue() const {
  return Reading(SpinEditBeginF);
}

int TFormMain::SpinEditEndFValue() const {
  return Reading(SpinEditEndF);
}

void TFormMain::ShowSeconds(const TSpinEdit* entry, QLabel* label) {
  const int frames = Reading(entry);
  if (frames >= 0 && Report.Stream.SampleRate != 0) {
    label->setText(QLatin1Char('(') +
                   WithDecimalSeparator(
                       FromStd(SecondsText(Report.Stream, static_cast<std::uint32_t>(frames)))) +
                   QLatin1Char(')'));
  } else {
    label->clear();
  }
}

void TFormMain::SpinEditShowBeginTime() {
  ShowSeconds(SpinEditBeginF, LabelBeginTime);
}

void TFormMain::SpinEditShowEndTime() {
  ShowSeconds(SpinEditEndF, LabelEndTime);
}

void TFormMain::SpinEditBeginSChange() {
  TimeChanged(TimeSpinBeginS, SpinEditBeginF, LabelBeginTime, TimeSpinEndS, SpinEditEndF);
}

void TFormMain::SpinEditEndSChange() {
  TimeChanged(TimeSpinEndS, SpinEditEndF, LabelEndTime, TimeSpinBeginS, SpinEditBeginF);
}

void TFormMain::SpinEditBeginFChange() {
  FramesChanged(SpinEditBeginF, TimeSpinBeginS, LabelBeginTime, SpinEditEndF);
}

void TFormMain::SpinEditEndFChange() {
  FramesChanged(SpinEditEndF, TimeSpinEndS, LabelEndTime, SpinEditBeginF);
}

// A time entry changed: its frame entry follows, rounded up to whole frames.
// When the two times together exceed the stream, the other end gives way.
void TFormMain::TimeChanged(TTimeSpin* time, TSpinEdit* entry, QLabel* seconds,
                            TTimeSpin* other_time, TSpinEdit* other) {
  if (SyncGuard != 0 || Report.Stream.SampleRate == 0) return;
  ++SyncGuard;
  entry->SetValue(static_cast<int>(
      SecondsToFrames(Report.Stream, static_cast<std::uint32_t>(time->GetSeconds()))));
  ShowSeconds(entry, seconds);
  --SyncGuard;

  if (time->GetSeconds() + other_time->GetSeconds() > Report.DurationSeconds) {
    other_time->SetSeconds(Report.DurationSeconds - time->GetSeconds());
    return;
  }
  // Both times fit the stream, but each was rounded up to whole frames: 1 s
  // + 1 s of a 77-frame stream asks for 39 + 39 frames. The other end gives
  // way here too; its frame rule moves its time and refreshes the display.
  const int v = Reading(entry);
  const int e = Reading(other);
  if (v >= 0 && e >= 0 && std::int64_t{v} + e > FrameCount()) {
    other->SetValue(FrameCount() - v);
    return;
  }
  UpdateDiskSpaceSavingDisplay();
}

// A frame entry changed: its time entry and seconds label follow. When the
// two frame counts together exceed the stream, the other end gives way; a
// count above the stream on its own is replaced by the stream's length.
void TFormMain::FramesChanged(TSpinEdit* entry, TTimeSpin* time, QLabel* seconds,
                              TSpinEdit* other) {
  if (SyncGuard != 0) return;
  ++SyncGuard;
  const int v = Reading(entry);
  if (v >= 0 && Report.Stream.SampleRate != 0) {
    time->SetSeconds(
        static_cast<int>(FramesToSeconds(Report.Stream, static_cast<std::uint32_t>(v))));
  }
  ShowSeconds(entry, seconds);
  --SyncGuard;
  if (v < 0) return;

  const int e = Reading(other);
  if (e >= 0 && std::int64_t{v} + e > FrameCount()) {
    const QString before = other->text();
    other->SetValue(FrameCount() - v);
    // The other end already showed "0": nothing ran, and this entry would
    // keep a count the stream does not have until it loses the focus.
    if (other->text() == before && v > FrameCount()) entry->SetValue(FrameCount());
    return;
  }
  if (v > FrameCount()) {
    entry->SetValue(FrameCount());
    return;
  }
  UpdateDiskSpaceSavingDisplay();
}

void TFormMain::UpdateDiskSpaceSavingDisplay() {
  const int b = SpinEditBeginFValue();
  const int e = SpinEditEndFValue();
  if (b < 0 || e < 0 || Report.Stream.SampleRate == 0 || !document_) {
    LabelSpaceSaved->setText(QStringLiteral("(0KB)"));
    LabelTimeRemain->setText(QStringLiteral("(00:00)"));
    return;
  }
  const SavePlan plan = document_->Plan({b, e}, CurrentSaveOptions());
  const std::int64_t kept = plan.KeptFrames;
  ExpectedOutputSize = plan.OutputSize;
  LabelTimeRemain->setText(QLatin1Char('(') +
                           FromStd(DurationText(Report.Stream, static_cast<std::uint32_t>(kept))) +
                           QLatin1Char(')'));
  const double saved =
      (static_cast<double>(Report.FileSize) - static_cast<double>(ExpectedOutputSize)) / 1024.0;
  LabelSpaceSaved->setText(WithDecimalSeparator(QString::asprintf("(%.1fKB)", saved)));
}

void TFormMain::SetFileControlsState(bool opened) {
  LabelBegin->setEnabled(opened);
  LabelEnd->setEnabled(opened);
  LabelSpaceSaved->setEnabled(opened);
  LabelTimeRemain->setEnabled(opened);
  // Enabling a time entry shows 0 and raises its change: the time rule runs
  // with the guard down and writes "0" into the frame entry.
  TimeSpinBeginS->SetEnabled(opened);
  SpinEditBeginF->setEnabled(opened);
  TimeSpinEndS->SetEnabled(opened);
  SpinEditEndF->setEnabled(opened);
  LabelBeginTime->setEnabled(opened);
  LabelEndTime->setEnabled(opened);
  ButtonTrimSilence->setEnabled(opened);

  MenuOpen->setEnabled(!opened);
  MenuSave->setEnabled(opened);
  MenuSaveAs->setEnabled(opened);
  MenuClose->setEnabled(opened);

  for (QWidget* control : std::initializer_list<QWidget*>{
           EditName, EditProperties, EditLength, EditID3, EditCRC, ButtonAdvancedInfo, LabelFile,
           LabelType, LabelLength, LabelID3, LabelCRC})
    control->setEnabled(opened);

  ++SyncGuard;
  if (opened) {
    const int frames = FrameCount();
    TimeSpinBeginS->SetSeconds(0);
    SpinEditBeginF->SetMaxValue(frames);
    TimeSpinBeginS->SetMaxSeconds(Report.DurationSeconds);
    SpinEditBeginF->SetValue(0);
    TimeSpinEndS->SetSeconds(0);
    SpinEditEndF->SetMaxValue(frames);
    TimeSpinEndS->SetMaxSeconds(Report.DurationSeconds);
    SpinEditEndF->SetValue(0);
  } else {
    SpinEditBeginF->clear();
    SpinEditEndF->clear();
    Report.Stream.SampleRate = 0;
    EditName->setText(QString::fromLatin1(EditName->text().isEmpty() ? kNoFileOpened : kDone));
    for (QLineEdit* edit : {EditProperties, EditLength, EditID3, EditCRC}) edit->clear();
  }
  --SyncGuard;
  file_open_ = opened;

  SpinEditShowBeginTime();
  SpinEditShowEndTime();
}

bool TFormMain::OpenFromArguments(const QStringList& arguments, QString& error) {
  QStringList files;
  bool options_end = false;
  for (const QString& argument : arguments) {
    if (!options_end && argument == QLatin1String("--")) {
      options_end = true;
    } else if (!options_end && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      error = QStringLiteral("unknown option %1").arg(argument);
      return false;
    } else {
      files << argument;
    }
  }
  if (files.size() > 1) {
    error = QStringLiteral("one file at a time, please");
    return false;
  }
  if (files.size() == 1) {
    const QString path = QFileInfo(files.front()).absoluteFilePath();
    QTimer::singleShot(0, this, [this, path] { RunHandler([this, &path] { OpenFile(path); }); });
  }
  return true;
}

// ---- events ----------------------------------------------------------------

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    bool consumed = false;
    RunHandler([this, key, &consumed] { consumed = FormKeyPress(key); });
    if (consumed) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!activated_ && !event->spontaneous()) {
    activated_ = true;
    RunHandler([this] { FormActivate(); });
  }
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (open_running_ || save_running_) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

QString TFormMain::DroppedFile(const QMimeData* data) const {
  if (open_running_ || file_open_ || !data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  const QString path = urls.front().toLocalFile();
  return QFileInfo(path).isFile() ? path : QString();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // Opened once the drop is over, so that the dragging program is not kept
  // waiting by the analysis or an error box.
  QTimer::singleShot(0, this, [this, path] { RunHandler([this, &path] { OpenFile(path); }); });
}

}  // namespace vestrak::ui
