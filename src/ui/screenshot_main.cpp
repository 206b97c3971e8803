// vestrak-screenshot-main: renders the main window, the advanced
// information dialog and the batch window to PNG files, for a look at them
// without a display.
//
//   vestrak-screenshot-main FILE DIR [ZOOM]
//
// FILE is opened as the user would open it; the batch works on copies of it
// (and on a file that is no MPEG file) in a temporary folder. Each picture is also written
// enlarged ZOOM times (default 3) pixel for pixel, as NAME-xZOOM.png.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QTabWidget>
#include <QTextStream>

#include "ui/application.h"
#include "ui/time_edit.h"
#include "ui/unit_advanced_info.h"
#include "ui/unit_batch.h"
#include "ui/unit_main.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;

namespace {

bool Save(QWidget* widget, const QDir& dir, const QString& name, int zoom) {
  QCoreApplication::processEvents();
  const QImage image = widget->grab().toImage();
  bool ok = true;
  for (int scale : {1, zoom}) {
    const QString path =
        dir.filePath(scale == 1 ? name + QStringLiteral(".png")
                                : QStringLiteral("%1-x%2.png").arg(name).arg(scale));
    const QImage scaled = scale == 1 ? image
                                     : image.scaled(image.size() * scale, Qt::IgnoreAspectRatio,
                                                    Qt::FastTransformation);
    if (!scaled.save(path)) {
      QTextStream(stderr) << "cannot write " << path << "\n";
      ok = false;
    } else {
      QTextStream(stdout) << path << "\n";
    }
    if (zoom <= 1) break;
  }
  return ok;
}

// A batch of copies of `file` with one broken file among them, the silence
// removed and a log written, rendered once it is over.
bool SaveBatch(TFormMain& form, const QString& file, const QDir& dir, int zoom) {
  QTemporaryDir folder;
  QStringList files;
  for (const char* name : {"01 Intro.mp3", "02 Morning.mp3", "03 Notes.mp3", "04 Evening.mp3",
                           "05 Outro.mp3"}) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (path.endsWith(QLatin1String("Notes.mp3"))) {
      QFile notes(path);
      if (!notes.open(QIODevice::WriteOnly) || notes.write(QByteArray(4000, 'x')) != 4000)
        return false;
    } else if (!QFile::copy(file, path)) {
      return false;
    }
    files << path;
  }
  Options& options = form.OptionsDialog()->Options;
  options.AskBeforeOverwriting = 0;
  options.BatchRemoveSilence = 1;
  options.BatchCreateLog = 1;
  form.StartBatch(files);
  TFormBatch* batch = form.BatchWindow();
  if (!batch) return false;
  if (!batch->Model().Finished()) {
    QEventLoop loop;
    QObject::connect(batch, &TFormBatch::Finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const bool ok = Save(batch, dir, QStringLiteral("batch"), zoom);
  batch->close();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  const QStringList args = app.arguments();
  if (args.size() < 3 || args.size() > 4) {
    QTextStream(stderr) << "usage: vestrak-screenshot-main FILE DIR [ZOOM]\n";
    return 2;
  }
  const QString file = args[1];
  QDir dir(args[2]);
  const int zoom = args.size() == 4 ? args[3].toInt() : 3;
  if (!dir.mkpath(QStringLiteral("."))) {
    QTextStream(stderr) << "cannot create " << args[2] << "\n";
    return 1;
  }

  TFormMain form;
  form.show();
  bool ok = Save(&form, dir, QStringLiteral("main-no-file"), zoom);

  RunHandler([&] { form.OpenFile(file); });
  const MainWindowControls& controls = form.Controls();
  if (!controls.MenuClose->isEnabled()) {
    QTextStream(stderr) << "cannot open " << file << "\n";
    return 1;
  }
  ok = Save(&form, dir, QStringLiteral("main-file-open"), zoom) && ok;

  form.ButtonTrimSilenceClick();
  ok = Save(&form, dir, QStringLiteral("main-auto"), zoom) && ok;
  controls.PageControlTrim->setCurrentWidget(controls.TabSheetFrame);
  ok = Save(&form, dir, QStringLiteral("main-auto-frames"), zoom) && ok;

  TFormAdvancedInfo* info = form.AdvancedInfo();
  info->show();
  const struct {
    QWidget* page;
    const char* name;
  } pages[] = {{info->TabSheetFrames, "advanced-frames"},
               {info->TabSheetMisc, "advanced-errors"},
               {info->TabSheetID3, "advanced-id3"}};
  for (const auto& page : pages) {
    info->PageControlInfo->setCurrentWidget(page.page);
    ok = Save(info, dir, QString::fromLatin1(page.name), zoom) && ok;
  }
  info->hide();

  form.MenuCloseClick();
  ok = Save(&form, dir, QStringLiteral("main-closed"), zoom) && ok;
  ok = SaveBatch(form, file, dir, zoom) && ok;
  return ok ? 0 : 1;
}
