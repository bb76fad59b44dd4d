#include "ui/editing.h"

#include <utility>

#include "base/convert.h"
#include "document/queries.h"

namespace fenwo::ui {

using base::low16;
using base::parse_integer;

namespace {

// 32-bit arithmetic that wraps like the machine's, without undefined behaviour.
int32_t wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

bool is_sequence(const TSprite& sprite, int s) {
  return s >= 0 && s < sprite.sequence_count && s < document::max_sequences;
}

bool is_sequence_frame(const TSprite& sprite, int s, int j) {
  if (!is_sequence(sprite, s)) return false;
  const auto& sequence = sprite.sequences[s];
  return j >= 0 && j < sequence.frame_count && j < document::max_sequence_frames;
}

bool is_collection(const TSprite& sprite, int c) {
  return document::has_collection(sprite, c);
}

Outcome add_sequence(TSprite& sprite) {
  if (sprite.sequence_count >= document::max_sequences)
    return Outcome::refused(sequence_table_full);
  if (sprite.sequence_count < 0) return Outcome::nothing();
  auto& sequence = sprite.sequences[sprite.sequence_count];
  ++sprite.sequence_count;
  sequence.set_name(new_sequence_name);
  sequence.frame_count = 0;
  return Outcome::done();
}

Outcome delete_last_sequence(TSprite& sprite) {
  if (sprite.sequence_count <= 0) return Outcome::refused(nothing_to_delete);
  --sprite.sequence_count;
  return Outcome::done();
}

bool move_sequence_up(TSprite& sprite, int s) {
  if (!is_sequence(sprite, s) || s == 0) return false;
  std::swap(sprite.sequences[s], sprite.sequences[s - 1]);
  return true;
}

bool move_sequence_down(TSprite& sprite, int s) {
  if (!is_sequence(sprite, s) || s + 1 >= sprite.sequence_count) return false;
  std::swap(sprite.sequences[s], sprite.sequences[s + 1]);
  return true;
}

bool rename_sequence(TSprite& sprite, int s, std::string_view text) {
  if (!is_sequence(sprite, s)) return false;
  sprite.sequences[s].set_name(text);
  return true;
}

bool set_collection_index(TSprite& sprite, int s, std::string_view text) {
  if (!is_sequence(sprite, s)) return false;
  sprite.sequences[s].collection_index = low16(parse_integer(text));
  return true;
}

Outcome add_frame(TSprite& sprite, int s) {
  if (!is_sequence(sprite, s)) return Outcome::nothing();
  auto& sequence = sprite.sequences[s];
  if (sequence.frame_count >= document::max_sequence_frames) {
    return Outcome::refused(frame_table_full);
  }
  if (sequence.frame_count < 0) return Outcome::nothing();
  const int m = sequence.frame_count;
  sequence.frame_count = m + 1;
  sequence.frame_image[m] = 0;
  sequence.frame_step[m] = 0;
  return Outcome::done();
}

Outcome delete_last_frame(TSprite& sprite, int s) {
  if (!is_sequence(sprite, s)) return Outcome::nothing();
  auto& sequence = sprite.sequences[s];
  if (sequence.frame_count <= 0) return Outcome::refused(nothing_to_delete);
  --sequence.frame_count;
  return Outcome::done();
}

bool set_frame_image(TSprite& sprite, int s, int j, std::string_view text) {
  if (!is_sequence_frame(sprite, s, j)) return false;
  sprite.sequences[s].frame_image[j] = static_cast<int16_t>(low16(parse_integer(text)));
  return true;
}

bool set_frame_step(TSprite& sprite, int s, int j, std::string_view text) {
  if (!is_sequence_frame(sprite, s, j)) return false;
  sprite.sequences[s].frame_step[j] = parse_integer(text);
  return true;
}

std::optional<int> selected_image_index(const TSprite& sprite, const ImageSelection& selection) {
  return document::image_slot(sprite, selection.collection, selection.frame, selection.direction);
}

bool store_geometry(TSprite& sprite, const ImageSelection& selection,
                    const std::array<std::string_view, 6>& texts) {
  const auto k = selected_image_index(sprite, selection);
  if (!k) return false;
  auto& collection = sprite.collections[selection.collection];
  auto& image = collection.images[*k];
  auto& bounds = collection.bounds[*k];
  int32_t* const targets[6] = {&image.width, &image.height, &bounds.left,
                               &bounds.top,  &bounds.right, &bounds.bottom};
  for (int i = 0; i < 6; ++i) *targets[i] = parse_integer(texts[i]);
  return true;
}

bool align_image(TSprite& sprite, const ImageSelection& selection, int32_t box_width,
                 int32_t box_height) {
  const auto k = selected_image_index(sprite, selection);
  if (!k) return false;
  auto& collection = sprite.collections[selection.collection];
  const int32_t w = collection.images[*k].width;
  const int32_t h = collection.images[*k].height;
  auto& bounds = collection.bounds[*k];
  // The division truncates toward zero: (65 - 66) / 2 is 0, not -1.
  bounds.left = wrap32(int64_t{box_width} - w) / 2;
  bounds.top = wrap32(int64_t{box_height} - h) / 2;
  bounds.right = wrap32(int64_t{bounds.left} + w);
  bounds.bottom = wrap32(int64_t{bounds.top} + h);
  return true;
}

}  // namespace fenwo::ui
