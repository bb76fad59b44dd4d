// Writes the large benchmark sprite (about 150 MB) to PATH, for bench/start/editor_start.
//
//   write_bench_sprite PATH

#include <cstdio>

#include "support/sprite_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bench_sprite PATH\n");
    return 2;
  }
  fenwo::testing::write_benchmark_sprite(argv[1], fenwo::testing::BenchSprite::large);
  return 0;
}
