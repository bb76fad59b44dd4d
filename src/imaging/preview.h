#pragma once
// The preview drawing: an image drawn pixel for pixel, each palette colour blended by its
// alpha over grey, onto a 225 x 153 surface that is never cleared.

#include <array>
#include <cstdint>

#include "document/sprite.h"

namespace fenwo::imaging {

// Colour values on the surface hold red in bits 0-7, green 8-15, blue 16-23.
struct PreviewSurface {
  static constexpr int width = 225;
  static constexpr int height = 153;
  std::array<uint32_t, width * height> pixels{};

  uint32_t at(int x, int y) const { return pixels[y * width + x]; }
  // Pixels outside the surface are dropped.
  void set(int x, int y, uint32_t colour) {
    if (x >= 0 && x < width && y >= 0 && y < height) pixels[y * width + x] = colour;
  }
};

constexpr int preview_background = 100;  // grey in every channel

// The palette entry (red in bits 16-23) blended by alpha over the background, as a surface
// colour value (red in bits 0-7).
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

// draw_image onto the preview surface.
void draw_preview(const document::TFrameImage& image, const document::TPalette& palette,
                  PreviewSurface& surface);

struct Placement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Where the preview control goes for an image, centred on the frame (division truncating
// toward zero).
Placement place_preview(const document::TFrameImage& image, const Placement& frame);

}  // namespace fenwo::imaging
