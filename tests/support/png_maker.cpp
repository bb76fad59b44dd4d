/*
 * Builds PNG files in memory with libpng from a recipe of samples, palette and options, and makes
 * damaged variants for testing readers. make_png packs the samples into rows and hands them to
 * write_png, whose output reaches a vector through a callback. The damaged files start as a valid
 * 1 by 1 grey image, whose bytes are then changed at fixed offsets.
 */
#include "support/png_maker.h"

#include <csetjmp>
#include <stdexcept>
#include <string>

#include <png.h>

namespace fenwo::testing {
namespace {

int channels_of(PngColour colour) {
  switch (colour) {
    case PngColour::rgb:
      return 3;
    case PngColour::grey_alpha:
      return 2;
    case PngColour::rgba:
      return 4;
    default:
      return 1;
  }
}

// libpng calls this for each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// With a null flush function libpng would fall back to its own, which treats the io pointer as a
// FILE.
void flush_nothing(png_structp) {}

// Only plain pointers live in this frame, so that libpng's long jump skips no destructor.
bool write_png(png_structp png, png_infop info, const PngRecipe* recipe, png_bytep* rows,
               png_colorp palette, png_color_16p transparent) {
  // An error in a libpng call below jumps back here with a nonzero value, so this must come first.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, recipe->width, recipe->height, recipe->bit_depth,
               static_cast<int>(recipe->colour),
               recipe->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!recipe->palette.empty()) {
    png_set_PLTE(png, info, palette, static_cast<int>(recipe->palette.size()));
  }
  // Alpha values for the palette take precedence over a single transparent colour.
  if (!recipe->palette_alpha.empty()) {
    png_set_tRNS(png, info, recipe->palette_alpha.data(),
                 static_cast<int>(recipe->palette_alpha.size()), nullptr);
  } else if (transparent != nullptr) {
    png_set_tRNS(png, info, nullptr, 0, transparent);
  }
  if (recipe->gamma) png_set_gAMA(png, info, *recipe->gamma);
  png_write_info(png, info);
  // Takes whole rows even when interlaced, since libpng makes the Adam7 passes itself.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<uint8_t> make_png(const PngRecipe& recipe) {
  const int channels = channels_of(recipe.colour);
  const size_t row_samples = static_cast<size_t>(recipe.width) * channels;
  // Rounded up to whole bytes: 3 samples of 1 bit give (3 + 7) / 8 = 1.
  const size_t row_bytes = (row_samples * recipe.bit_depth + 7) / 8;
  std::vector<uint8_t> pixels(row_bytes * recipe.height, 0);
  for (int y = 0; y < recipe.height; ++y) {
    uint8_t* row = &pixels[y * row_bytes];
    for (size_t i = 0; i < row_samples; ++i) {
      // Too few samples make at() throw std::out_of_range; extra ones are ignored.
      const uint16_t v = recipe.samples.at(y * row_samples + i);
      if (recipe.bit_depth == 16) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (recipe.bit_depth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {  // packed from the high bits of each byte
        // At depth 2, sample 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4, so value 3 adds 0x30.
        // The |= needs the zeroed buffer.
        const size_t bit = i * recipe.bit_depth;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - recipe.bit_depth - bit % 8));
      }
    }
  }
  std::vector<png_bytep> rows(recipe.height);
  for (int y = 0; y < recipe.height; ++y) rows[y] = &pixels[y * row_bytes];
  std::vector<png_color> palette;
  for (const auto& c : recipe.palette) palette.push_back({c[0], c[1], c[2]});
  png_color_16 transparent{};
  if (recipe.transparent) {
    transparent.gray = (*recipe.transparent)[0];
    transparent.red = (*recipe.transparent)[0];
    transparent.green = (*recipe.transparent)[1];
    transparent.blue = (*recipe.transparent)[2];
  }

  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, flush_nothing);
  const bool written = write_png(png, info, &recipe, rows.data(), palette.data(),
                                 recipe.transparent ? &transparent : nullptr);
  // Freed before the throw, so a failed write leaks neither struct.
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::runtime_error("the test PNG could not be made");
  return out;
}

std::vector<uint8_t> make_rgba_png(int width, int height, const std::vector<uint8_t>& rgba) {
  return make_png(png_recipe(width, height, PngColour::rgba, 8, false,
                             std::vector<uint16_t>(rgba.begin(), rgba.end())));
}

namespace {

void put_big_endian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t crc_of(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied only then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace

std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = make_png(png_recipe(1, 1, PngColour::grey, 8, false, {0}));
  // The signature takes 8 bytes, then the header chunk's length and type 4 each, which puts the
  // width at 16 and the height at 20.
  put_big_endian(png, 16, width);
  put_big_endian(png, 20, height);
  // The checksum covers the 4 type bytes and 13 data bytes from offset 12. Left stale, it would
  // let a reader reject the file before it considers the size.
  put_big_endian(png, 29, crc_of(&png[12], 17));
  return png;
}

std::vector<uint8_t> png_with_long_chunk(const char (&type)[5]) {
  std::vector<uint8_t> png = make_png(png_recipe(1, 1, PngColour::grey, 8, false, {0}));
  png.resize(33);  // the signature and the header
  // The largest chunk length PNG allows, 2^31 - 1, while only 83 bytes follow the type: 124 - 33 -
  // 4 - 4.
  png.insert(png.end(), {0x7F, 0xFF, 0xFF, 0xFF});
  // type + 4 leaves out the terminating null.
  png.insert(png.end(), type, type + 4);
  png.resize(124, 'x');
  return png;
}

}  // namespace fenwo::testing
