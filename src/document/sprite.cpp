/*
 * Cuts names to fit fixed arrays, resets a sprite's counts and turns its header numbers into
 * decimal text.
 */
#include "document/sprite.h"

#include <algorithm>
#include <new>

namespace fenwo::document {

template <int N>
void ShortText<N>::assign(std::string_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(N));
  std::copy_n(text.begin(), n, chars.begin());
  // The cast needs N to be at most 255; with N = 30, a 45-byte text stores 30.
  length = static_cast<uint8_t>(n);
}

// The body of assign is visible only here, so another N used elsewhere needs its own line.
template struct ShortText<max_source_name>;

void TSequence::set_name(std::string_view text) {
  const size_t n = std::min(text.size(), name.size());
  // Bytes past n keep older characters and no terminator is added, so name_length must bound every
  // read.
  std::copy_n(text.begin(), n, name.begin());
  name_length = static_cast<int32_t>(n);
}

void TImageCollection::set_name(std::string_view text) {
  const size_t n = std::min(text.size(), name.size());
  std::copy_n(text.begin(), n, name.begin());
  name_length = static_cast<int32_t>(n);
}

void new_sprite(TSprite& sprite) {
  sprite.depth = 0;
  sprite.height = 0;
  sprite.width = 0;
  sprite.center_x = 0;
  sprite.center_y = 0;
  sprite.material = 0;
  sprite.cover = 0;
  sprite.sequence_count = 0;
  sprite.collection_count = 0;
}

std::array<std::string, 7> header_texts(const TSprite& sprite) {
  // write_sprite takes these texts by position, so their order must match write_document's
  // header[0] to header[6].
  return {std::to_string(sprite.depth),    std::to_string(sprite.height),
          std::to_string(sprite.width),    std::to_string(sprite.center_x),
          std::to_string(sprite.center_y), std::to_string(sprite.material),
          std::to_string(sprite.cover)};
}

}  // namespace fenwo::document
