// window_batch FILE...: runs the window's batch on FILE... as a drop would
// start it (the silence removed, no question, no log), on whatever platform
// Qt is given (offscreen for benchmarks), and exits once the batch is over:
// 0 when every file was done, 1 when any failed.
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include "ui/application.h"
#include "ui/unit_batch.h"
#include "ui/unit_main.h"
#include "ui/unit_options.h"

using namespace vestrak::ui;

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  QStringList files = app.arguments();
  files.removeFirst();
  if (files.isEmpty()) return 2;
  TFormMain form;
  form.show();
  Options& options = form.OptionsDialog()->Options;
  options.AskBeforeOverwriting = 0;
  options.BatchRemoveSilence = 1;
  form.StartBatch(files);
  TFormBatch* batch = form.BatchWindow();
  if (!batch) return 1;
  if (!batch->Model().Finished()) {
    QEventLoop loop;
    QObject::connect(batch, &TFormBatch::Finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return batch->Model().FailedCount() == 0 ? 0 : 1;
}
