#include "imaging/preview.h"

#include <algorithm>
#include <vector>

#include "imaging/run_walk.h"

namespace fenwo::imaging {
namespace {

// One channel blended over the background grey.
constexpr uint32_t blend_channel(uint32_t channel, uint32_t alpha) {
  return (channel * alpha + preview_background * (255 - alpha)) / 255;
}

constexpr uint32_t blend(uint32_t palette_entry, uint32_t alpha) {
  const uint32_t red = blend_channel((palette_entry >> 16) & 0xFF, alpha);
  const uint32_t green = blend_channel((palette_entry >> 8) & 0xFF, alpha);
  const uint32_t blue = blend_channel(palette_entry & 0xFF, alpha);
  return red | green << 8 | blue << 16;
}

// Every channel value blended by every alpha, [alpha][channel]: the blend without divisions,
// the same bytes.
constexpr auto blended_channels = [] {
  std::array<std::array<uint8_t, 256>, 256> table{};
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) table[a][c] = static_cast<uint8_t>(blend_channel(c, a));
  }
  return table;
}();

inline uint32_t blend_by_table(uint32_t palette_entry, uint8_t alpha) {
  const std::array<uint8_t, 256>& row = blended_channels[alpha];
  return uint32_t{row[(palette_entry >> 16) & 0xFF]} |
         uint32_t{row[(palette_entry >> 8) & 0xFF]} << 8 |
         uint32_t{row[palette_entry & 0xFF]} << 16;
}

// Black blended by each alpha, for the alpha-only pixels.
constexpr auto black_by_alpha = [] {
  std::array<uint32_t, 256> colours{};
  for (uint32_t a = 0; a < 256; ++a) colours[a] = blend(0, a);
  return colours;
}();

constexpr uint32_t background_colour = blend(0, 0);

}  // namespace

uint32_t blend_colour(uint32_t palette_entry, int alpha) {
  return blend(palette_entry, static_cast<uint32_t>(alpha) & 0xFF);
}

namespace {

// The drawing of draw_image on a canvas canvas_width wide and canvas_height high, whose row y
// row_at(y) gives; row_done(y) is called when the walk moves below row y.
template <class RowAt, class RowDone>
void draw_runs(const document::TFrameImage& image, const document::TPalette& palette,
               int64_t canvas_width, int64_t canvas_height, RowAt&& row_at, RowDone&& row_done) {
  // The palette at full alpha, red moved to the low byte.
  std::array<uint32_t, 256> solid;
  for (size_t i = 0; i < solid.size(); ++i) solid[i] = blend(palette[i], 255);

  const int64_t image_width = image.width;
  int64_t x = 0;
  int64_t y = 0;
  detail::walk_runs(image.begin_data(), image.data_size, [&](const detail::Run& run) {
    // Rows only grow: once below the canvas, nothing further can be seen.
    if (y >= canvas_height) return false;
    if (x < canvas_width) {
      // Only the part of the run inside the canvas is touched.
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(run.count, canvas_width - x));
      uint32_t* dst = row_at(y) + x;
      const uint8_t* b = run.bytes;
      switch (run.kind) {
        case run_transparent:
          std::fill_n(dst, n, background_colour);
          break;
        case run_opaque:
          for (int32_t i = 0; i < n; ++i) dst[i] = solid[b[i]];
          break;
        case run_blended:
          for (int32_t i = 0; i < n; ++i) dst[i] = blend_by_table(palette[b[2 * i]], b[2 * i + 1]);
          break;
        default:
          for (int32_t i = 0; i < n; ++i) dst[i] = black_by_alpha[b[i]];
          break;
      }
    }
    x += run.count;
    if (x >= image_width) {
      x = 0;
      row_done(y);
      ++y;
    }
    return true;
  });
}

}  // namespace

void draw_image(const document::TFrameImage& image, const document::TPalette& palette,
                const Canvas& canvas) {
  if (canvas.pixels == nullptr || canvas.width <= 0 || canvas.height <= 0) return;
  draw_runs(
      image, palette, canvas.width, canvas.height,
      [&](int64_t y) { return canvas.pixels + y * canvas.width; }, [](int64_t) {});
}

void draw_image_rows(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::function<void(const uint32_t*)>& on_row) {
  if (image.width <= 0 || image.height <= 0) return;
  std::vector<uint32_t> row(static_cast<size_t>(image.width), background_colour);
  int64_t done = 0;
  const auto hand_over = [&] {
    on_row(row.data());
    std::fill(row.begin(), row.end(), background_colour);
    ++done;
  };
  draw_runs(
      image, palette, image.width, image.height, [&](int64_t) { return row.data(); },
      [&](int64_t) { hand_over(); });
  while (done < image.height) hand_over();
}

}  // namespace fenwo::imaging
