#pragma once
// What the window's selection names: the sequence and frame rows, and the image that the
// collection, collection-frame and direction rows select (-1 for no row).

#include <cstdint>
#include <optional>

#include "document/sprite.h"
#include "edit/sequences.h"

namespace fenwo::ui {

using document::TSprite;
using edit::is_sequence;
using edit::is_sequence_frame;

bool is_collection(const TSprite& sprite, int c);

// The selected image: rows of the collection, collection-frame and direction lists.
struct ImageSelection {
  int collection = -1;
  int frame = -1;
  int direction = -1;
};

// The image index frame * direction_count + direction of the selection, or nothing when a
// row is missing, names no frame or direction of the collection, or the index would reach
// the end of the tables.
std::optional<int> selected_image_index(const TSprite& sprite, const ImageSelection& selection);

// The boxes the Align commands centre an image in.
constexpr int32_t big_box_width = 130;
constexpr int32_t big_box_height = 54;
constexpr int32_t small_box_width = 65;
constexpr int32_t small_box_height = 27;

}  // namespace fenwo::ui
