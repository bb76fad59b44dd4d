// PNG reading: every colour type and bit depth taken as 8-bit RGBA, damaged files and sizes
// refused with the file's name; and writing read back.

#include "formats/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/png_maker.h"
#include "support/sprite_builder.h"

namespace fenwo::formats {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::make_png;
using testing::png_recipe;
using testing::PngColour;
using testing::PngRecipe;

uint32_t crc_of(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void put_big_endian(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A PNG whose header claims width x height, with its header's checksum fixed.
Bytes claiming(uint32_t width, uint32_t height) {
  Bytes png = make_png(png_recipe(1, 1, PngColour::grey, 8, false, {0}));
  put_big_endian(png, 16, width);
  put_big_endian(png, 20, height);
  put_big_endian(png, 29, crc_of(&png[12], 17));
  return png;
}

TEST(ReadPng, EveryKindIsTakenAsEightBitRgba) {
  struct Case {
    const char* what;
    PngRecipe recipe;
    Bytes rgba;
  };
  PngRecipe grey_transparent = png_recipe(2, 1, PngColour::grey, 8, false, {10, 20});
  grey_transparent.transparent = {{20, 0, 0}};
  PngRecipe rgb16_with_gamma =
      png_recipe(2, 1, PngColour::rgb, 16, false, {0x12FF, 0x3400, 0xAB80, 0, 1, 0xFFFF});
  rgb16_with_gamma.gamma = 1.0;  // ignored: palette colours are not light
  PngRecipe rgb_transparent = png_recipe(2, 1, PngColour::rgb, 8, false, {1, 2, 3, 4, 5, 6});
  rgb_transparent.transparent = {{4, 5, 6}};
  rgb_transparent.gamma = 0.45455;
  PngRecipe indexed = png_recipe(3, 1, PngColour::indexed, 4, false, {2, 0, 1});
  indexed.palette = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
  indexed.palette_alpha = {0, 128};
  const std::vector<Case> cases = {
      {"grey",
       png_recipe(3, 1, PngColour::grey, 8, false, {0, 128, 255}),
       {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
      {"grey of 1 bit",
       png_recipe(3, 1, PngColour::grey, 1, false, {1, 0, 1}),
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey with a transparent value", grey_transparent, {10, 10, 10, 255, 20, 20, 20, 0}},
      {"grey and alpha of 16 bits",
       png_recipe(1, 1, PngColour::grey_alpha, 16, false, {0x32FF, 0x0700}),
       {0x32, 0x32, 0x32, 0x07}},
      {"RGB of 16 bits: the high byte", rgb16_with_gamma, {0x12, 0x34, 0xAB, 255, 0, 0, 0xFF, 255}},
      {"RGB with a transparent colour and gamma", rgb_transparent, {1, 2, 3, 255, 4, 5, 6, 0}},
      {"indexed of 4 bits with alpha", indexed, {3, 2, 1, 255, 9, 8, 7, 0, 6, 5, 4, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PngPicture picture = decode_png(make_png(c.recipe), "p.png");
    EXPECT_EQ(picture.width, c.recipe.width);
    EXPECT_EQ(picture.height, c.recipe.height);
    EXPECT_EQ(picture.rgba, c.rgba);
    EXPECT_EQ(picture.indexed, c.recipe.colour == PngColour::indexed);
  }
  const PngPicture own = decode_png(make_png(indexed), "p.png");
  EXPECT_EQ(own.indexes, (Bytes{2, 0, 1}));
  EXPECT_EQ(own.palette, (std::vector<uint32_t>{0x090807, 0x060504, 0x030201}));
}

// An interlaced PNG is held in its own samples and expanded row by row: every colour type and
// depth gives what the same picture gives without interlacing.
TEST(ReadPng, InterlacedOfEveryKindGivesTheSamePixels) {
  const struct {
    PngColour colour;
    int channels;
    std::vector<int> depths;
  } kinds[] = {{PngColour::grey, 1, {1, 2, 4, 8, 16}},
               {PngColour::rgb, 3, {8, 16}},
               {PngColour::indexed, 1, {1, 2, 4, 8}},
               {PngColour::grey_alpha, 2, {8, 16}},
               {PngColour::rgba, 4, {8, 16}}};
  for (const auto& kind : kinds) {
    for (const int depth : kind.depths) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind.colour)) + " of " + std::to_string(depth) +
                   " bits");
      PngRecipe recipe = png_recipe(11, 9, kind.colour, depth, false, {});
      const uint32_t top = depth == 16 ? 0xFFFF : (1u << depth) - 1;
      for (int i = 0; i < 11 * 9 * kind.channels; ++i) {
        recipe.samples.push_back(static_cast<uint16_t>((i * 2654435761u >> 7) % (top + 1)));
      }
      if (kind.colour == PngColour::indexed) {
        for (uint32_t i = 0; i <= std::min(top, 255u); ++i) {
          recipe.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i), 9});
        }
        recipe.palette_alpha = {0, 77};
      }
      if (kind.colour == PngColour::grey || kind.colour == PngColour::rgb) {
        // The colour of the first pixel is transparent.
        recipe.transparent = {{recipe.samples[0], recipe.samples[kind.channels > 1 ? 1 : 0],
                               recipe.samples[kind.channels > 1 ? 2 : 0]}};
      }
      const PngPicture plain = decode_png(make_png(recipe), "p.png");
      recipe.interlaced = true;
      const PngPicture interlaced = decode_png(make_png(recipe), "p.png");
      EXPECT_EQ(interlaced.rgba, plain.rgba);
      EXPECT_EQ(interlaced.indexes, plain.indexes);
      if (kind.colour != PngColour::grey_alpha && kind.colour != PngColour::rgba) {
        EXPECT_EQ(plain.rgba[3], 0);  // the transparent colour or index
      }
    }
  }
}

TEST(ReadPng, InterlacedGivesTheSamePixels) {
  PngRecipe recipe = png_recipe(7, 5, PngColour::rgba, 8, false, {});
  for (int i = 0; i < 7 * 5 * 4; ++i) recipe.samples.push_back(static_cast<uint16_t>(i * 7 % 256));
  const PngPicture plain = decode_png(make_png(recipe), "p.png");
  recipe.interlaced = true;
  const PngPicture interlaced = decode_png(make_png(recipe), "p.png");
  EXPECT_EQ(interlaced.rgba, plain.rgba);
  EXPECT_EQ(plain.rgba, Bytes(recipe.samples.begin(), recipe.samples.end()));
}

TEST(ReadPng, RefusalsNameTheFile) {
  const auto error = [](const Bytes& bytes) {
    return testing::error_of([&] { decode_png(bytes, "dir/p.png"); });
  };
  EXPECT_EQ(error({}), "dir/p.png: Not a PNG file");
  EXPECT_EQ(error({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}), "dir/p.png: Not a PNG file");
  // Refused from the header, before any pixel data is looked for.
  EXPECT_EQ(error(claiming(40000, 40000)),
            "dir/p.png: A PNG of 40000 x 40000 pixels is too large for an image");
  EXPECT_EQ(error(claiming(1073741824, 1)),
            "dir/p.png: A PNG of 1073741824 x 1 pixels is too large for an image");
  EXPECT_EQ(error(claiming(2, 1)).rfind("dir/p.png: Damaged PNG file (", 0), 0u);

  PngRecipe out_of_palette = png_recipe(2, 1, PngColour::indexed, 8, false, {0, 3});
  out_of_palette.palette = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(error(make_png(out_of_palette)),
            "dir/p.png: Damaged PNG file (pixel index 3 beyond its palette of 2 colours)");

  EXPECT_EQ(testing::error_of([] { read_png("/nonexistent/p.png"); }),
            "/nonexistent/p.png: File not found");
}

// A chunk longer than the bytes after it, or a size whose rows the image data could not hold
// even at deflate's greatest expansion, is refused before libpng allocates anything for it.
TEST(ReadPng, DeclaredLengthsBeyondTheBytesAreRefusedAtOnce) {
  const auto with_chunk = [](const char(&type)[5]) { return testing::png_with_long_chunk(type); };
  struct Case {
    Bytes png;
    std::string error;
  };
  const std::vector<Case> cases = {
      {with_chunk("sPLT"),
       "p.png: Damaged PNG file (a sPLT chunk of 2147483647 bytes with 83 bytes left in the "
       "file)"},
      {with_chunk("tEXt"),
       "p.png: Damaged PNG file (a tEXt chunk of 2147483647 bytes with 83 "
       "bytes left in the file)"},
      {with_chunk("zTXt"),
       "p.png: Damaged PNG file (a zTXt chunk of 2147483647 bytes with 83 "
       "bytes left in the file)"},
      {with_chunk("iTXt"),
       "p.png: Damaged PNG file (a iTXt chunk of 2147483647 bytes with 83 "
       "bytes left in the file)"},
      {claiming(32767, 32767),
       "p.png: Damaged PNG file (32767 x 32767 pixels cannot come from 10 bytes of image data)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::error_of([&] { decode_png(c.png, "p.png"); }), c.error);
  }
  EXPECT_EQ(with_chunk("tEXt").size(), 124u);

  // The bound is deflate's: a large picture of one colour in a small file is read.
  const PngPicture blank = decode_png(
      make_png(png_recipe(3000, 2000, PngColour::grey, 1, false, std::vector<uint16_t>(6000000))),
      "p.png");
  EXPECT_EQ(blank.width, 3000);
  EXPECT_EQ(blank.rgba[4 * 5999999 + 3], 255);
}

// Every cut of a PNG fails with the file's name; every flipped bit decodes or fails, never
// crashes.
TEST(ReadPng, TruncatedAndFlippedFiles) {
  PngRecipe recipe = png_recipe(3, 2, PngColour::indexed, 8, true, {0, 1, 0, 1, 1, 0});
  recipe.palette = {{1, 2, 3}, {4, 5, 6}};
  recipe.palette_alpha = {7};
  const Bytes png = make_png(recipe);
  for (size_t n = 0; n < png.size(); ++n) {
    const std::string error =
        testing::error_of([&] { decode_png(Bytes(png.begin(), png.begin() + n), "p.png"); });
    EXPECT_EQ(error.rfind("p.png: ", 0), 0u) << "cut at " << n << ": " << error;
  }
  for (size_t bit = 0; bit < png.size() * 8; ++bit) {
    Bytes flipped = png;
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
    const std::string error = testing::error_of([&] { decode_png(flipped, "p.png"); });
    if (!error.empty()) {
      EXPECT_EQ(error.rfind("p.png: ", 0), 0u) << error;
    }
  }
}

TEST(WritePng, ImageReadsBackInItsPaletteColours) {
  document::TFrameImage image;
  // Index 2 opaque, index 3 at alpha 0x80, then a position the runs do not reach.
  testing::set_runs(image, 3, 1, Bytes{0x05, 2, 0x06, 3, 0x80});
  document::TPalette palette{};
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = 0xFF000000u | i * 0x010203u;
  testing::TempDir dir;
  write_image_png(image, palette, dir.path("a.png"));
  const PngPicture picture = read_png(dir.path("a.png"));
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.rgba, (Bytes{2, 4, 6, 255, 3, 6, 9, 0x80, 0, 0, 0, 0}));
  EXPECT_FALSE(picture.indexed);
}

// The fast form holds the same pixels as the default one, for both kinds and for rows of one
// colour as well as of many.
TEST(WritePng, FastFormReadsBackTheSame) {
  for (const PngKind kind : {PngKind::rgb, PngKind::rgba}) {
    const size_t channels = kind == PngKind::rgb ? 3 : 4;
    const int width = 37;
    const int height = 5;
    Bytes pixels(channels * width * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = i < pixels.size() / 2 ? static_cast<uint8_t>(i * 7919 >> 3) : 0x5A;
    }
    Bytes rgba = pixels;
    if (kind == PngKind::rgb) {
      rgba.clear();
      for (size_t k = 0; k < pixels.size(); k += 3) {
        rgba.insert(rgba.end(), {pixels[k], pixels[k + 1], pixels[k + 2], 255});
      }
    }
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(std::to_string(channels) + " channels" + (fast ? ", fast" : ""));
      const PngPicture picture = decode_png(encode_png(pixels, width, height, kind, fast), "p.png");
      EXPECT_EQ(picture.width, width);
      EXPECT_EQ(picture.height, height);
      EXPECT_EQ(picture.rgba, rgba);
    }
  }
}

// The default form is written row by row, yet gives byte for byte what libpng's one-shot writer
// gives for the whole picture, at sizes where its compressor's window differs.
TEST(WritePng, RowByRowIsTheOneShotWritersBytes) {
  const struct {
    int width, height;
    PngKind kind;
  } cases[] = {{1, 1, PngKind::rgba},
               {37, 5, PngKind::rgb},
               {300, 200, PngKind::rgba},
               {1, 700, PngKind::rgb}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const size_t channels = c.kind == PngKind::rgb ? 3 : 4;
    Bytes pixels(channels * c.width * c.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = i % 97 < 60 ? 0x40 : static_cast<uint8_t>(i * 7919 >> 5);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(c.width);
    image.height = static_cast<png_uint_32>(c.height);
    image.format = c.kind == PngKind::rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    Bytes one_shot(size);
    ASSERT_TRUE(
        png_image_write_to_memory(&image, one_shot.data(), &size, 0, pixels.data(), 0, nullptr));
    one_shot.resize(size);

    PngRowWriter writer(c.width, c.height, c.kind);
    for (int y = 0; y < c.height; ++y) writer.add_row(&pixels[y * c.width * channels]);
    EXPECT_EQ(writer.finish(), one_shot);
    EXPECT_EQ(encode_png(pixels, c.width, c.height, c.kind), one_shot);
  }
  PngRowWriter short_of_rows(2, 2, PngKind::rgb);
  short_of_rows.add_row(Bytes(6).data());
  EXPECT_THROW(short_of_rows.finish(), base::Refusal);
}

}  // namespace
}  // namespace fenwo::formats
