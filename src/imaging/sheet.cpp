#include "imaging/sheet.h"

#include <algorithm>
#include <string>

#include "document/errors.h"

namespace fenwo::imaging {

SheetLayout sheet_layout(const document::TImageCollection& collection, int padding) {
  SheetLayout layout;
  layout.padding = padding;
  layout.frames = std::max(collection.frame_count, 0);
  layout.directions = std::max(collection.direction_count, 0);
  const int64_t count = int64_t{layout.frames} * layout.directions;
  if (count > document::max_images) {
    throw document::Refusal("Collection of " + std::to_string(count) + " images, at most " +
                            std::to_string(document::max_images));
  }
  std::vector<int> all(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) all[k] = k;
  layout.cell = cell_of(collection, all);
  const int64_t step_x = layout.cell.width + padding;
  const int64_t step_y = layout.cell.height + padding;
  layout.width = layout.frames > 0 ? layout.frames * step_x - padding : 0;
  layout.height = layout.directions > 0 ? layout.directions * step_y - padding : 0;
  check_picture_size(layout.width, layout.height);
  for (int f = 0; f < layout.frames; ++f) {  // in image index order: f x directions + d
    for (int d = 0; d < layout.directions; ++d) {
      const auto& bounds = collection.bounds[document::image_index(layout.directions, f, d)];
      layout.places.push_back({f, d, f * step_x + bounds.left - layout.cell.origin_x,
                               d * step_y + bounds.top - layout.cell.origin_y});
    }
  }
  return layout;
}

RgbaPicture draw_sheet(const document::TImageCollection& collection,
                       const document::TPalette& palette, const SheetLayout& layout) {
  RgbaPicture sheet = blank_picture(layout.width, layout.height);
  for (size_t k = 0; k < layout.places.size(); ++k) {
    const auto& image = collection.images[k];
    if (image.width <= 0 || image.height <= 0) continue;
    paste(sheet, image_picture(image, palette), layout.places[k].x, layout.places[k].y);
  }
  return sheet;
}

std::vector<RgbaPicture> sequence_pictures(const document::TSprite& sprite,
                                           const document::TSequence& sequence, int direction,
                                           int palette) {
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  std::vector<int> shown(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j) shown[j] = sequence_image_index(sprite, sequence, j, direction);
  const auto& collection =
      sprite.collections[std::min<int>(sequence.collection_index, document::max_collections - 1)];
  const Cell canvas = cell_of(collection, shown);
  if (canvas.width <= 0 || canvas.height <= 0) {
    throw document::Refusal("The sequence shows no image in direction " +
                            std::to_string(direction));
  }
  check_picture_size(canvas.width, canvas.height);
  std::vector<RgbaPicture> pictures;
  for (int k : shown) {
    RgbaPicture frame = blank_picture(canvas.width, canvas.height);
    if (k >= 0 && collection.images[k].width > 0 && collection.images[k].height > 0) {
      paste(frame, image_picture(collection.images[k], collection.palettes[palette & 3]),
            collection.bounds[k].left - canvas.origin_x,
            collection.bounds[k].top - canvas.origin_y);
    }
    pictures.push_back(std::move(frame));
  }
  return pictures;
}

}  // namespace fenwo::imaging
