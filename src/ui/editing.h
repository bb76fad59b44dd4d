#pragma once
// The window's editing commands as operations on the document, given the selected indexes
// the lists hold (-1 for none). They never read or write outside the tables: a selection
// that names no entry in use makes them do nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/sprite.h"

namespace fenwo::ui {

using document::TSprite;

constexpr std::string_view sequence_table_full =
    "Sequence table to small. Upgrade or contact the author";
constexpr std::string_view frame_table_full = "Frame table to small. Upgrade or contact the author";
constexpr std::string_view nothing_to_delete = "Cannot delete nothing";
constexpr std::string_view new_sequence_name = "<new_sequence>";

// How a command ended: it changed the document (and the window refreshes), it refused with
// a status text, or it did nothing at all.
struct Outcome {
  bool changed = false;
  std::string_view refusal;  // "" unless refused

  static Outcome done() { return {true, {}}; }
  static Outcome nothing() { return {false, {}}; }
  static Outcome refused(std::string_view text) { return {false, text}; }
  bool operator==(const Outcome&) const = default;
};

// Whether s names a sequence in use, and j a frame of it.
bool is_sequence(const TSprite& sprite, int s);
bool is_sequence_frame(const TSprite& sprite, int s, int j);
bool is_collection(const TSprite& sprite, int c);

// Sequences. Add fills the next slot with the name "<new_sequence>" and no frames, keeping
// its collection index and frame tables; delete drops the last sequence, whatever is
// selected.
Outcome add_sequence(TSprite& sprite);
Outcome delete_last_sequence(TSprite& sprite);
// Exchange sequence s whole with its neighbour; false at the ends or without a selection.
bool move_sequence_up(TSprite& sprite, int s);
bool move_sequence_down(TSprite& sprite, int s);
// The first 40 bytes of the text, with the length set with them.
bool rename_sequence(TSprite& sprite, int s, std::string_view text);
// The low 16 bits of the converted text; a bad text raises ConversionError and stores
// nothing.
bool set_collection_index(TSprite& sprite, int s, std::string_view text);

// Frames of sequence s. Add appends image 0 step 0; delete drops the last frame.
Outcome add_frame(TSprite& sprite, int s);
Outcome delete_last_frame(TSprite& sprite, int s);
// The low 16 bits of the converted text.
bool set_frame_image(TSprite& sprite, int s, int j, std::string_view text);
// All 32 bits of the converted text, as an integer.
bool set_frame_step(TSprite& sprite, int s, int j, std::string_view text);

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

// The six geometry texts in the order they are stored: width, height, left, top, right,
// bottom. Each value goes into the document before the next text is converted, so a bad
// text stops the store there and raises ConversionError. False without a selected image.
bool store_geometry(TSprite& sprite, const ImageSelection& selection,
                    const std::array<std::string_view, 6>& texts);

// Centres the selected image in a box: left = (box_width - width) / 2, top likewise, both
// truncated toward zero; right and bottom add the size. False without a selected image.
bool align_image(TSprite& sprite, const ImageSelection& selection, int32_t box_width,
                 int32_t box_height);

constexpr int32_t big_box_width = 130;
constexpr int32_t big_box_height = 54;
constexpr int32_t small_box_width = 65;
constexpr int32_t small_box_height = 27;

}  // namespace fenwo::ui
