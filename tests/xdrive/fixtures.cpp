// Writes the sprite files the real-event drive opens: fenwo-xdrive-fixtures FOLDER.
//   two.spr: "knight" (3 frames by 4 directions) and "horse" (2 frames, one direction);
//   sequences "walk" on 0, "run" on 1, "<new_sequence>" on 49 and "wide" on 65535, whose one
//   frame steps 65535.

#include <cstdio>
#include <exception>
#include <string>

#include "support/sprite_builder.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    auto workspace = fenwo::testing::make_workspace();
    fenwo::document::TSprite& sprite = workspace->sprite;
    sprite.depth = 7;
    sprite.height = 20;
    sprite.width = 30;
    sprite.material = 300;
    fenwo::testing::add_collection(sprite, "knight", 3, 4);
    fenwo::testing::add_collection(sprite, "horse", 2, 1);
    fenwo::testing::add_sequence(sprite, "walk", 0, {{0, 3}, {2, -2}});
    fenwo::testing::add_sequence(sprite, "run", 1, {{1, 250}});
    fenwo::testing::add_sequence(sprite, "<new_sequence>", 49);
    fenwo::testing::add_sequence(sprite, "wide", 65535, {{0, 65535}});
    fenwo::testing::save(sprite, std::string(argv[1]) + "/two.spr");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
