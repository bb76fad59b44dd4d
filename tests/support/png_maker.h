#pragma once
// Small PNG files made in code, of every colour type and bit depth, for the tests, the fuzz
// seeds and the benchmarks.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace fenwo::testing {

// The colour types of the PNG header, by their numbers there.
enum class PngColour : uint8_t { grey = 0, rgb = 2, indexed = 3, grey_alpha = 4, rgba = 6 };

struct PngRecipe {
  int width = 1;
  int height = 1;
  PngColour colour = PngColour::rgba;
  int bit_depth = 8;
  bool interlaced = false;
  // width x height x channels sample values, row by row (indexes for an indexed PNG).
  std::vector<uint16_t> samples;
  std::vector<std::array<uint8_t, 3>> palette;         // PLTE
  std::vector<uint8_t> palette_alpha;                  // tRNS of an indexed PNG
  std::optional<std::array<uint16_t, 3>> transparent;  // tRNS of grey ([0]) or RGB
  std::optional<double> gamma;                         // gAMA
};

// A recipe with no palette, transparency or gamma.
inline PngRecipe png_recipe(int width, int height, PngColour colour, int bit_depth, bool interlaced,
                            std::vector<uint16_t> samples) {
  PngRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.colour = colour;
  recipe.bit_depth = bit_depth;
  recipe.interlaced = interlaced;
  recipe.samples = std::move(samples);
  return recipe;
}

std::vector<uint8_t> make_png(const PngRecipe& recipe);

// An 8-bit RGBA PNG of 4-byte pixels.
std::vector<uint8_t> make_rgba_png(int width, int height, const std::vector<uint8_t>& rgba);

// Files that declare more than their bytes hold, for the refusals: a 1 x 1 grey PNG whose
// header claims width x height (67 bytes), and a PNG of 124 bytes whose chunk of the given type
// after the header declares 2^31 - 1 bytes.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height);
std::vector<uint8_t> png_with_long_chunk(const char (&type)[5]);

}  // namespace fenwo::testing
