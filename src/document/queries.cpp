/*
 * Turns collection, frame, direction and sequence positions into image slots, giving nullopt for
 * whatever leaves the declared counts or the fixed tables, and separately limits export sizes.
 */
#include "document/queries.h"

#include <limits>

namespace fenwo::document {

bool has_collection(const TSprite& sprite, int64_t c) {
  return c >= 0 && c < sprite.collection_count && c < max_collections;
}

std::optional<int> image_slot(const TSprite& sprite, int64_t c, int64_t f, int64_t d) {
  if (!has_collection(sprite, c)) return std::nullopt;
  return image_slot(sprite.collections[static_cast<size_t>(c)], f, d);
}

std::optional<int> image_slot(const TImageCollection& collection, int64_t f, int64_t d) {
  if (f < 0 || f >= collection.frame_count || d < 0 || d >= collection.direction_count) {
    return std::nullopt;
  }
  // Slots run frame by frame: with 4 directions, frame 2 and direction 1 give slot 9.
  const int64_t k = f * collection.direction_count + d;
  if (k >= max_images) return std::nullopt;
  return static_cast<int>(k);
}

std::optional<int> sequence_image(const TSprite& sprite, const TSequence& sequence, int64_t j,
                                  int64_t d) {
  if (j < 0 || j >= sequence.frame_count || j >= max_sequence_frames) return std::nullopt;
  // The sequence's stored collection and frame numbers are range-checked only inside image_slot.
  return image_slot(sprite, sequence.collection_index, sequence.frame_image[static_cast<size_t>(j)],
                    d);
}

bool export_size_allowed(int64_t width, int64_t height) {
  constexpr int64_t max_pairs = std::numeric_limits<int32_t>::max() / 2;
  // Dividing avoids overflow in width * height, and testing for width 0 first avoids dividing by
  // zero; width 50000 allows heights up to 21474.
  return width >= 0 && height >= 0 && (width == 0 || height <= max_pairs / width);
}

}  // namespace fenwo::document
