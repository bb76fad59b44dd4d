#pragma once
// Images as PNG files: the decoded pixels in their palette colours, and the preview drawing.
// Both are encoded in memory and written through the safe writer.

#include <cstdint>
#include <string>
#include <vector>

#include "document/sprite.h"

namespace fenwo::cli {

// The PNG form of pixels given row by row: 3 bytes a pixel (red, green, blue) or 4 (with
// alpha), 8 bits a sample.
enum class PngKind { rgb, rgba };
std::vector<uint8_t> encode_png(const std::vector<uint8_t>& pixels, int width, int height,
                                PngKind kind);

// Raises Refusal for an image with no pixels (width or height below 1) or one that image
// export refuses.
void check_picture_size(const document::TFrameImage& image);

// An 8-bit RGBA PNG of width x height: each pixel the colour of its decoded index in the
// palette, with its decoded alpha. Positions the run data does not reach are index 0, alpha 0.
void write_image_png(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::string& path);

// An 8-bit RGB PNG of width x height: a grey canvas on which the image is drawn as the
// preview draws it; pixels outside the canvas are dropped.
void write_render_png(const document::TFrameImage& image, const document::TPalette& palette,
                      const std::string& path);

}  // namespace fenwo::cli
