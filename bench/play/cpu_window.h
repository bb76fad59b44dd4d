#pragma once
// The processor time a Qt program spends while it plays: after warm_ms of playing, the user
// and system time of the process over the next run_ms, printed as milliseconds per second of
// the clock; then the program quits. Both players of bench/play measure themselves alike.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace fenwo::bench {

inline double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Arms the measurement; call once playing has started.
inline void measure_cpu_while_playing(int warm_ms, int run_ms) {
  static QElapsedTimer clock;
  static double cpu_at_start = 0;
  QTimer::singleShot(warm_ms, [] {
    cpu_at_start = process_cpu_ms();
    clock.start();
  });
  QTimer::singleShot(warm_ms + run_ms, [] {
    const double cpu = process_cpu_ms() - cpu_at_start;
    const double wall_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.3f\n", cpu / wall_s);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
}

}  // namespace fenwo::bench
