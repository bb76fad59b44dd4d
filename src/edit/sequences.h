#pragma once
// Edits of the sequences and their frames, as the window's buttons and fields make them. They
// never reach outside the tables: a sequence or frame that is not in use makes them do nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/edit.h"
#include "formats/sequence_script.h"

namespace fenwo::edit {

constexpr std::string_view sequence_table_full =
    "Sequence table to small. Upgrade or contact the author";
constexpr std::string_view frame_table_full = "Frame table to small. Upgrade or contact the author";
constexpr std::string_view nothing_to_delete = "Cannot delete nothing";
constexpr std::string_view new_sequence_name = "<new_sequence>";

// Whether s names a sequence in use, and j a frame of it.
bool is_sequence(const TSprite& sprite, int s);
bool is_sequence_frame(const TSprite& sprite, int s, int j);

// Add fills the next slot with the name "<new_sequence>" and no frames, keeping its collection
// index and frame tables; delete drops the last sequence, whatever is selected.
Edit add_sequence(const TSprite& sprite);
Edit delete_last_sequence(const TSprite& sprite);
// Exchanges sequence s whole with its neighbour; nothing at the ends.
Edit move_sequence_up(const TSprite& sprite, int s);
Edit move_sequence_down(const TSprite& sprite, int s);
// The first 40 bytes of the text, with the length set with them.
Edit rename_sequence(const TSprite& sprite, int s, std::string_view text);
// The low 16 bits of the converted text; a bad text raises ConversionError.
Edit set_collection_index(const TSprite& sprite, int s, std::string_view text);

// Frames of sequence s. Add appends image 0 step 0; delete drops the last frame.
Edit add_frame(const TSprite& sprite, int s);
Edit delete_last_frame(const TSprite& sprite, int s);
// The low 16 bits of the converted text.
Edit set_frame_image(const TSprite& sprite, int s, int j, std::string_view text);
// All 32 bits of the converted text, as an integer.
Edit set_frame_step(const TSprite& sprite, int s, int j, std::string_view text);

// A copy of sequence s right after it; the sequences after it move down one place.
Edit duplicate_sequence(const TSprite& sprite, int s);
// Sequence s goes; the sequences after it move up one place.
Edit delete_sequence(const TSprite& sprite, int s);
// A copy of frame j of sequence s right after it.
Edit duplicate_sequence_frame(const TSprite& sprite, int s, int j);
// Frame j of sequence s goes to place to; the frames between close up.
Edit move_sequence_frame(const TSprite& sprite, int s, int j, int to);
Edit delete_sequence_frame(const TSprite& sprite, int s, int j);

using formats::SequenceEntry;
// Every sequence of the document replaced by those given, all or nothing: raises
// base::Refusal naming the sequence, the frame and the limit (50 sequences, 100 frames, names
// of 40 bytes, a collection index of 16 bits, a frame image of 16 bits and a step of 32 bits).
Change set_sequences(const TSprite& sprite, const std::vector<SequenceEntry>& sequences);

}  // namespace fenwo::edit
