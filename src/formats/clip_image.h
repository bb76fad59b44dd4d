#pragma once
// An image as Fenwo puts it on the clipboard for itself: its size, bounds, the palette it was
// shown in and its pairs (index, alpha), so that a paste into a collection of the same palette
// keeps every index. Other programs get a PNG beside it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/sprite.h"

namespace fenwo::formats {

struct ClipImage {
  int32_t width = 0;
  int32_t height = 0;
  document::TFrameBounds bounds;
  document::TPalette palette{};
  std::vector<uint8_t> pairs;  // width x height pairs, row by row
};

// The bytes of the clipboard type; raises base::Refusal for an image too large to copy.
std::vector<uint8_t> clip_image_bytes(const document::TFrameImage& image,
                                      const document::TFrameBounds& bounds,
                                      const document::TPalette& palette);
// The bytes of a clip image made another way (a part of an image).
std::vector<uint8_t> clip_image_bytes(const ClipImage& clip);
// The clip image's pixels as red, green, blue and alpha in its palette.
std::vector<uint8_t> clip_image_rgba(const ClipImage& clip);
// The clip image as an RGBA PNG in its palette, for other programs.
std::vector<uint8_t> clip_image_png(const ClipImage& clip);
// The image those bytes hold; nothing for bytes that are not whole.
std::optional<ClipImage> read_clip_image(std::span<const uint8_t> bytes);

}  // namespace fenwo::formats
