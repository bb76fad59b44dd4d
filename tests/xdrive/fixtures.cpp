// Writes the sprite files the real-event drive opens: fenwo-xdrive-fixtures FOLDER.
//   two.spr: "knight" (3 frames by 4 directions) and "horse" (2 frames, one direction);
//   sequences "walk" on 0, "run" on 1, "<new_sequence>" on 49 and "wide" on 65535, whose one
//   frame steps 65535.
//   dance.spr: "dancer" (8 frames, one direction) of 96 x 64 images, each an opaque 24 x 24
//   block 9 pixels further right than in the frame before; sequence "dance" shows them in turn,
//   150 each, so that a playing preview changes between two looks 200 ms apart.
//   showcase.spr: the pictures of the README. "knight" (6 frames by 2 directions) of 64 x 64
//   images, each a ringed disc in the warm colours of palette 0 that bobs and drifts from frame
//   to frame, and "shadow" (1 frame); sequences "walk" (the six frames, 120 each) and "rest".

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

// Palette 0 of the showcase: a dark-to-light ramp through red, orange and yellow in entries
// 1 to 64, a blue ramp in 65 to 128.
void showcase_palette(fenwo::document::TPalette& palette) {
  for (uint32_t i = 1; i <= 64; ++i) {
    const uint32_t red = 60 + i * 3;
    const uint32_t green = i * 3;
    const uint32_t blue = i < 48 ? 20 : (i - 48) * 8;
    palette[i] = red << 16 | green << 8 | blue;
    palette[64 + i] = (i * 2) << 16 | (40 + i * 2) << 8 | (90 + i * 2);
  }
}

// A 64 x 64 image: a disc of radius 22 at (32 + dx, 32 + dy), its rings stepping through the
// ramp that starts at entry base; transparent around it.
std::vector<uint8_t> disc_runs(int dx, int dy, uint8_t base) {
  std::vector<uint8_t> out;
  for (int y = 0; y < 64; ++y) {
    std::vector<int> row(64, -1);
    for (int x = 0; x < 64; ++x) {
      const int ex = x - 32 - dx;
      const int ey = y - 32 - dy;
      const int d2 = ex * ex + ey * ey;
      if (d2 <= 22 * 22) row[x] = base + 63 - (d2 * 63) / (22 * 22) / 8 * 8;
    }
    for (int x = 0; x < 64;) {
      const bool ink = row[x] >= 0;
      int n = 1;
      while (x + n < 64 && (row[x + n] >= 0) == ink && n < 63) ++n;
      out.push_back(static_cast<uint8_t>(n << 2 | (ink ? 1 : 0)));
      if (ink) {
        for (int k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(row[x + k]));
      }
      x += n;
    }
  }
  return out;
}

void write_showcase(const std::string& path) {
  auto workspace = fenwo::testing::make_workspace();
  fenwo::document::TSprite& sprite = workspace->sprite;
  fenwo::testing::set_header(sprite, 12, 64, 64, 0, -8, 420, 1);
  constexpr int frames = 6;
  fenwo::testing::add_collection(sprite, "knight", frames, 2);
  fenwo::testing::add_collection(sprite, "shadow", 1, 1);
  fenwo::document::TImageCollection& knight = sprite.collections[0];
  showcase_palette(knight.palettes[0]);
  showcase_palette(sprite.collections[1].palettes[0]);
  std::vector<std::pair<int16_t, int32_t>> steps;
  const int bob[frames] = {0, -3, -5, -3, 0, 2};
  for (int f = 0; f < frames; ++f) {
    for (int d = 0; d < 2; ++d) {
      const int k = f * 2 + d;
      fenwo::testing::set_runs(knight.images[k], 64, 64,
                               disc_runs(f * 2 - 5, bob[f], d == 0 ? 1 : 65));
      knight.bounds[k] = {-32, -64, 32, 0};
    }
    steps.emplace_back(static_cast<int16_t>(f), 120);
  }
  fenwo::testing::set_runs(sprite.collections[1].images[0], 64, 64, disc_runs(0, 0, 65));
  fenwo::testing::add_sequence(sprite, "walk", 0, steps);
  fenwo::testing::add_sequence(sprite, "rest", 0, {{0, 400}});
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
    write_showcase(std::string(argv[1]) + "/showcase.spr");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
