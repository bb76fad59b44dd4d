// The window on real Qt widgets, offscreen.
//
// open_against_read: "File" / "Open" on the large benchmark sprite, from the dialog (answered
// as soon as it shows) until the preview is painted, against read_sprite alone on the same
// file. Each iteration runs both; the counters give the best of each, their ratio, the ratio
// of the means, and the painting of the rest of the window that follows.
//
// drawing_stroke: a recorded pencil stroke across a 512 x 512 image at zoom 8 in the preview
// window, the whole canvas on screen. Each segment (one mouse move, the pixels it paints and
// the canvas area it paints again) against a budget of 16 ms, one frame at 60 Hz; the release,
// which encodes the image's pairs into run data, against 5 ms. The counters give the worst
// and mean segment, the encoding, and each as a ratio of its budget (below 1 keeps it).
//
// sequence_refresh: one gui_seq_box_ref on a document at full capacity (50 sequences of 100
// frames over one collection of 3840 images), by the number of directions of the collection.

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/sprite_reader.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/form.h"
#include "ui/qt/preview_window.h"
#include "ui/qt/qt_toolkit.h"

namespace controls = fenwo::ui::controls;

namespace fenwo {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::string& large_sprite_path() {
  static testing::TempDir dir;
  static const std::string path = [] {
    const std::string made = dir.path("large.spr");
    testing::write_benchmark_sprite(made, testing::BenchSprite::large);
    return made;
  }();
  return path;
}

// Answers the next file dialog with the path as soon as it shows.
void answer_dialog_with(const std::string& path) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();  // as the Open button does
  });
  poll->start(0);
}

void open_against_read(benchmark::State& state) {
  const std::string& path = large_sprite_path();
  auto alone = testing::make_workspace();
  auto shown = testing::make_workspace();
  ui::qt::QtToolkit kit;
  ui::TForm1 form(kit, *shown);
  kit.show();
  QApplication::processEvents();

  double best_read = std::numeric_limits<double>::infinity();
  double best_open = best_read;
  double best_rest = best_read;
  double total_read = 0;
  double total_open = 0;
  for (auto _ : state) {
    const Clock::time_point read_start = Clock::now();
    benchmark::DoNotOptimize(document::read_sprite(path, *alone));
    const double read = seconds_since(read_start);

    const Clock::time_point open_start = Clock::now();
    answer_dialog_with(path);
    form.Open1Click();
    kit.widget(controls::preview_image)
        ->repaint();  // the preview painted now, not at the next event
    const double open = seconds_since(open_start);

    // The rest of the window (lists and edits) is painted at the next turn of the event loop.
    const Clock::time_point rest_start = Clock::now();
    QApplication::processEvents();
    const double rest = seconds_since(rest_start);

    if (form.StatusBar1->text() != "Sprite loaded") state.SkipWithError("the open failed");
    total_read += read;
    total_open += open;
    best_read = std::min(best_read, read);
    best_open = std::min(best_open, open);
    best_rest = std::min(best_rest, rest);
    state.SetIterationTime(open);
  }
  state.counters["read_ms"] = best_read * 1e3;
  state.counters["open_ms"] = best_open * 1e3;
  state.counters["open_per_read"] = best_open / best_read;
  state.counters["mean_open_per_read"] = total_open / total_read;
  state.counters["rest_of_window_ms"] = best_rest * 1e3;
}
BENCHMARK(open_against_read)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A stroke as a mouse reports it: a wave from the left edge to the right, one report every
// 3 image pixels across.
std::vector<QPoint> recorded_stroke(int side, int zoom) {
  std::vector<QPoint> points;
  for (int x = 0; x < side; x += 3) {
    const double y = side / 2.0 + side * 0.4 * std::sin(x / 40.0);
    points.emplace_back(x * zoom + zoom / 2, static_cast<int>(y) * zoom + zoom / 2);
  }
  return points;
}

void send_mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Counts the paints a widget gets.
class PaintCount final : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void drawing_stroke(benchmark::State& state) {
  constexpr int side = 512;
  constexpr int zoom = 8;
  constexpr double segment_budget_ms = 16;
  constexpr double encode_budget_ms = 5;
  // The preview window keeps its place and choices: in a folder of this run's own, never the
  // user's.
  static testing::TempDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(settings.path("config")));
  auto workspace = testing::make_workspace();
  workspace->images_loaded = true;
  testing::add_collection(workspace->sprite, "big", 1, 1);
  const std::vector<uint8_t> runs = testing::sprite_like_runs(side, side, 7);
  document::TFrameImage& image = workspace->sprite.collections[0].images[0];
  const ui::ViewSelection selected{-1, 0, 0, 0};
  ui::qt::PreviewWindow window(*workspace, [&] { return selected; });
  window.resize(side * zoom + 400, side * zoom + 300);
  window.show();
  window.session().set_zoom(zoom);
  const std::vector<QPoint> stroke = recorded_stroke(side, zoom);
  window.drawing_board().index = 5;
  PaintCount painted;
  window.canvas()->installEventFilter(&painted);
  int segment_paints = 0;
  double worst = 0;
  double total = 0;
  size_t segments = 0;
  double worst_encode = 0;
  for (auto _ : state) {
    testing::set_runs(image, side, side, runs);
    window.refresh();
    QApplication::processEvents();
    QWidget* canvas = window.canvas();
    const auto start = Clock::now();
    send_mouse(canvas, QEvent::MouseButtonPress, stroke[0], Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    const int paints_before = painted.paints;
    for (size_t i = 1; i < stroke.size(); ++i) {
      const auto segment_start = Clock::now();
      send_mouse(canvas, QEvent::MouseMove, stroke[i], Qt::NoButton, Qt::LeftButton);
      QApplication::processEvents();  // the paint the segment asked for
      const double segment = seconds_since(segment_start) * 1e3;
      worst = std::max(worst, segment);
      total += segment;
      ++segments;
    }
    segment_paints = painted.paints - paints_before;
    const auto release_start = Clock::now();
    send_mouse(canvas, QEvent::MouseButtonRelease, stroke.back(), Qt::LeftButton, Qt::NoButton);
    worst_encode = std::max(worst_encode, seconds_since(release_start) * 1e3);
    state.SetIterationTime(seconds_since(start));
    if (window.drawing_board().drawing()) state.SkipWithError("the stroke did not end");
  }
  state.counters["segments"] = static_cast<double>(stroke.size() - 1);
  state.counters["segment_paints"] = segment_paints;
  state.counters["worst_segment_ms"] = worst;
  state.counters["mean_segment_ms"] = total / std::max<size_t>(segments, 1);
  state.counters["worst_segment_per_16ms"] = worst / segment_budget_ms;
  state.counters["encode_ms"] = worst_encode;
  state.counters["encode_per_5ms"] = worst_encode / encode_budget_ms;
}
BENCHMARK(drawing_stroke)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void sequence_refresh(benchmark::State& state) {
  const int directions = static_cast<int>(state.range(0));
  auto workspace = testing::make_workspace();
  document::TSprite& sprite = workspace->sprite;
  const int frames = document::max_images / directions;
  testing::add_collection(sprite, "everything", frames, directions);
  for (int s = 0; s < document::max_sequences; ++s) {
    std::vector<std::pair<int16_t, int32_t>> steps;
    for (int j = 0; j < document::max_sequence_frames; ++j) {
      steps.emplace_back(static_cast<int16_t>((s * 7 + j) % frames), j);
    }
    testing::add_sequence(sprite, "sequence_" + std::to_string(s), 0, steps);
  }
  workspace->images_loaded = true;

  ui::qt::QtToolkit kit;
  ui::TForm1 form(kit, *workspace);
  kit.show();
  form.gui_head_ref();
  form.gui_seq_box_ref();
  // The last rows selected, so that every refresh keeps a position deep in its lists.
  form.ListBox1->select(document::max_sequences - 1);
  form.ListBox4->select(frames - 1);
  form.ListBox5->select(directions - 1);
  QApplication::processEvents();

  for (auto _ : state) {
    form.gui_seq_box_ref();
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["list_rows"] = form.ListBox4->count();
}
BENCHMARK(sequence_refresh)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenwo

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Fenwo v1.1");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
