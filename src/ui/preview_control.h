#pragma once
// The window's preview control: a 225 x 153 surface that is never cleared, the selected image
// drawn onto it, and the control's place on the bevel for that image.

#include <array>
#include <cstdint>

#include "document/sprite.h"
#include "imaging/preview.h"
#include "ui/place.h"

namespace fenwo::ui {

// Colour values hold red in bits 0-7, green 8-15, blue 16-23.
struct PreviewSurface {
  static constexpr int width = 225;
  static constexpr int height = 153;
  std::array<uint32_t, width * height> pixels{};

  uint32_t at(int x, int y) const { return pixels[y * width + x]; }
  imaging::Canvas canvas() { return {pixels.data(), width, height}; }
};

// The image drawn at the surface's top-left corner, what lies beyond it left as it was.
inline void draw_preview(const document::TFrameImage& image, const document::TPalette& palette,
                         PreviewSurface& surface) {
  imaging::draw_image(image, palette, surface.canvas());
}

// Where the preview control goes for an image: centred on the bevel (division truncating
// toward zero), at the image's size.
Place place_preview(const document::TFrameImage& image, const Place& bevel);

}  // namespace fenwo::ui
