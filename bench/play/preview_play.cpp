// The editor's preview window playing sequence 0 of a sprite in direction 0 at a fixed frame
// rate and a zoom, as a user sees it after pressing Play (bench/play/play_cpu).
//
//   preview_play SPRITE FPS ZOOM WARM_MS RUN_MS
//     prints the processor milliseconds it spent per second while playing;
//   preview_play --frames SPRITE FPS DIR
//     writes the pictures of the sequence's frames, as the window shows them at zoom 1, to
//     DIR/frame0000.png and on, and prints how many.

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu_window.h"
#include "document/sprite_reader.h"
#include "support/sprite_builder.h"
#include "ui/qt/preview_window.h"

namespace {

fenwo::ui::ViewSelection first_sequence(const fenwo::document::Workspace& workspace) {
  fenwo::ui::ViewSelection selection;
  selection.sequence = 0;
  selection.collection = workspace.sprite.sequences[0].collection_index;
  selection.frame = 0;
  selection.direction = 0;
  return selection;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const bool frames = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
  char** arg = argv + (frames ? 2 : 1);
  if (argc != (frames ? 5 : 6)) {
    std::fprintf(stderr,
                 "usage: preview_play SPRITE FPS ZOOM WARM_MS RUN_MS\n"
                 "       preview_play --frames SPRITE FPS DIR\n");
    return 2;
  }
  auto workspace = fenwo::testing::make_workspace();
  fenwo::document::read_sprite(arg[0], *workspace);
  if (workspace->sprite.sequence_count < 1) return 1;
  const fenwo::ui::ViewSelection selection = first_sequence(*workspace);
  fenwo::ui::qt::PreviewWindow window(*workspace, [&] { return selection; });
  fenwo::ui::PreviewSession& session = window.session();
  session.timing.unit = fenwo::imaging::StepUnit::fixed_rate;
  session.timing.frames_per_second = std::atoi(arg[1]);

  if (frames) {
    session.set_zoom(1);
    session.follow(selection);
    session.play();
    const int count = workspace->sprite.sequences[0].frame_count;
    for (int j = 0; j < count; ++j) {
      window.refresh();
      char name[32];
      std::snprintf(name, sizeof name, "/frame%04d.png", j);
      if (!window.zoomed_picture().save(QString::fromLocal8Bit(arg[2]) + name)) return 1;
      session.tick(1000.0 / session.timing.frames_per_second);
    }
    std::printf("%d\n", count);
    return 0;
  }
  session.set_zoom(std::atoi(arg[2]));
  window.refresh();
  window.show();
  window.findChild<QPushButton*>("Play")->click();
  fenwo::bench::measure_cpu_while_playing(std::atoi(arg[3]), std::atoi(arg[4]));
  return QApplication::exec();
}
