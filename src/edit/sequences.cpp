/*
 * Works out changes to the sprite's sequence table and hands them back without touching the
 * document. A function reads the const sprite, checks the index or count it depends on, and builds
 * a Change of whole replacement sequences plus, where needed, a new count. Only make writes to a
 * sprite here. As the sprite stays as it was while a change is built, moves between sequence slots
 * can read the old contents in any order; moves between frames work inside one copied sequence,
 * and there the order matters.
 */
#include "edit/sequences.h"

#include "base/convert.h"
#include "base/errors.h"

namespace fenwo::edit {

using base::low16;
using base::parse_integer;
using document::TSequence;

namespace {

// The sequence s as it would stand after the edit, the rest of the document unchanged.
template <typename Alter>
Edit changed_sequence(const TSprite& sprite, int s, Alter&& alter) {
  // A full copy, so whatever alter leaves alone is stored back as it was. The index is not checked
  // here: callers must have made sure that s lies inside the table.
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

// The change is written before the failure is rethrown, so an edit that carries both, such as a
// geometry edit stopped by a bad text, keeps its finished part and still reports the error.
void make(TSprite& sprite, Edit edit) {
  edit.change.make(sprite);
  if (edit.failure) std::rethrow_exception(edit.failure);
}

// The table size is tested as well as the count, so a count larger than the table lets no index
// past the last slot through.
bool is_sequence(const TSprite& sprite, int s) {
  return s >= 0 && s < sprite.sequence_count && s < document::max_sequences;
}

bool is_sequence_frame(const TSprite& sprite, int s, int j) {
  // This has to come first, as it guards the index into sequences below.
  if (!is_sequence(sprite, s)) return false;
  const auto& sequence = sprite.sequences[s];
  return j >= 0 && j < sequence.frame_count && j < document::max_sequence_frames;
}

Edit add_sequence(const TSprite& sprite) {
  const int n = sprite.sequence_count;
  if (n >= document::max_sequences) return Edit::refused(sequence_table_full);
  // A negative count gets past the test for a full table, and would be used as an index below the
  // first slot.
  if (n < 0) return Edit::nothing();
  Edit edit = changed_sequence(sprite, n, [](TSequence& sequence) {
    sequence.set_name(new_sequence_name);
    sequence.frame_count = 0;
  });
  // Slot n is out of use until now; raising the count in the same change is what brings it in.
  edit.change.set_sequence_count(n + 1);
  return edit;
}

Edit delete_last_sequence(const TSprite& sprite) {
  if (sprite.sequence_count <= 0) return Edit::refused(nothing_to_delete);
  Change change;
  // Only the count drops. The slot keeps its contents, which is where add_sequence later finds an
  // old collection index and frame tables.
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
  // Converted before anything is copied, so a bad text leaves by exception here and not as a
  // failure inside an Edit. 65541 is stored as 5.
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
  // The cast reads the low 16 bits as signed, so 65535 is stored as -1 and 40000 as -25536.
  const auto image = static_cast<int16_t>(low16(parse_integer(text)));
  return changed_sequence(sprite, s, [&](TSequence& sequence) { sequence.frame_image[j] = image; });
}

Edit set_frame_step(const TSprite& sprite, int s, int j, std::string_view text) {
  if (!is_sequence_frame(sprite, s, j)) return Edit::nothing();
  const int32_t step = parse_integer(text);
  return changed_sequence(sprite, s, [&](TSequence& sequence) { sequence.frame_step[j] = step; });
}

Edit duplicate_sequence(const TSprite& sprite, int s) {
  if (!is_sequence(sprite, s)) return Edit::nothing();
  const int n = sprite.sequence_count;
  if (n >= document::max_sequences) return Edit::refused(sequence_table_full);
  Change change;
  // With n = 4 and s = 1, slot 4 takes 3 and slot 3 takes 2; then slot 2 takes the copy of 1 and
  // the count becomes 5. For the last sequence the loop does not run.
  for (int t = n; t > s + 1; --t) change.set_sequence(t, sprite.sequences[t - 1]);
  change.set_sequence(s + 1, sprite.sequences[s]);
  change.set_sequence_count(n + 1);
  return Edit::of(std::move(change));
}

Edit delete_sequence(const TSprite& sprite, int s) {
  if (!is_sequence(sprite, s)) return Edit::nothing();
  const int n = sprite.sequence_count;
  Change change;
  // The one dropped goes to the first unused slot, so that the slots keep what they held.
  for (int t = s; t + 1 < n; ++t) change.set_sequence(t, sprite.sequences[t + 1]);
  // With n = 4 and s = 1, slots 1 and 2 have taken 2 and 3, and slot 3 now takes the old 1, still
  // readable because the sprite itself has not changed.
  change.set_sequence(n - 1, sprite.sequences[s]);
  change.set_sequence_count(n - 1);
  return Edit::of(std::move(change));
}

Edit duplicate_sequence_frame(const TSprite& sprite, int s, int j) {
  if (!is_sequence_frame(sprite, s, j)) return Edit::nothing();
  const int m = sprite.sequences[s].frame_count;
  if (m >= document::max_sequence_frames) return Edit::refused(frame_table_full);
  return changed_sequence(sprite, s, [&](TSequence& sequence) {
    // Runs from the end down, since going up would spread frame j over all that follow. With m = 3
    // and j = 0, place 3 takes 2, 2 takes 1 and 1 takes 0, which makes the duplicate without a
    // separate step.
    for (int i = m; i > j; --i) {
      sequence.frame_image[i] = sequence.frame_image[i - 1];
      sequence.frame_step[i] = sequence.frame_step[i - 1];
    }
    sequence.frame_count = m + 1;
  });
}

Edit move_sequence_frame(const TSprite& sprite, int s, int j, int to) {
  if (!is_sequence_frame(sprite, s, j) || !is_sequence_frame(sprite, s, to)) {
    return Edit::nothing();
  }
  return changed_sequence(sprite, s, [&](TSequence& sequence) {
    // Kept aside because the first step of the loop overwrites place j.
    const int16_t image = sequence.frame_image[j];
    const int32_t step = sequence.frame_step[j];
    // Frames A B C D with j = 1 and to = 3 become A C D B; with j = 3 and to = 1, A D B C. When to
    // equals j the loop does not run and the frame is written back over itself.
    const int way = to > j ? 1 : -1;
    for (int i = j; i != to; i += way) {
      sequence.frame_image[i] = sequence.frame_image[i + way];
      sequence.frame_step[i] = sequence.frame_step[i + way];
    }
    sequence.frame_image[to] = image;
    sequence.frame_step[to] = step;
  });
}

Edit delete_sequence_frame(const TSprite& sprite, int s, int j) {
  if (!is_sequence_frame(sprite, s, j)) return Edit::nothing();
  const int m = sprite.sequences[s].frame_count;
  return changed_sequence(sprite, s, [&](TSequence& sequence) {
    // The frame dropped goes just past the count, where the slots keep what they held.
    const int16_t image = sequence.frame_image[j];
    const int32_t step = sequence.frame_step[j];
    // Frames A B C D with j = 1 become A C D B, and the new count of 3 then leaves B out.
    for (int i = j; i + 1 < m; ++i) {
      sequence.frame_image[i] = sequence.frame_image[i + 1];
      sequence.frame_step[i] = sequence.frame_step[i + 1];
    }
    sequence.frame_image[m - 1] = image;
    sequence.frame_step[m - 1] = step;
    sequence.frame_count = m - 1;
  });
}

// An entry out of range throws, and the half-built change is dropped with the exception; the
// document is only read here.
Change set_sequences(const TSprite& sprite, const std::vector<SequenceEntry>& sequences) {
  const auto text = [](int64_t n) { return std::to_string(n); };
  if (sequences.size() > static_cast<size_t>(document::max_sequences)) {
    throw base::Refusal(text(static_cast<int64_t>(sequences.size())) + " sequences, at most " +
                        text(document::max_sequences));
  }
  Change change;
  for (size_t s = 0; s < sequences.size(); ++s) {
    const SequenceEntry& entry = sequences[s];
    const std::string which = "sequence " + text(static_cast<int64_t>(s)) + " '" + entry.name + "'";
    if (entry.name.size() > static_cast<size_t>(document::max_sequence_name)) {
      throw base::Refusal(which + ": a name of " + text(static_cast<int64_t>(entry.name.size())) +
                          " bytes, at most " + text(document::max_sequence_name));
    }
    // Tested before the cast to 16 bits, which would turn 65536 into 0 without a word.
    if (entry.collection_index < 0 || entry.collection_index > 0xFFFF) {
      throw base::Refusal(which + ": collection index " + text(entry.collection_index) +
                          " is not between 0 and 65535");
    }
    if (entry.frames.size() > static_cast<size_t>(document::max_sequence_frames)) {
      throw base::Refusal(which + ": " + text(static_cast<int64_t>(entry.frames.size())) +
                          " frames, at most " + text(document::max_sequence_frames));
    }
    // Starts from what the slot holds, so frame places past the new count keep their old images
    // and steps.
    TSequence sequence = sprite.sequences[static_cast<int>(s)];
    sequence.set_name(entry.name);
    sequence.collection_index = static_cast<uint16_t>(entry.collection_index);
    sequence.frame_count = static_cast<int32_t>(entry.frames.size());
    for (size_t j = 0; j < entry.frames.size(); ++j) {
      const auto [image, step] = entry.frames[j];
      const std::string frame = which + ", frame " + text(static_cast<int64_t>(j));
      if (image < INT16_MIN || image > INT16_MAX) {
        throw base::Refusal(frame + ": image " + text(image) + " is not between -32768 and 32767");
      }
      if (step < INT32_MIN || step > INT32_MAX) {
        throw base::Refusal(frame + ": step " + text(step) + " is not a 32-bit integer");
      }
      sequence.frame_image[j] = static_cast<int16_t>(image);
      sequence.frame_step[j] = static_cast<int32_t>(step);
    }
    change.set_sequence(static_cast<int>(s), sequence);
  }
  // Slots past the new count are not written; an empty list gives a change that only sets the
  // count to 0.
  change.set_sequence_count(static_cast<int32_t>(sequences.size()));
  return change;
}

}  // namespace fenwo::edit
