/*
 * Turns palette-indexed images stored as runs into RGBA pictures, and crops, scales, flattens and
 * labels them. There are two decoding paths: image_picture copies whole rows from PictureRows,
 * while fitted_image_picture samples single pixels through walk_pairs when the image has to
 * shrink. Both take their output from blank_picture, where check_picture_size refuses a bad size
 * before memory is taken. Colours pass through the palette during decoding, so the later steps
 * work on plain RGBA bytes. The direction labels at the end also serve as data, since
 * mirror_direction finds its answer by comparing them.
 */
#include "imaging/layout.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "document/queries.h"
#include "imaging/pixel_runs.h"
#include "imaging/run_walk.h"

namespace fenwo::imaging {

namespace {

// A palette entry holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is
// dropped. Entry 0x00FF8040 becomes 255, 128, 64.
void put_colour(uint8_t* out, uint32_t entry, uint8_t alpha) {
  out[0] = static_cast<uint8_t>(entry >> 16);
  out[1] = static_cast<uint8_t>(entry >> 8);
  out[2] = static_cast<uint8_t>(entry);
  out[3] = alpha;
}

// Calls on_pixel(k, index, alpha) for each pixel k below count that the runs reach, in order,
// placed as decode_pixel_runs places them.
template <class OnPixel>
void walk_pairs(const document::TFrameImage& image, size_t count, OnPixel&& on_pixel) {
  if (image.begin_data() == nullptr || count == 0) return;
  size_t k = 0;
  detail::walk_runs(image.begin_data(), image.data_size, [&](const detail::Run& run) {
    // The last run may be longer than what is left of the image. Cutting it here keeps k below
    // count, which callers rely on when they turn k into an output position.
    const size_t n = std::min(static_cast<size_t>(run.count), count - k);
    const uint8_t* b = run.bytes;
    for (size_t i = 0; i < n; ++i, ++k) {
      // The kind decides how many bytes a pixel takes: none when transparent, an index when
      // opaque, an index and an alpha when blended, and in the remaining case an alpha alone, for
      // index 0.
      switch (run.kind) {
        case run_transparent:
          on_pixel(k, 0, 0);
          break;
        case run_opaque:
          on_pixel(k, b[i], 255);
          break;
        case run_blended:
          on_pixel(k, b[2 * i], b[2 * i + 1]);
          break;
        default:
          on_pixel(k, 0, b[i]);
          break;
      }
    }
    // False once count pixels have been handed out, as later runs can add nothing.
    return k < count;
  });
}

// The image, once its size is one image export accepts.
const document::TFrameImage& of_exportable_size(const document::TFrameImage& image) {
  // Handing the image back lets this check run inside a constructor's initialiser list, before the
  // member built from the image.
  check_picture_size(image.width, image.height);
  return image;
}

}  // namespace

// Members are initialised in the order the class declares them: the size is checked on the way
// into pairs_, and width_ has to be set before row_, whose length reads it. The palette is kept by
// reference and must outlive this object.
PictureRows::PictureRows(const document::TFrameImage& image, const document::TPalette& palette)
    : palette_(palette),
      pairs_(of_exportable_size(image)),
      width_(image.width),
      row_(static_cast<size_t>(std::max(width_, 0)) * 4) {}

const uint8_t* PictureRows::next() {
  const uint8_t* pairs = pairs_.next();
  for (size_t x = 0; x < static_cast<size_t>(width_); ++x) {
    put_colour(&row_[4 * x], palette_[pairs[2 * x]], pairs[2 * x + 1]);
  }
  return row_.data();
}

void check_picture_size(int64_t width, int64_t height) {
  // Built from the 64-bit values, so a refusal shows the size that was asked for even when it does
  // not fit an int.
  const std::string dimensions = std::to_string(width) + " x " + std::to_string(height);
  if (width < 0 || height < 0) {
    throw base::Refusal("Cannot export an image of " + dimensions + " pixels");
  }
  // Holding each side to the 32-bit range is what lets blank_picture narrow both to int without
  // loss.
  if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max() ||
      !document::export_size_allowed(width, height)) {
    throw base::Refusal("Image too large to export: " + dimensions + " pixels");
  }
}

RgbaPicture blank_picture(int64_t width, int64_t height) {
  check_picture_size(width, height);
  RgbaPicture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  // Two bytes per pair within 2^31 - 1 bytes means fewer than 2^30 pixels, so the product fits
  // easily in 64 bits. Zero bytes make each pixel transparent black.
  picture.rgba.assign(static_cast<size_t>(width * height) * 4, 0);
  return picture;
}

RgbaPicture image_picture(const document::TFrameImage& image, const document::TPalette& palette) {
  RgbaPicture picture = blank_picture(image.width, image.height);
  // PictureRows needs at least one pixel, and an empty rgba has no element to take the address of.
  if (picture.width == 0 || picture.height == 0) return picture;
  PictureRows rows(image, palette);
  const size_t row_bytes = static_cast<size_t>(picture.width) * 4;
  for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y) {
    std::copy_n(rows.next(), row_bytes, &picture.rgba[y * row_bytes]);
  }
  return picture;
}

Cell cell_of(const document::TImageCollection& collection, std::span<const int> images) {
  // Tells "nothing placed yet" from a real edge at 0; otherwise the origin would be drawn into
  // each cell. Images at left 10, width 5 and left -3, width 4 give left -3, right 15 and so width
  // 18.
  bool any = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (int k : images) {
    if (k < 0 || k >= document::max_images) continue;
    const auto& image = collection.images[k];
    if (image.width <= 0 || image.height <= 0) continue;
    const auto& b = collection.bounds[k];
    const int64_t r = int64_t{b.left} + image.width;
    const int64_t d = int64_t{b.top} + image.height;
    if (!any) {
      left = b.left, top = b.top, right = r, bottom = d;
      any = true;
    } else {
      left = std::min<int64_t>(left, b.left);
      top = std::min<int64_t>(top, b.top);
      right = std::max(right, r);
      bottom = std::max(bottom, d);
    }
  }
  return any ? Cell{left, top, right - left, bottom - top} : Cell{};
}

// Overwrites colour and alpha without blending. Only the overlap is copied: with x = -2 and a
// source 5 wide, x0 is 0 and x1 at most 3, and each row starts at source column x0 - x = 2.
void paste(RgbaPicture& to, const RgbaPicture& from, int64_t x, int64_t y) {
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(x + from.width, to.width);
  if (x0 >= x1) return;
  for (int64_t row = std::max<int64_t>(y, 0); row < std::min<int64_t>(y + from.height, to.height);
       ++row) {
    const uint8_t* src = &from.rgba[static_cast<size_t>(((row - y) * from.width + (x0 - x)) * 4)];
    std::copy_n(src, (x1 - x0) * 4, &to.rgba[static_cast<size_t>((row * to.width + x0) * 4)]);
  }
}

std::vector<uint8_t> scaled_pixels(const std::vector<uint8_t>& pixels, int width, int height,
                                   size_t bytes_per_pixel, int k) {
  if (k == 1) return pixels;
  check_picture_size(int64_t{width} * k, int64_t{height} * k);
  const size_t out_width = static_cast<size_t>(width) * k;
  const size_t out_height = static_cast<size_t>(height) * k;
  std::vector<uint8_t> out(out_width * out_height * bytes_per_pixel);
  for (size_t y = 0; y < out_height; ++y) {
    for (size_t x = 0; x < out_width; ++x) {
      // Dividing the output position by k finds its source pixel: with k = 3, output columns 3 to
      // 5 read source column 1.
      std::copy_n(&pixels[((y / k) * width + x / k) * bytes_per_pixel], bytes_per_pixel,
                  &out[(y * out_width + x) * bytes_per_pixel]);
    }
  }
  return out;
}

RgbaPicture scaled(const RgbaPicture& picture, int k) {
  return {picture.width * k, picture.height * k,
          scaled_pixels(picture.rgba, picture.width, picture.height, 4, k)};
}

// Blends with whole-number division, rounding down: 200 at alpha 128 over 100 gives 38300 / 255 =
// 150. Alpha ends at 255, so flattening a second time changes nothing.
void flatten_over(RgbaPicture& picture, uint32_t colour) {
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    const uint32_t rgb =
        uint32_t{picture.rgba[i]} << 16 | uint32_t{picture.rgba[i + 1]} << 8 | picture.rgba[i + 2];
    const uint32_t flat = blend_rgb(rgb, colour, picture.rgba[i + 3]);
    picture.rgba[i] = static_cast<uint8_t>(flat >> 16);
    picture.rgba[i + 1] = static_cast<uint8_t>(flat >> 8);
    picture.rgba[i + 2] = static_cast<uint8_t>(flat);
    picture.rgba[i + 3] = 255;
  }
}

int sequence_image_index(const document::TSprite& sprite, const document::TSequence& sequence,
                         int j, int direction) {
  return document::sequence_image(sprite, sequence, j, direction).value_or(-1);
}

ImageRef representative_image(const document::TSprite& sprite) {
  // Both indexes are checked before the arrays are touched, so the -1 that sequence_image_index
  // gives for a pause simply counts as no pixels.
  auto has_pixels = [&](int c, int k) {
    if (!document::has_collection(sprite, c)) return false;
    if (k < 0 || k >= document::max_images) return false;
    const auto& image = sprite.collections[c].images[k];
    return image.width > 0 && image.height > 0;
  };
  if (sprite.sequence_count > 0) {
    const auto& first = sprite.sequences[0];
    const int k = sequence_image_index(sprite, first, 0, 0);
    if (has_pixels(first.collection_index, k)) return {first.collection_index, k};
  }
  // Slot 0 being in range is not enough; it counts only if the collection has at least one frame
  // and one direction.
  const bool first_has_images = sprite.collection_count > 0 &&
                                sprite.collections[0].frame_count > 0 &&
                                sprite.collections[0].direction_count > 0;
  if (first_has_images && has_pixels(0, 0)) return {0, 0};
  return {};
}

RgbaPicture fit_picture(const RgbaPicture& picture, int size) {
  if (picture.width <= 0 || picture.height <= 0 || size <= 0) return picture;
  const int larger = std::max(picture.width, picture.height);
  if (larger <= size) return scaled(picture, size / larger);
  // Rounded up, so the result never exceeds size: 100 pixels into 64 gives n = 2 and 50 pixels.
  // The output sides round up too, so 5 columns at n = 2 become 3, read from columns 0, 2 and 4.
  const int n = (larger + size - 1) / size;
  RgbaPicture out = blank_picture((picture.width + n - 1) / n, (picture.height + n - 1) / n);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      std::copy_n(&picture.rgba[(static_cast<size_t>(y) * n * picture.width + x * n) * 4], 4,
                  &out.rgba[(static_cast<size_t>(y) * out.width + x) * 4]);
    }
  }
  return out;
}

RgbaPicture fitted_image_picture(const document::TFrameImage& image,
                                 const document::TPalette& palette, int size) {
  const int larger = std::max(image.width, image.height);
  if (image.width <= 0 || image.height <= 0 || size <= 0 || larger <= size) {
    return fit_picture(image_picture(image, palette), size);
  }
  check_picture_size(image.width, image.height);
  const int n = (larger + size - 1) / size;
  RgbaPicture out = blank_picture((image.width + n - 1) / n, (image.height + n - 1) / n);
  // Pixels the runs do not reach must match image_picture, which gives them the colour of entry 0
  // at alpha 0; the zero bytes of a blank picture would differ whenever that entry is not black.
  for (size_t i = 0; i < out.rgba.size(); i += 4) put_colour(&out.rgba[i], palette[0], 0);
  const auto width = static_cast<size_t>(image.width);
  walk_pairs(image, width * static_cast<size_t>(image.height),
             [&](size_t k, uint8_t index, uint8_t alpha) {
               const size_t x = k % width;
               const size_t y = k / width;
               // Keeps the same pixels fit_picture would pick: at n = 3, source (6, 3) lands at
               // (2, 1) and source (7, 3) is skipped.
               if (x % n != 0 || y % n != 0) return;
               put_colour(&out.rgba[((y / n) * static_cast<size_t>(out.width) + x / n) * 4],
                          palette[index], alpha);
             });
  return out;
}

namespace {

// The position in each table is the direction number. Changing an order or a spelling also changes
// what mirror_direction returns.
constexpr std::array<std::string_view, 1> one_direction = {"One Sided"};
constexpr std::array<std::string_view, 2> two_directions = {"Up", "Down"};
constexpr std::array<std::string_view, 4> four_directions = {"NE", "NW", "SW", "SE"};
constexpr std::array<std::string_view, 8> eight_directions = {"NE", "N", "NW", "W",
                                                              "SW", "S", "SE", "E"};

}  // namespace

// For counts with a table, d must lie between 0 and n - 1, as it indexes the table directly. Other
// counts are numbered from 1.
std::string direction_label(int n, int d) {
  switch (n) {
    case 1:
      return std::string(one_direction[d]);
    case 2:
      return std::string(two_directions[d]);
    case 4:
      return std::string(four_directions[d]);
    case 8:
      return std::string(eight_directions[d]);
    default:
      return std::to_string(d + 1);
  }
}

// Swaps E and W in the label and looks for another direction spelled that way: of 8, direction 0
// "NE" becomes "NW", which is 2. "N" and "S" come out unchanged and match only themselves, so they
// have no mirror.
std::optional<int> mirror_direction(int n, int d) {
  if ((n != 4 && n != 8) || d < 0 || d >= n) return std::nullopt;
  std::string mirrored = direction_label(n, d);
  for (char& c : mirrored) c = c == 'E' ? 'W' : c == 'W' ? 'E' : c;
  for (int other = 0; other < n; ++other) {
    if (other != d && direction_label(n, other) == mirrored) return other;
  }
  return std::nullopt;
}

}  // namespace fenwo::imaging
