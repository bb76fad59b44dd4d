#pragma once
// The sprite document: fixed-capacity records with counts, one instance for the whole run.
// Tables have their capacities and never shrink; slots at and above a count keep whatever
// they last held. The sequences, a collection slot and each page of its images and bounds
// take memory only when first written to: until then it reads as empty, so a fresh document costs
// only what is put into it. An image's run data is a buffer of its own or a slice of the block one
// file was read into, shared with the other images read from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/memory.h"

namespace fenwo::document {

constexpr int max_sequences = 50;
constexpr int max_sequence_frames = 100;
constexpr int max_collections = 50;
constexpr int max_images = 3840;  // images and bounds in one collection
constexpr int palettes_per_collection = 4;
constexpr int palette_entries = 256;
constexpr int max_sequence_name = 40;
constexpr int max_collection_name = 43;
constexpr int max_source_name = 30;

// A name of at most N single-byte (Windows-1252) characters with no length of its own,
// used for the source file stamps.
template <int N>
struct ShortText {
  std::array<char, N> chars{};
  uint8_t length = 0;

  std::string_view view() const { return {chars.data(), length}; }
  // Keeps the first N bytes.
  void assign(std::string_view text);
};

struct TFrameBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const TFrameBounds&) const = default;
};

struct TFrameImage {
  uint8_t opaque_1 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t opaque_2 = 0;
  int32_t data_size = 0;
  base::RunBytes data;  // the pixel runs, data_size bytes; absent when 0
  ShortText<max_source_name> source_file;

  // Puts new run data in, releasing what was held before.
  void replace_data(std::unique_ptr<uint8_t[]> buffer, int32_t size) {
    data = base::RunBytes(std::move(buffer));
    data_size = size;
  }
  void replace_data(base::RunBytes bytes, int32_t size) {
    data = std::move(bytes);
    data_size = size;
  }
  const uint8_t* begin_data() const { return data.get(); }
};

// 256 entries: blue in bits 0-7, green 8-15, red 16-23, a fourth byte nothing interprets.
using TPalette = std::array<uint32_t, palette_entries>;

struct TSequence {
  int32_t frame_count = 0;
  std::array<int16_t, max_sequence_frames> frame_image{};
  std::array<int32_t, max_sequence_frames> frame_step{};
  int32_t name_length = 0;
  std::array<char, max_sequence_name> name{};
  uint16_t collection_index = 0;

  std::string_view name_text() const { return {name.data(), static_cast<size_t>(name_length)}; }
  // Keeps the first 40 bytes and sets name_length with them.
  void set_name(std::string_view text);
};

struct TImageCollection {
  int32_t image_block_offset = 0;
  int32_t name_length = 0;
  std::array<char, max_collection_name> name{};
  int32_t frame_count = 0;
  int32_t direction_count = 0;
  base::PagedArray<TFrameBounds, max_images> bounds;
  char image_marker = 0;  // '1' when palettes and images were read
  uint32_t marker_extra = 0;
  std::array<TPalette, palettes_per_collection> palettes{};
  base::PagedArray<TFrameImage, max_images> images;
  ShortText<max_source_name> source_file;

  std::string_view name_text() const { return {name.data(), static_cast<size_t>(name_length)}; }
  void set_name(std::string_view text);
};

struct TSprite {
  uint8_t depth = 0;
  uint8_t height = 0;
  uint8_t width = 0;
  int32_t center_x = 0;
  int32_t center_y = 0;
  uint16_t material = 0;
  uint8_t cover = 0;
  int32_t sequence_count = 0;
  base::PagedArray<TSequence, max_sequences, 10> sequences;
  int32_t collection_count = 0;
  base::LazyTable<TImageCollection, max_collections> collections;
};

// The memory the fixed document takes once every slot is in use.
constexpr size_t fixed_document_size =
    sizeof(TSprite) + max_collections * (sizeof(TImageCollection) +
                                         max_images * (sizeof(TFrameBounds) + sizeof(TFrameImage)));

// The editor's whole state besides its widgets: the document, whether the last image block
// read had its images, and the path of the sprite being edited.
struct Workspace {
  TSprite sprite;
  bool images_loaded = false;
  std::string current_file;
};

// The image index of frame f and direction d in a collection with direction_count D:
// f * D + d. Wide, so that callers can compare it with max_images without overflow.
inline int64_t image_index(int32_t direction_count, int32_t frame, int32_t direction) {
  return static_cast<int64_t>(frame) * direction_count + direction;
}

// Starts a new sprite: the seven header fields and both counts become 0; every slot keeps
// its contents and buffers.
void new_sprite(TSprite& sprite);

// The seven header values as the header edits show them, in edit order: depth, height,
// width, center_x, center_y, material, cover.
std::array<std::string, 7> header_texts(const TSprite& sprite);

}  // namespace fenwo::document
