/*
 * Copies a reference document over a used workspace, touching just the slots that either of them
 * counts. Counts come from file data, so they are clamped to the tables before they bound a loop.
 * restore works out each range first, then copies sequences, collections with their images, and
 * finally the plain fields.
 */
#include "workspace_reset.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace fenwo::fuzz {

int clamp_count(int32_t count, int limit) {
  return std::clamp<int32_t>(count, 0, limit);
}

int image_slots(const document::TImageCollection& c) {
  // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32.
  int64_t product = static_cast<int64_t>(c.frame_count) * c.direction_count;
  return static_cast<int>(std::clamp<int64_t>(product, 0, document::max_images));
}

namespace {

void copy_image(document::TFrameImage& to, const document::TFrameImage& from) {
  to.opaque_1 = from.opaque_1;
  to.width = from.width;
  to.height = from.height;
  to.opaque_2 = from.opaque_2;
  // Each image gets its own copy of the run data, so a later read into one workspace cannot alter
  // the other's. Without data the pointer handed over stays null.
  std::unique_ptr<uint8_t[]> data;
  if (from.data_size > 0 && from.data) {
    data.reset(new uint8_t[from.data_size]);
    std::memcpy(data.get(), from.data.get(), from.data_size);
  }
  to.replace_data(std::move(data), from.data_size);
  to.source_file = from.source_file;
}

void copy_collection(document::TImageCollection& to, const document::TImageCollection& from,
                     int images) {
  to.image_block_offset = from.image_block_offset;
  to.name_length = from.name_length;
  to.name = from.name;
  to.frame_count = from.frame_count;
  to.direction_count = from.direction_count;
  to.image_marker = from.image_marker;
  to.marker_extra = from.marker_extra;
  to.palettes = from.palettes;
  for (int k = 0; k < images; ++k) {
    to.bounds[k] = from.bounds[k];
    copy_image(to.images[k], from.images[k]);
  }
  to.source_file = from.source_file;
}

}  // namespace

void restore(document::Workspace& ws, const document::Workspace& ref) {
  auto& s = ws.sprite;
  const auto& r = ref.sprite;
  // The larger count matters: with 5 sequences in ws and 2 in ref, slots 2 to 4 must be
  // overwritten as well. The old counts have to be read before they are replaced below.
  int sequences = std::max(clamp_count(s.sequence_count, document::max_sequences),
                           clamp_count(r.sequence_count, document::max_sequences));
  for (int i = 0; i < sequences; ++i) s.sequences[i] = r.sequences[i];
  int collections = std::max(clamp_count(s.collection_count, document::max_collections),
                             clamp_count(r.collection_count, document::max_collections));
  for (int c = 0; c < collections; ++c) {
    // Taken before copy_collection replaces the frame and direction counts it depends on.
    int images = std::max(image_slots(s.collections[c]), image_slots(r.collections[c]));
    copy_collection(s.collections[c], r.collections[c], images);
  }
  s.depth = r.depth;
  s.height = r.height;
  s.width = r.width;
  s.center_x = r.center_x;
  s.center_y = r.center_y;
  s.material = r.material;
  s.cover = r.cover;
  s.sequence_count = r.sequence_count;
  s.collection_count = r.collection_count;
  ws.images_loaded = ref.images_loaded;
  ws.current_file = ref.current_file;
}

}  // namespace fenwo::fuzz
