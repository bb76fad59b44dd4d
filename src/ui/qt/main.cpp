// The editor: one window over one document, until the window closes. A file named on the
// command line is opened at start-up as File > Open would open it.

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/sprite.h"
#include "document/sprite_reader.h"
#include "ui/form.h"
#include "ui/qt/clipboard.h"
#include "ui/qt/painter_link.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_common.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/settings.h"
#include "ui/qt/unsaved_work.h"
#include "ui/recovery.h"

namespace {

// The document lives for the whole run, in static storage.
fenwo::document::Workspace workspace;

constexpr const char* usage =
    "Usage: fenwo [FILE]\n"
    "Edits the animated sprites of .spr files. FILE, when given, is opened at start-up.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// --help and --version answer without a display, before the toolkit starts.
int answer_without_window(int argc, char* argv[]) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%.*s\n", static_cast<int>(fenwo::ui::application_title.size()),
                  fenwo::ui::application_title.data());
      return 0;
    }
  }
  return -1;
}

// "Open recent" between runs: paths in the file system's own bytes.
std::vector<std::string> read_recent_files() {
  std::vector<std::string> paths;
  for (const QString& path :
       fenwo::ui::qt::editor_settings().value("recent/files").toStringList()) {
    paths.push_back(fenwo::ui::qt::path_bytes(path));
  }
  return paths;
}

void write_recent_files(const std::vector<std::string>& paths) {
  QStringList list;
  for (const std::string& path : paths) {
    list.append(fenwo::ui::qt::path_name(path));
  }
  fenwo::ui::qt::editor_settings().setValue("recent/files", list);
}

}  // namespace

// The file the command line most likely names, read ahead while Qt starts: the first
// argument that is no option and names a regular file. Qt's own options are not known yet;
// when the file named turns out to be another, this reading is dropped.
std::unique_ptr<fenwo::document::SpriteReadAhead> read_ahead(int argc, char* argv[]) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    if (!options_done && arg[0] == '-') continue;
    std::error_code error;
    if (!std::filesystem::is_regular_file(arg, error)) continue;
    const std::filesystem::path path = std::filesystem::absolute(arg, error);
    if (error) return nullptr;
    return std::make_unique<fenwo::document::SpriteReadAhead>(path.string());
  }
  return nullptr;
}

int main(int argc, char* argv[]) {
  if (const int answered = answer_without_window(argc, argv); answered >= 0) return answered;
  std::unique_ptr<fenwo::document::SpriteReadAhead> ahead = read_ahead(argc, argv);

  // Qt takes its own options (-platform, -display, ...) out of argv; the rest are ours.
  QApplication application(argc, argv);
  // The program's name for the desktop, without the version: the window class ("fenwo" from
  // the program's file name, "Fenwo" from this) and the folders of its data follow it. The
  // title with the version is the window's caption and the error box's title.
  QApplication::setApplicationName("Fenwo");
  QGuiApplication::setDesktopFileName("fenwo");

  std::string file;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "fenwo: unknown option %s\n%s", arg, usage);
      return 2;
    } else if (file.empty()) {
      // The file system's own bytes, made absolute as the Open dialog makes the path it gives.
      file = std::filesystem::absolute(arg).string();
    } else {
      std::fprintf(stderr, "fenwo: one file at a time\n%s", usage);
      return 2;
    }
  }

  fenwo::ui::qt::QtToolkit toolkit;
  fenwo::ui::TForm1 Form1(toolkit, workspace);
  Form1.set_recent_files(read_recent_files());
  Form1.keep_recent_files = write_recent_files;
  Form1.set_ask_before_close(
      fenwo::ui::qt::editor_settings().value("recovery/ask_before_close", false).toBool());
  fenwo::ui::qt::connect_clipboard(Form1);
  fenwo::ui::qt::connect_painter_link(Form1, toolkit.main_window());
  Form1.confirm = [&](std::string_view question) {
    return QMessageBox::question(toolkit.main_window(),
                                 fenwo::ui::qt::to_screen(fenwo::ui::application_title),
                                 fenwo::ui::qt::to_screen(question)) == QMessageBox::Yes;
  };
  Form1.keep_ask_before_close = [](bool ask) {
    fenwo::ui::qt::editor_settings().setValue("recovery/ask_before_close", ask);
  };
  fenwo::ui::RecoveryStore recovery(fenwo::ui::qt::path_bytes(fenwo::ui::qt::recovery_folder()));
  fenwo::ui::qt::UnsavedWorkGuard unsaved_work(Form1, recovery, toolkit);
  // Made when first asked for; a window of its own that closes with the main window.
  std::unique_ptr<fenwo::ui::qt::PreviewWindow> preview;
  Form1.show_preview_window = [&] {
    if (!preview) {
      preview = std::make_unique<fenwo::ui::qt::PreviewWindow>(
          workspace, [&] { return Form1.view_selection(); }, toolkit.main_window());
      preview->import_palette = [&](int n) {
        Form1.run_command([&] { Form1.import_into_palette(n); });
      };
      preview->export_palette = [&](int n) { Form1.run_command([&] { Form1.export_palette(n); }); };
      preview->record_drawing = [&](fenwo::ui::Drawing& drawn) {
        Form1.run_command([&] {
          Form1.record_drawing(drawn.name, drawn.collection, drawn.image, std::move(drawn.runs));
        });
      };
      preview->undo = [&] { Form1.run_command([&] { Form1.Undo1Click(); }); };
      preview->copy_image = [&](const fenwo::formats::ClipImage& clip) {
        Form1.run_command([&] {
          if (Form1.put_on_clipboard) {
            Form1.put_on_clipboard(
                {fenwo::formats::clip_image_bytes(clip), fenwo::formats::clip_image_png(clip)});
          }
        });
      };
      preview->redo = [&] { Form1.run_command([&] { Form1.Redo1Click(); }); };
    }
    preview->refresh();
    preview->open_beside(*toolkit.main_window());
    preview->show();
    preview->raise();
    preview->activateWindow();
  };
  Form1.after_command = [&] {
    if (preview && preview->isVisible()) preview->refresh();
  };
  toolkit.show();
  if (!file.empty()) {
    // Once the window is up, so that an error box stands over it.
    QTimer::singleShot(0, [&] {
      if (ahead && ahead->path() == file) {
        Form1.run_command([&] { Form1.open_read_ahead(*ahead); });
      } else {
        Form1.run_command([&] { Form1.open_path(file); });
      }
      ahead.reset();
    });
  }
  return QApplication::exec();
}
