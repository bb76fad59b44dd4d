/*
 * Lays out the images of a collection on one sheet and draws it, and draws a sequence as pictures
 * on one shared canvas. sheet_layout fixes the cell, the columns and the places; the drawing
 * functions then need that layout with the same collection, since places[k] is matched to
 * images[k] by position. draw_sheet_rows does the pasting and hands out rows, which draw_sheet
 * gathers into a picture. For a sequence, sequence_canvas comes first, because sequence_frame
 * places its image against the canvas origin.
 */
#include "imaging/sheet.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/errors.h"
#include "document/queries.h"

namespace fenwo::imaging {

namespace {

// The index is clamped, so a sequence that names collection -1 reads collection 0, and one past
// the end reads the last.
const document::TImageCollection& sequence_collection(const document::TSprite& sprite,
                                                      const document::TSequence& sequence) {
  return sprite
      .collections[std::clamp<int>(sequence.collection_index, 0, document::max_collections - 1)];
}

}  // namespace

namespace {

// The rectangle that holds every placed image of the collection, refusing a collection whose
// images leave the table.
Cell collection_cell(const document::TImageCollection& collection) {
  // Negative counts become 0, and the product is taken in 64 bits so that two large counts cannot
  // overflow before the comparison.
  const int64_t count =
      int64_t{std::max(collection.frame_count, 0)} * std::max(collection.direction_count, 0);
  if (count > document::max_images) {
    throw base::Refusal("Collection of " + std::to_string(count) + " images, at most " +
                        std::to_string(document::max_images));
  }
  std::vector<int> all(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) all[k] = k;
  return cell_of(collection, all);
}

}  // namespace

SheetLayout sheet_layout(const document::TImageCollection& collection, int padding, int columns) {
  SheetLayout layout;
  layout.padding = padding;
  layout.frames = std::max(collection.frame_count, 0);
  layout.directions = std::max(collection.direction_count, 0);
  layout.cell = collection_cell(collection);
  // Never more columns than frames, so a short collection gets no empty cells on its right. With
  // no frames this is 0, which the lines below test before they divide or multiply.
  layout.columns = columns > 0 ? std::min(columns, layout.frames) : layout.frames;
  // Rounded up: 10 frames in 4 columns take (10 + 3) / 4 = 3 rows.
  layout.rows_per_direction =
      layout.columns > 0 ? (layout.frames + layout.columns - 1) / layout.columns : 0;
  const int64_t step_x = layout.cell.width + padding;
  const int64_t step_y = layout.cell.height + padding;
  const int64_t rows = int64_t{layout.directions} * layout.rows_per_direction;
  // No padding follows the last cell: 3 cells 20 wide with padding 2 make 3 x 22 - 2 = 64 pixels.
  layout.width = layout.columns > 0 ? layout.columns * step_x - padding : 0;
  layout.height = rows > 0 ? rows * step_y - padding : 0;
  check_picture_size(layout.width, layout.height);
  for (int f = 0; f < layout.frames; ++f) {  // in image index order: f x directions + d
    for (int d = 0; d < layout.directions; ++d) {
      const auto& bounds = collection.bounds[*document::image_slot(collection, f, d)];
      const int64_t column = f % layout.columns;
      // With 4 columns and 2 rows per direction, frame 5 of direction 1 goes to column 1 of row 1
      // x 2 + 1 = 3.
      const int64_t row = int64_t{d} * layout.rows_per_direction + f / layout.columns;
      // Taking the cell's origin from the bounds gives the offset inside the cell: left -4 with
      // origin -10 lies 6 pixels in.
      layout.places.push_back({f, d, column * step_x + bounds.left - layout.cell.origin_x,
                               row * step_y + bounds.top - layout.cell.origin_y});
    }
  }
  return layout;
}

int columns_within(const document::TImageCollection& collection, int padding, int64_t max_width) {
  const Cell cell = collection_cell(collection);
  if (cell.width > max_width) {
    throw base::Refusal("a cell of the collection is " + std::to_string(cell.width) +
                        " pixels wide, more than the " + std::to_string(max_width) + " given");
  }
  // n cells need one padding less than n steps, so one padding is added before dividing: 64 pixels
  // hold (64 + 2) / 22 = 3 cells 20 wide with padding 2. The divisor is at least 1, for an empty
  // cell without padding.
  const int64_t fit = (max_width + padding) / std::max<int64_t>(cell.width + padding, 1);
  return static_cast<int>(std::clamp<int64_t>(fit, 1, document::max_images));
}

void draw_sheet_rows(const document::TImageCollection& collection,
                     const document::TPalette& palette, const SheetLayout& layout,
                     const std::function<void(const uint8_t*)>& on_row) {
  check_picture_size(layout.width, layout.height);
  // The images with pixels in the order their first rows come; each is read row by row while
  // the sheet's rows cross it.
  std::vector<size_t> waiting;
  for (size_t k = 0; k < layout.places.size(); ++k) {
    const auto& image = collection.images[k];
    if (image.width > 0 && image.height > 0) waiting.push_back(k);
  }
  // Sorted by first row, the images can be taken up with the single cursor `next`, which never
  // goes back.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [&](size_t a, size_t b) { return layout.places[a].y < layout.places[b].y; });
  struct Crossing {
    size_t k;
    std::unique_ptr<PictureRows> rows;
  };
  std::vector<Crossing> crossing;  // in image index order, as later images paste over earlier
  std::vector<uint8_t> row(static_cast<size_t>(layout.width) * 4);
  size_t next = 0;
  for (int64_t y = 0; y < layout.height; ++y) {
    for (; next < waiting.size() && layout.places[waiting[next]].y <= y; ++next) {
      const size_t k = waiting[next];
      const int64_t top = layout.places[k].y;
      // An image that ends above this row is passed over: top -5 and height 3 end before row 0.
      if (top + collection.images[k].height <= y) continue;
      auto rows = std::make_unique<PictureRows>(collection.images[k], palette);
      // A reader only goes forward, so the rows above the sheet are read and dropped: with top -2,
      // two calls bring it to row 0.
      for (int64_t above = top; above < y; ++above) rows->next();
      const auto at = std::find_if(crossing.begin(), crossing.end(),
                                   [&](const Crossing& c) { return c.k > k; });
      crossing.insert(at, Crossing{k, std::move(rows)});
    }
    // The buffer is used again for each row, so the last row's pixels must go first.
    std::fill(row.begin(), row.end(), 0);
    for (const Crossing& c : crossing) {
      // Read even if the image turns out to lie beside the sheet, as each reader must move on one
      // row for each row of the sheet.
      const uint8_t* from = c.rows->next();
      const int64_t x = layout.places[c.k].x;
      const int64_t x0 = std::max<int64_t>(x, 0);
      const int64_t x1 = std::min<int64_t>(x + c.rows->width(), layout.width);
      if (x0 < x1) {
        // Pixels are copied, not blended, so a transparent pixel of a later image also replaces
        // what lies under it. With x = -3 the copy starts 3 pixels into the image's row.
        std::copy_n(from + (x0 - x) * 4, (x1 - x0) * 4, &row[static_cast<size_t>(x0) * 4]);
      }
    }
    on_row(row.data());
    // Dropped right after its last row, so next() is not called past the end: top 4 and height 3
    // give rows 4 to 6, and the image goes at y = 6.
    std::erase_if(crossing, [&](const Crossing& c) {
      return layout.places[c.k].y + collection.images[c.k].height - 1 <= y;
    });
  }
}

RgbaPicture draw_sheet(const document::TImageCollection& collection,
                       const document::TPalette& palette, const SheetLayout& layout) {
  RgbaPicture sheet = blank_picture(layout.width, layout.height);
  size_t y = 0;
  const size_t row_bytes = static_cast<size_t>(sheet.width) * 4;
  draw_sheet_rows(collection, palette, layout, [&](const uint8_t* row) {
    // The rows come from the top without gaps, so counting the calls is enough to place them.
    std::copy_n(row, row_bytes, &sheet.rgba[y++ * row_bytes]);
  });
  return sheet;
}

Cell sequence_canvas(const document::TSprite& sprite, const document::TSequence& sequence,
                     int direction) {
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  std::vector<int> shown(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j) shown[j] = sequence_image_index(sprite, sequence, j, direction);
  const Cell canvas = cell_of(sequence_collection(sprite, sequence), shown);
  if (canvas.width <= 0 || canvas.height <= 0) {
    throw base::Refusal("The sequence shows no image in direction " + std::to_string(direction));
  }
  check_picture_size(canvas.width, canvas.height);
  return canvas;
}

RgbaPicture sequence_frame(const document::TSprite& sprite, const document::TSequence& sequence,
                           int j, int direction, int palette, const Cell& canvas) {
  RgbaPicture frame = blank_picture(canvas.width, canvas.height);
  const int k = sequence_image_index(sprite, sequence, j, direction);
  const auto& collection = sequence_collection(sprite, sequence);
  // A negative index is a pause and must be tested before it is used to index the images; the
  // blank canvas is then the whole frame.
  if (k < 0 || collection.images[k].width <= 0 || collection.images[k].height <= 0) return frame;
  const auto& image = collection.images[k];
  // The mask keeps the palette number within 0 to 3, so 5 picks palette 1.
  PictureRows rows(image, collection.palettes[palette & 3]);
  const int64_t x = collection.bounds[k].left - canvas.origin_x;
  const int64_t y = collection.bounds[k].top - canvas.origin_y;
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(x + image.width, frame.width);
  const int64_t last = std::min<int64_t>(y + image.height, frame.height);
  // Starts at y even when that is above the canvas: those rows have to be read to reach the first
  // visible one, and are then skipped.
  for (int64_t row = y; row < last; ++row) {
    const uint8_t* from = rows.next();
    if (row < 0 || x0 >= x1) continue;
    std::copy_n(from + (x0 - x) * 4, (x1 - x0) * 4,
                &frame.rgba[static_cast<size_t>((row * frame.width + x0) * 4)]);
  }
  return frame;
}

std::vector<RgbaPicture> sequence_pictures(const document::TSprite& sprite,
                                           const document::TSequence& sequence, int direction,
                                           int palette) {
  // One canvas for all the frames, so that an image keeps its position from one picture to the
  // next.
  const Cell canvas = sequence_canvas(sprite, sequence, direction);
  std::vector<RgbaPicture> pictures;
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  for (int j = 0; j < count; ++j) {
    pictures.push_back(sequence_frame(sprite, sequence, j, direction, palette, canvas));
  }
  return pictures;
}

}  // namespace fenwo::imaging
