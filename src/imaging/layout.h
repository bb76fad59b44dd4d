#pragma once
// Images as full-colour pictures, laid out together as the bounds place them: an image's
// top-left pixel sits at (left, top) of its bounds, in the collection's own coordinates.
// Sheets, animations and scaled renders are built from these.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/sprite.h"
#include "imaging/pixel_runs.h"

namespace fenwo::imaging {

// Red, green, blue, alpha per pixel, row by row.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Each decoded pixel in its palette colour with its alpha; positions the runs do not reach
// are index 0, alpha 0. The size must be one image export accepts.
RgbaPicture image_picture(const document::TFrameImage& image, const document::TPalette& palette);

// The rows of image_picture one at a time, each made as it is asked for by walking on through
// the runs: the memory of one row, the work of the runs read plus the pixels handed out.
class PictureRows {
 public:
  // The image must have a size image export accepts and at least one pixel.
  PictureRows(const document::TFrameImage& image, const document::TPalette& palette);
  // The next row's width x 4 bytes; valid until the next call. Rows below the image's height
  // only.
  const uint8_t* next();
  int width() const { return width_; }

 private:
  const document::TPalette& palette_;
  PairRows pairs_;
  int width_;
  std::vector<uint8_t> row_;
};

// The rectangle that holds every placed image among `images` (indexes into the collection;
// those of zero or negative width or height, or out of range, do not count). Zero size when
// none counts.
struct Cell {
  int64_t origin_x = 0;
  int64_t origin_y = 0;
  int64_t width = 0;
  int64_t height = 0;
};
Cell cell_of(const document::TImageCollection& collection, std::span<const int> images);

// Refuses, as image export does, a picture whose pixel pairs would take more than
// 2^31 - 1 bytes, or of negative size.
void check_picture_size(int64_t width, int64_t height);

// A transparent picture of the given size (checked as above).
RgbaPicture blank_picture(int64_t width, int64_t height);

// Copies `from` into `to` with its top-left pixel at (x, y); what falls outside is dropped.
void paste(RgbaPicture& to, const RgbaPicture& from, int64_t x, int64_t y);

// Every pixel as a k x k block (k of 1 or more).
RgbaPicture scaled(const RgbaPicture& picture, int k);
// The same for width x height pixels of any number of bytes each, row by row; the result's
// size is checked as image export checks sizes.
std::vector<uint8_t> scaled_pixels(const std::vector<uint8_t>& pixels, int width, int height,
                                   size_t bytes_per_pixel, int k);

// One colour channel blended by alpha (0 to 255) over the channel beneath.
inline uint32_t blend_channel(uint32_t channel, uint32_t under, uint32_t alpha) {
  return (channel * alpha + under * (255 - alpha)) / 255;
}
// A colour (red << 16 | green << 8 | blue) blended by alpha over the colour beneath.
inline uint32_t blend_rgb(uint32_t colour, uint32_t under, uint32_t alpha) {
  return blend_channel(colour >> 16 & 0xFF, under >> 16 & 0xFF, alpha) << 16 |
         blend_channel(colour >> 8 & 0xFF, under >> 8 & 0xFF, alpha) << 8 |
         blend_channel(colour & 0xFF, under & 0xFF, alpha);
}

// Every pixel blended by its alpha over an opaque colour (red << 16 | green << 8 | blue).
void flatten_over(RgbaPicture& picture, uint32_t colour);

// The image index that frame j of a sequence shows in direction d; -1 (nothing, a pause)
// when its frame_image is not a frame of its collection or d is not one of its directions.
int sequence_image_index(const document::TSprite& sprite, const document::TSequence& sequence,
                         int j, int direction);

// The image that stands for the whole sprite: the first frame of the first sequence in
// direction 0, or, when that shows no image, image 0 of collection 0. As {collection, image},
// or {-1, -1} when there is none with pixels.
struct ImageRef {
  int collection = -1;
  int image = -1;
};
ImageRef representative_image(const document::TSprite& sprite);

// The picture at the largest whole scale that fits size x size: enlarged k times, or, when
// it is larger than that, every n-th pixel of every n-th row for the least n that fits.
RgbaPicture fit_picture(const RgbaPicture& picture, int size);

// fit_picture(image_picture(image, palette), size), with the same bytes, sampled while the
// runs are walked when the image is larger than size: only the result is ever held.
RgbaPicture fitted_image_picture(const document::TFrameImage& image,
                                 const document::TPalette& palette, int size);

// The label of direction d in a collection of n directions, as the direction list shows it:
// "One Sided"; "Up", "Down"; "NE", "NW", "SW", "SE"; eight from "NE" round to "E"; else d + 1.
std::string direction_label(int n, int d);
// The direction that shows direction d of n mirrored left to right (east for west, north-east
// for north-west); nothing where the labels name none other.
std::optional<int> mirror_direction(int n, int d);

}  // namespace fenwo::imaging
