// The least a Qt Widgets program does to play a sequence: its frames, read from PNG files
// before it starts, drawn one after another by a widget at a zoom, a timer at the frame rate
// moving to the next. The baseline of the preview window's playing (bench/play/play_cpu).
//
//   bare_player FPS ZOOM WARM_MS RUN_MS FRAME.png...
//
// Prints the processor milliseconds it spent per second while playing.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <vector>

#include "cpu_window.h"

namespace {

class Player final : public QWidget {
 public:
  Player(std::vector<QImage> frames, int zoom) : frames_(std::move(frames)), zoom_(zoom) {
    resize(frames_[0].width() * zoom_, frames_[0].height() * zoom_);
  }
  void next() {
    at_ = (at_ + 1) % frames_.size();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QImage& frame = frames_[at_];
    painter.drawImage(QRect(0, 0, frame.width() * zoom_, frame.height() * zoom_), frame);
  }

 private:
  std::vector<QImage> frames_;
  int zoom_;
  size_t at_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc < 6) return 2;
  const int fps = std::atoi(argv[1]);
  const int zoom = std::atoi(argv[2]);
  std::vector<QImage> frames;
  for (int i = 5; i < argc; ++i) {
    frames.emplace_back(QString::fromLocal8Bit(argv[i]));
    if (frames.back().isNull()) return 1;
    frames.back() = frames.back().convertToFormat(QImage::Format_RGB32);
  }
  Player player(std::move(frames), zoom);
  player.show();
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &player, [&] { player.next(); });
  timer.start(1000 / fps);
  fenwo::bench::measure_cpu_while_playing(std::atoi(argv[3]), std::atoi(argv[4]));
  return QApplication::exec();
}
