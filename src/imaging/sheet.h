#pragma once
// A collection as one sheet: one row per direction (direction 0 at the top), one column per
// frame (frame 0 at the left), or, with a number of columns, each direction's frames wrapped
// onto as many rows as they need, every cell the size of the collection's cell (the rectangle
// that holds all its placed images), with `padding` transparent pixels between cells. Image
// (f, d) sits in its cell where its bounds place it, so the frames line up as in the game.
// Also a sequence as the frames of an animation, on one canvas placed the same way.

#include <cstdint>
#include <functional>
#include <vector>

#include "document/sprite.h"
#include "imaging/layout.h"

namespace fenwo::imaging {

struct SheetPlace {
  int frame = 0;
  int direction = 0;
  int64_t x = 0;  // the image's top-left pixel in the sheet
  int64_t y = 0;
};

struct SheetLayout {
  Cell cell;
  int padding = 0;
  int frames = 0;
  int directions = 0;
  int columns = 0;  // cells in a row
  int rows_per_direction = 0;
  int64_t width = 0;
  int64_t height = 0;
  std::vector<SheetPlace> places;  // one per image, in image index order
};

// Refuses a collection whose images leave the table, and a sheet that image export would
// refuse for its size. columns above 0 wraps each direction's frames after that many cells;
// 0 keeps them on one row.
SheetLayout sheet_layout(const document::TImageCollection& collection, int padding,
                         int columns = 0);

// The most columns of the collection's cells, padding between them, that fit in max_width
// pixels. Refuses a cell wider than that.
int columns_within(const document::TImageCollection& collection, int padding, int64_t max_width);

// The rows of draw_sheet's sheet handed to on_row one at a time (width x 4 bytes, valid during
// the call), from the top, each image read row by row as the rows cross it: the memory of a
// few rows, never the whole sheet.
void draw_sheet_rows(const document::TImageCollection& collection,
                     const document::TPalette& palette, const SheetLayout& layout,
                     const std::function<void(const uint8_t*)>& on_row);

// The sheet drawn in the palette's colours; images of zero or negative size leave their
// cell empty.
RgbaPicture draw_sheet(const document::TImageCollection& collection,
                       const document::TPalette& palette, const SheetLayout& layout);

// The canvas that holds every frame of the sequence in the direction, placed by its bounds.
// Refused when it is one image export would refuse, or has no pixels.
Cell sequence_canvas(const document::TSprite& sprite, const document::TSequence& sequence,
                     int direction);

// Frame j of the sequence in the direction on that canvas, its image read row by row; a frame
// showing no image (a pause) is transparent.
RgbaPicture sequence_frame(const document::TSprite& sprite, const document::TSequence& sequence,
                           int j, int direction, int palette, const Cell& canvas);

// The frames of a sequence in one direction, each on the canvas that holds all of them; a
// frame showing no image (a pause) is transparent. Refused when the canvas is one image
// export would refuse, or has no pixels.
std::vector<RgbaPicture> sequence_pictures(const document::TSprite& sprite,
                                           const document::TSequence& sequence, int direction,
                                           int palette);

}  // namespace fenwo::imaging
