// vestrak-ui-demo: the options dialog and the time entry on their own, for
// a look at them without the main window; screenshots also show the about box.
//
//   vestrak-ui-demo                   shows them
//   vestrak-ui-demo --screenshot DIR  renders them to PNG files in DIR
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/application.h"
#include "ui/spin_edit.h"
#include "ui/time_edit.h"
#include "ui/unit_about.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;

namespace {

// A panel of sample controls: time entries in the states the main window
// uses, and a frame entry.
QWidget* NewControlsPanel() {
  auto* panel = new QWidget;
  panel->setWindowTitle(QStringLiteral("Vestrak controls"));
  auto* rows = new QVBoxLayout(panel);
  // Each row puts its caption in a column at least 120 pixels wide, then the control, then a
  // stretch that keeps both at the left.
  const auto add_row = [rows](const QString& caption, QWidget* control) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption);
    label->setMinimumWidth(120);
    row->addWidget(label);
    row->addWidget(control);
    row->addStretch();
    rows->addLayout(row);
  };

  // Left as constructed, to show the entry's starting state.
  auto* zero = new TTimeSpin;
  add_row(QStringLiteral("Time, at start"), zero);

  auto* set = new TTimeSpin;
  // The limit, two hours or 7200 seconds, is set before the value, so that 3723 (3600 + 120 + 3,
  // the 1:02:03 of the caption) lies within it.
  set->SetMaxSeconds(2 * 3600);
  set->SetSeconds(3723);
  add_row(QStringLiteral("Time, 1:02:03"), set);

  auto* disabled = new TTimeSpin;
  disabled->SetEnabled(false);
  add_row(QStringLiteral("Time, disabled"), disabled);

  auto* frames = new TSpinEdit;
  // The same size, length and limit the main window gives its frame entries.
  frames->setFixedSize(57, 22);
  frames->setMaxLength(6);
  frames->SetMaxValue(16383);
  frames->SetValue(1234);
  add_row(QStringLiteral("Frames"), frames);
  return panel;
}

// Writes one PNG and prints its path to stdout, or the failure to stderr. A zoom above 1 scales by
// a whole factor with FastTransformation, so each pixel becomes a sharp block.
bool Save(const QPixmap& pixmap, const QDir& dir, const QString& name, int zoom) {
  QImage image = pixmap.toImage();
  if (zoom > 1)
    image = image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QString path = dir.filePath(name);
  if (!image.save(path)) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  QTextStream(stdout) << path << "\n";
  return true;
}

int Screenshots(const QString& folder) {
  QDir dir(folder);
  // mkpath creates the folder and any missing parents, and succeeds when it already exists.
  if (!dir.mkpath(QStringLiteral("."))) {
    QTextStream(stderr) << "cannot create " << folder << "\n";
    return 1;
  }
  bool ok = true;

  TFormOptions options;
  // Shown before grabbing, so that the dialog is laid out.
  options.show();
  const struct {
    QWidget* page;
    const char* name;
  } pages[] = {
      {options.TabSheetMisc, "options-misc"},   {options.TabSheetID3, "options-id3"},
      {options.TabSheetBatch, "options-batch"}, {options.TabSheetSilenceScan, "options-smart"},
      {options.TabSheetVBR, "options-vbr"},     {options.TabSheetThumbnail, "options-thumbnail"},
  };
  for (const auto& page : pages) {
    options.PageControlOptions->setCurrentWidget(page.page);
    // Lets the newly chosen page be laid out and painted before it is grabbed.
    QCoreApplication::processEvents();
    const QString name = QString::fromLatin1(page.name);
    // Save comes before "&& ok", so every shot is still tried after one fails, and ok stays false
    // from then on.
    ok = Save(options.grab(), dir, name + QStringLiteral(".png"), 1) && ok;
    ok = Save(options.grab(), dir, name + QStringLiteral("-x3.png"), 3) && ok;
  }

  // The about box as the "A&bout" command fills it, on both pages.
  TFormAbout about;
  // Filled the way the "A&bout" command fills it, so the shots show the real texts.
  FillAboutBox(about, QString::fromLatin1(kApplicationTitle));
  about.show();
  for (QWidget* page : {about.TabSheetDisclaimer, about.TabSheetDescription}) {
    about.PageControl->setCurrentWidget(page);
    QCoreApplication::processEvents();
    const QString name = page == about.TabSheetDescription ? QStringLiteral("about")
                                                           : QStringLiteral("about-disclaimer");
    ok = Save(about.grab(), dir, name + QStringLiteral(".png"), 1) && ok;
    ok = Save(about.grab(), dir, name + QStringLiteral("-x3.png"), 3) && ok;
  }

  QWidget* panel = NewControlsPanel();
  panel->show();
  QCoreApplication::processEvents();
  ok = Save(panel->grab(), dir, QStringLiteral("controls.png"), 1) && ok;
  ok = Save(panel->grab(), dir, QStringLiteral("controls-x4.png"), 4) && ok;
  // The panel has no parent, so it is deleted by hand.
  delete panel;
  // Status 0 only when every image was written.
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Only exactly "--screenshot DIR" renders; any other argument list gives the usage text and
  // status 2.
  if (args.size() == 3 && args[1] == QLatin1String("--screenshot")) return Screenshots(args[2]);
  if (args.size() != 1) {
    QTextStream(stderr) << "usage: vestrak-ui-demo [--screenshot DIR]\n";
    return 2;
  }

  QWidget* panel = NewControlsPanel();
  // Parented to the panel, so deleting the panel deletes the dialog too. exec runs it modally on
  // each click.
  auto* options = new TFormOptions(panel);
  auto* show_options = new QPushButton(QStringLiteral("O&ptions"));
  QObject::connect(show_options, &QPushButton::clicked, options, &QDialog::exec);
  // The button goes under the sample rows, in the panel's own layout.
  panel->layout()->addWidget(show_options);
  panel->show();
  const int status = app.exec();
  delete panel;
  return status;
}
