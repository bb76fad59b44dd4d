#include "ui/qt/painter_link.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include "ui/qt/qt_common.h"
#include "ui/qt/settings.h"

namespace fenwo::ui::qt {

void connect_painter_link(TForm1& form, QWidget* parent) {
  form.keep_painting_program = [](const std::string& program) {
    editor_settings().setValue("painter/program", path_name(program));
  };
  form.open_in_painter = [](const std::string& path) {
    const QString program = editor_settings().value("painter/program").toString();
    const QString file = path_name(path);
    if (!program.isEmpty()) {
      QProcess::startDetached(program, {file});
    } else {
      QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
  };
  // Saves are noticed by a watch on the file, watched again after a save that replaced it, and
  // by a look every second, for painters that write a new file in its place.
  auto* watcher = new QFileSystemWatcher(parent);
  form.watch_file = [watcher](const std::string& path) {
    if (!watcher->files().isEmpty()) watcher->removePaths(watcher->files());
    if (!path.empty()) watcher->addPath(path_name(path));
  };
  QObject::connect(watcher, &QFileSystemWatcher::fileChanged, parent,
                   [&form, watcher](const QString& path) {
                     // A moment for the painter to finish writing.
                     QTimer::singleShot(300, watcher, [&form, watcher, path] {
                       if (!watcher->files().contains(path) && QFile::exists(path)) {
                         watcher->addPath(path);
                       }
                       form.LinkedFileChanged();
                     });
                   });
  auto* look = new QTimer(parent);
  QObject::connect(look, &QTimer::timeout, parent, [&form, watcher] {
    if (!form.linked()) return;
    const QString path = path_name(form.linked_path());
    if (watcher->files().isEmpty() && QFile::exists(path)) watcher->addPath(path);
    form.LinkedFileChanged();
  });
  look->start(1000);
}

}  // namespace fenwo::ui::qt
