#include "edit/sequences.h"

#include "base/convert.h"

namespace fenwo::edit {

using base::low16;
using base::parse_integer;
using document::TSequence;

namespace {

// The sequence s as it would stand after the edit, the rest of the document unchanged.
template <typename Alter>
Edit changed_sequence(const TSprite& sprite, int s, Alter&& alter) {
  TSequence sequence = sprite.sequences[s];
  alter(sequence);
  edit::Change parts;
  parts.set_sequence(s, sequence);
  return Edit::of(std::move(parts));
}

Edit exchanged(const TSprite& sprite, int s, int t) {
  Change change;
  change.set_sequence(s, sprite.sequences[t]);
  change.set_sequence(t, sprite.sequences[s]);
  return Edit::of(std::move(change));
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

Edit add_sequence(const TSprite& sprite) {
  const int n = sprite.sequence_count;
  if (n >= document::max_sequences) return Edit::refused(sequence_table_full);
  if (n < 0) return Edit::nothing();
  Edit edit = changed_sequence(sprite, n, [](TSequence& sequence) {
    sequence.set_name(new_sequence_name);
    sequence.frame_count = 0;
  });
  edit.change.set_sequence_count(n + 1);
  return edit;
}

Edit delete_last_sequence(const TSprite& sprite) {
  if (sprite.sequence_count <= 0) return Edit::refused(nothing_to_delete);
  Change change;
  change.set_sequence_count(sprite.sequence_count - 1);
  return Edit::of(std::move(change));
}

Edit move_sequence_up(const TSprite& sprite, int s) {
  if (!is_sequence(sprite, s) || s == 0) return Edit::nothing();
  return exchanged(sprite, s, s - 1);
}

Edit move_sequence_down(const TSprite& sprite, int s) {
  if (!is_sequence(sprite, s) || s + 1 >= sprite.sequence_count) return Edit::nothing();
  return exchanged(sprite, s, s + 1);
}

Edit rename_sequence(const TSprite& sprite, int s, std::string_view text) {
  if (!is_sequence(sprite, s)) return Edit::nothing();
  return changed_sequence(sprite, s, [&](TSequence& sequence) { sequence.set_name(text); });
}

Edit set_collection_index(const TSprite& sprite, int s, std::string_view text) {
  if (!is_sequence(sprite, s)) return Edit::nothing();
  const uint16_t index = low16(parse_integer(text));
  return changed_sequence(sprite, s,
                          [&](TSequence& sequence) { sequence.collection_index = index; });
}

Edit add_frame(const TSprite& sprite, int s) {
  if (!is_sequence(sprite, s)) return Edit::nothing();
  const int m = sprite.sequences[s].frame_count;
  if (m >= document::max_sequence_frames) return Edit::refused(frame_table_full);
  if (m < 0) return Edit::nothing();
  return changed_sequence(sprite, s, [&](TSequence& sequence) {
    sequence.frame_count = m + 1;
    sequence.frame_image[m] = 0;
    sequence.frame_step[m] = 0;
  });
}

Edit delete_last_frame(const TSprite& sprite, int s) {
  if (!is_sequence(sprite, s)) return Edit::nothing();
  if (sprite.sequences[s].frame_count <= 0) return Edit::refused(nothing_to_delete);
  return changed_sequence(sprite, s, [](TSequence& sequence) { --sequence.frame_count; });
}

Edit set_frame_image(const TSprite& sprite, int s, int j, std::string_view text) {
  if (!is_sequence_frame(sprite, s, j)) return Edit::nothing();
  const auto image = static_cast<int16_t>(low16(parse_integer(text)));
  return changed_sequence(sprite, s, [&](TSequence& sequence) { sequence.frame_image[j] = image; });
}

Edit set_frame_step(const TSprite& sprite, int s, int j, std::string_view text) {
  if (!is_sequence_frame(sprite, s, j)) return Edit::nothing();
  const int32_t step = parse_integer(text);
  return changed_sequence(sprite, s, [&](TSequence& sequence) { sequence.frame_step[j] = step; });
}

}  // namespace fenwo::edit
