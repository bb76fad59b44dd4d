#pragma once
// The preview drawing: an image drawn pixel for pixel, each palette colour blended by its
// alpha over grey, onto a canvas that is never cleared.

#include <cstdint>
#include <functional>

#include "document/sprite.h"

namespace fenwo::imaging {

constexpr int preview_background = 100;  // grey in every channel

// The palette entry (red in bits 16-23) blended by alpha over the background, as a canvas
// colour value (red in bits 0-7, green 8-15, blue 16-23).
uint32_t blend_colour(uint32_t palette_entry, int alpha);

// A drawing target of any size: colour values row by row, owned by the caller.
struct Canvas {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// Draws the image's runs at column 0, row 0 of the canvas, pixels outside it dropped. The
// row changes only between runs, when the column has reached the image's width.
void draw_image(const document::TFrameImage& image, const document::TPalette& palette,
                const Canvas& canvas);

// What draw_image draws on a grey canvas of the image's own size, handed to on_row one row
// at a time (width colour values, valid during the call), from the top: the memory of one row.
void draw_image_rows(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::function<void(const uint32_t*)>& on_row);

}  // namespace fenwo::imaging
