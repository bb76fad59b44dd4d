// Writes the sprite files the real-event drive opens: fenwo-xdrive-fixtures FOLDER.
//   two.spr: "knight" (3 frames by 4 directions) and "horse" (2 frames, one direction);
//   sequences "walk" on 0, "run" on 1, "<new_sequence>" on 49 and "wide" on 65535, whose one
//   frame steps 65535.
//   dance.spr: "dancer" (8 frames, one direction) of 96 x 64 images, each an opaque 24 x 24
//   block 9 pixels further right than in the frame before; sequence "dance" shows them in turn,
//   150 each, so that a playing preview changes between two looks 200 ms apart.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/sprite_builder.h"

namespace {

// Run data of a width x height image: transparent but for an opaque size x size block of one
// palette index at (left, top).
std::vector<uint8_t> block_runs(int width, int height, int left, int top, int size, uint8_t index) {
  std::vector<uint8_t> out;
  auto append = [&](uint8_t kind, int n) {
    for (; n > 0; n -= 63) {
      const int count = n < 63 ? n : 63;
      out.push_back(static_cast<uint8_t>(count << 2 | kind));
      if (kind == 1) out.insert(out.end(), static_cast<size_t>(count), index);
    }
  };
  for (int y = 0; y < height; ++y) {
    if (y < top || y >= top + size) {
      append(0, width);
      continue;
    }
    append(0, left);
    append(1, size);
    append(0, width - left - size);
  }
  return out;
}

void write_dance(const std::string& path) {
  auto workspace = fenwo::testing::make_workspace();
  fenwo::document::TSprite& sprite = workspace->sprite;
  fenwo::testing::set_header(sprite, 7, 64, 96, 0, 0, 300, 0);
  constexpr int frames = 8;
  fenwo::testing::add_collection(sprite, "dancer", frames, 1);
  std::vector<std::pair<int16_t, int32_t>> steps;
  for (int k = 0; k < frames; ++k) {
    fenwo::document::TFrameImage& image = sprite.collections[0].images[k];
    fenwo::testing::set_runs(image, 96, 64, block_runs(96, 64, 4 + 9 * k, 20, 24, 200));
    sprite.collections[0].bounds[k] = {-48, -64, 48, 0};
    steps.emplace_back(static_cast<int16_t>(k), 150);
  }
  fenwo::testing::add_sequence(sprite, "dance", 0, steps);
  fenwo::testing::save(sprite, path);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    auto workspace = fenwo::testing::make_workspace();
    fenwo::document::TSprite& sprite = workspace->sprite;
    fenwo::testing::set_header(sprite, 7, 20, 30, 0, 0, 300, 0);
    fenwo::testing::add_collection(sprite, "knight", 3, 4);
    fenwo::testing::add_collection(sprite, "horse", 2, 1);
    fenwo::testing::add_sequence(sprite, "walk", 0, {{0, 3}, {2, -2}});
    fenwo::testing::add_sequence(sprite, "run", 1, {{1, 250}});
    fenwo::testing::add_sequence(sprite, "<new_sequence>", 49);
    fenwo::testing::add_sequence(sprite, "wide", 65535, {{0, 65535}});
    fenwo::testing::save(sprite, std::string(argv[1]) + "/two.spr");
    write_dance(std::string(argv[1]) + "/dance.spr");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
