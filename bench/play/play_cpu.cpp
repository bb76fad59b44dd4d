// The preview window playing a sequence against a bare Qt player of the same frames: the
// processor time each spends per second while playing, as whole processes. Run by hand:
//
//   play_cpu [ROUNDS] [FPS] [ZOOM]
//
// Sequence 0 of the large benchmark sprite (100 frames of 96 x 96) plays in direction 0 at a
// fixed rate (25 fps unless given) and a zoom (4 unless given). Its pictures are written once
// by the preview window's own drawing, for the bare player to read. Every round starts each
// program once, in turn, so that a busy machine slows both alike; each plays half a second
// before it measures itself over the next three. The ratio is the median of the per-round
// ratios. The Qt platform is QT_QPA_PLATFORM's, offscreen when unset; the settings are fresh.
// Goal: at most 1.5.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/sprite_builder.h"

namespace {

// Runs the command and reads the number it prints; -1 when it fails.
double run_for_number(const std::string& command) {
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  double value = -1;
  if (std::fscanf(out, "%lf", &value) != 1) value = -1;
  return ::pclose(out) == 0 ? value : -1;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string fps = argc > 2 ? argv[2] : "25";
  const std::string zoom = argc > 3 ? argv[3] : "4";
  const std::string warm_and_run = " 500 3000";
  fenwo::testing::TempDir dir;
  const std::string sprite = dir.path("large.spr");
  fenwo::testing::write_benchmark_sprite(sprite, fenwo::testing::BenchSprite::large);
  ::setenv("HOME", dir.path("home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir.path("config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.path("").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

  const std::string preview = PREVIEW_PLAY_PATH;
  const double count =
      run_for_number(preview + " --frames " + sprite + " " + fps + " " + dir.path(""));
  if (count < 1) {
    std::fprintf(stderr, "play_cpu: the frames could not be written\n");
    return 1;
  }
  std::string bare = std::string(BARE_PLAYER_PATH) + " " + fps + " " + zoom + warm_and_run;
  for (int j = 0; j < static_cast<int>(count); ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%04d.png", j);
    bare += " " + dir.path(name);
  }
  const std::string window = preview + " " + sprite + " " + fps + " " + zoom + warm_and_run;

  std::vector<double> bare_ms;
  std::vector<double> window_ms;
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    const double b = run_for_number(bare);
    const double w = run_for_number(window);
    if (b <= 0 || w <= 0) {
      std::fprintf(stderr, "play_cpu: a player failed\n");
      return 1;
    }
    bare_ms.push_back(b);
    window_ms.push_back(w);
    ratios.push_back(w / b);
  }
  const double ratio = median(ratios);
  std::printf("%d rounds, %d frames of sequence 0 at %s fps, zoom %s, platform %s\n", rounds,
              static_cast<int>(count), fps.c_str(), zoom.c_str(), std::getenv("QT_QPA_PLATFORM"));
  std::printf("%-28s %12s\n", "processor ms per second", "median");
  std::printf("%-28s %12.2f\n", "bare Qt player", median(bare_ms));
  std::printf("%-28s %12.2f\n", "preview window", median(window_ms));
  std::printf("%-28s %11.3fx  goal <= 1.5%s\n", "preview / bare", ratio,
              ratio > 1.5 ? " above" : "");
  return 0;
}
