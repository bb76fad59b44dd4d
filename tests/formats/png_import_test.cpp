// A PNG brought back into an image: the order in which each pixel's pair is chosen, all or
// nothing, and run data kept byte for byte where nothing changed.

#include "formats/png_import.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "edit/images.h"
#include "formats/sheet_files.h"
#include "imaging/pixel_runs.h"
#include "support/png_maker.h"
#include "support/sprite_builder.h"

namespace fenwo::formats {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::png_recipe;
using testing::PngColour;
using testing::PngRecipe;

// Palette 1 of the collection: entry i is 0x5A (unused byte), red i, green 2i, blue 255 - i;
// entry 9 repeats the colour of entry 4, entry 12 that of entry 0.
uint32_t colour(int i) {
  return static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(2 * i & 255) << 8 |
         static_cast<uint32_t>(255 - i);
}

Bytes rgba_of(uint32_t rgb, uint8_t alpha) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb), alpha};
}

class PngImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::add_collection(workspace->sprite, "c", 2, 1);
    auto& palette = collection().palettes[1];
    for (int i = 0; i < 256; ++i) palette[i] = 0x5A000000u | colour(i);
    palette[9] = palette[4];
    palette[12] = palette[0];
    // A 3 x 2 image: the repeated colour by its second index, an index under alpha 0, an
    // alpha-only pixel, opaque 1, blended 2 and a position the runs do not reach.
    set_pairs({9, 255, 7, 0, 0, 64, 1, 255, 2, 77}, 3, 2);
  }
  document::TImageCollection& collection() { return workspace->sprite.collections[0]; }
  document::TFrameImage& image() { return collection().images[1]; }
  void set_pairs(const Bytes& pairs, int width, int height) {
    const imaging::RunData runs = imaging::encode_compact(pairs, width);
    testing::set_runs(image(), width, height,
                      Bytes(runs.bytes.get(), runs.bytes.get() + runs.size));
  }
  Bytes runs() const {
    const auto& i = workspace->sprite.collections[0].images[1];
    return Bytes(i.begin_data(), i.begin_data() + i.data_size);
  }
  Bytes pairs() {
    Bytes out(2 * image().width * image().height);
    imaging::decode_pixel_runs(image(), out, true);
    return out;
  }
  PngImportReport import(const Bytes& png, bool nearest = false) {
    edit::PngEdit imported = edit::import_png_bytes(*workspace, {0, 1, 1}, png, "p.png", nearest);
    imported.change.make(workspace->sprite);
    return imported.report;
  }
  // The image as export shows it, in palette 1.
  Bytes exported() { return image_rgba(image(), collection().palettes[1]); }

  std::unique_ptr<document::Workspace> workspace = testing::make_workspace();
};

TEST_F(PngImportTest, UntouchedRoundTripKeepsTheRunData) {
  const Bytes before = runs();
  const PngImportReport report = import(testing::make_rgba_png(3, 2, exported()));
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(runs(), before);
  EXPECT_EQ(image().width, 3);
}

TEST_F(PngImportTest, PairsAreChosenInOrder) {
  struct Case {
    const char* what;
    int width;
    int height;
    Bytes rgba;
    Bytes pairs;
  };
  const uint32_t grey = 0x808080;  // in no entry
  auto row = [](std::initializer_list<Bytes> pixels) {
    Bytes all;
    for (const Bytes& p : pixels) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"same size: what shows the same keeps its pair, the rest by colour",
       3,
       2,
       row({rgba_of(colour(4), 255), rgba_of(grey, 0), rgba_of(colour(0), 64),
            rgba_of(colour(4), 200), rgba_of(colour(2), 77), rgba_of(colour(20), 5)}),
       {9, 255, 7, 0, 0, 64, 4, 200, 2, 77, 20, 5}},
      {"alpha 0 where the image shows something is transparent",
       3,
       2,
       row({rgba_of(colour(4), 0), rgba_of(grey, 0), rgba_of(colour(0), 64),
            rgba_of(colour(1), 255), rgba_of(colour(2), 77), rgba_of(0, 0)}),
       {0, 0, 7, 0, 0, 64, 1, 255, 2, 77, 0, 0}},
      {"another size: lowest index of each colour, alpha 0 transparent",
       2,
       1,
       row({rgba_of(colour(4), 255), rgba_of(colour(4), 0)}),
       {4, 255, 0, 0}},
      {"the unused fourth byte of an entry does not count",
       1,
       1,
       row({rgba_of(colour(0), 1)}),
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    import(testing::make_rgba_png(c.width, c.height, c.rgba));
    EXPECT_EQ(image().width, c.width);
    EXPECT_EQ(image().height, c.height);
    EXPECT_EQ(pairs(), c.pairs);
  }
}

TEST_F(PngImportTest, IndexedPngWithThePaletteKeepsItsIndexes) {
  // Indexes 12 and 9 repeat colours of 0 and 4: by colour they would become 0 and 4.
  PngRecipe recipe = png_recipe(3, 1, PngColour::indexed, 8, false, {12, 9, 3});
  for (int i = 0; i < 13; ++i) {
    const uint32_t c = collection().palettes[1][i];
    recipe.palette.push_back(
        {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  recipe.palette_alpha = {255, 255, 255, 0};  // index 3 invisible
  import(testing::make_png(recipe));
  EXPECT_EQ(pairs(), (Bytes{12, 255, 9, 255, 0, 0}));

  // A palette that differs at an index a visible pixel uses: matched by colour instead.
  recipe.palette[9] = {1, 1, 1};
  recipe.samples = {12, 3, 3};
  import(testing::make_png(recipe));
  EXPECT_EQ(pairs(), (Bytes{12, 255, 0, 0, 0, 0}));  // differs only at 9, which no pixel uses
  recipe.samples = {12, 9, 3};
  EXPECT_EQ(testing::error_of([&] { import(testing::make_png(recipe)); }),
            "p.png: The colour #010101 at x 1, y 0 is not in the palette; not in the palette: "
            "1 colour in 1 pixel");
}

TEST_F(PngImportTest, ColoursNotInThePaletteRefuseOrTakeTheNearest) {
  const Bytes before = runs();
  const Bytes rgba = [] {
    Bytes all = rgba_of(colour(3), 255);
    for (const uint32_t c : {0x0306FBu, 0x0509FBu, 0x0306FBu}) {
      const Bytes p = rgba_of(c, 9);
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  }();
  const Bytes png = testing::make_rgba_png(4, 1, rgba);
  EXPECT_EQ(testing::error_of([&] { import(png); }),
            "p.png: The colour #0306FB at x 1, y 0 is not in the palette; not in the palette: "
            "2 colours in 3 pixels");
  EXPECT_EQ(runs(), before);
  EXPECT_EQ(image().width, 3);

  // 03 06 FB is 1 away from entry 3 (03 06 FC); 05 09 FB is 2 away from both entry 4
  // (04 08 FB) and entry 5 (05 0A FA): the lower index.
  const PngImportReport report = import(png, true);
  EXPECT_EQ(report.mapped_pixels, 3);
  EXPECT_EQ(report.mapped_colours(), 2);
  EXPECT_EQ(nearest_text(report),
            "3 pixels in 2 colours not in the palette took the nearest colours");
  EXPECT_EQ(pairs(), (Bytes{3, 255, 3, 9, 4, 9, 3, 9}));
}

TEST_F(PngImportTest, ChangedImageTakesCompactRowsAndKeepsItsBounds) {
  const document::TFrameBounds bounds = collection().bounds[1];
  const std::string source(image().source_file.view());
  Bytes rgba;
  for (int k = 0; k < 70 * 2; ++k) {
    const Bytes p = k < 70 ? rgba_of(colour(5), 255) : rgba_of(0, 0);
    rgba.insert(rgba.end(), p.begin(), p.end());
  }
  const PngImportReport report = import(testing::make_rgba_png(70, 2, rgba));
  EXPECT_TRUE(report.changed);
  EXPECT_TRUE(report.size_changed);
  Bytes expected = {63 << 2 | 1};
  expected.insert(expected.end(), 63, 5);
  expected.insert(expected.end(), {7 << 2 | 1, 5, 5, 5, 5, 5, 5, 5, 63 << 2, 7 << 2});
  EXPECT_EQ(runs(), expected);
  EXPECT_EQ(collection().bounds[1], bounds);
  EXPECT_EQ(image().source_file.view(), source);
}

// A sheet is read row by row, each image matched as the rows cross it: every image comes out as
// the import of its piece cut from the whole sheet, also where one piece keeps its own indexes
// and another, whose pixels use an index the sheet's palette gives another colour, does not.
TEST_F(PngImportTest, SheetRowsGiveWhatEachWholePieceGives) {
  auto& palette = collection().palettes[1];
  // A 12 x 7 indexed sheet with the collection's palette but for index 40.
  PngRecipe recipe = png_recipe(12, 7, PngColour::indexed, 8, false, {});
  for (int i = 0; i < 64; ++i) {
    const uint32_t c = i == 40 ? 0x010203 : palette[i];
    recipe.palette.push_back(
        {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  recipe.palette_alpha = {0, 255, 128};
  for (int k = 0; k < 12 * 7; ++k) recipe.samples.push_back(static_cast<uint16_t>(k * 7 % 13));
  recipe.samples[12 * 5 + 9] = 40;  // in the second piece only
  recipe.samples[12 * 1 + 1] = 9;   // a repeated colour in the first
  const Bytes sheet = testing::make_png(recipe);
  const PngPicture whole = decode_png(sheet, "s.png");
  const struct { int x, y, width, height; } pieces[] = {{0, 0, 5, 3}, {6, 2, 6, 5}};
  std::string description = "{\"frame_count\": 2, \"direction_count\": 1, \"images\": [";
  for (int k = 0; k < 2; ++k) {
    const auto& p = pieces[k];
    description += std::string(k ? ", " : "") + "{\"frame\": " + std::to_string(k) +
                   ", \"direction\": 0, \"x\": " + std::to_string(p.x) +
                   ", \"y\": " + std::to_string(p.y) + ", \"width\": " + std::to_string(p.width) +
                   ", \"height\": " + std::to_string(p.height) +
                   ", \"left\": 0, \"top\": 0, \"right\": 0, \"bottom\": 0}";
  }
  description += "]}";
  const PreparedSheetImport prepared =
      prepare_sheet_import(*workspace, 0, sheet, "s.png",
                           Bytes(description.begin(), description.end()), "s.json", 1, true);
  ASSERT_EQ(prepared.images.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto& p = pieces[k];
    PngPicture piece;
    piece.width = p.width;
    piece.height = p.height;
    piece.indexed = true;
    piece.palette = whole.palette;
    for (int y = p.y; y < p.y + p.height; ++y) {
      const size_t from = static_cast<size_t>(y) * 12 + p.x;
      piece.rgba.insert(piece.rgba.end(), whole.rgba.begin() + 4 * from,
                        whole.rgba.begin() + 4 * (from + p.width));
      piece.indexes.insert(piece.indexes.end(), whole.indexes.begin() + from,
                           whole.indexes.begin() + from + p.width);
    }
    const PreparedPngImport alone = prepare_picture_import(*workspace, {0, k, 1}, piece, true);
    const PreparedPngImport& in_sheet = prepared.images[k].png;
    EXPECT_EQ(in_sheet.report.changed, alone.report.changed);
    EXPECT_EQ(in_sheet.report.mapped_pixels, alone.report.mapped_pixels);
    EXPECT_EQ(Bytes(in_sheet.runs.bytes.get(), in_sheet.runs.bytes.get() + in_sheet.runs.size),
              Bytes(alone.runs.bytes.get(), alone.runs.bytes.get() + alone.runs.size));
  }
  // The first piece kept its own index 9; the second took colours for its pixels.
  const imaging::RunData& first = prepared.images[0].png.runs;
  document::TFrameImage kept;
  testing::set_runs(kept, 5, 3, Bytes(first.bytes.get(), first.bytes.get() + first.size));
  Bytes kept_pairs(2 * 5 * 3);
  imaging::decode_pixel_runs(kept, kept_pairs, true);
  EXPECT_EQ(kept_pairs[2 * (1 * 5 + 1)], 9);  // by colour it would be 4
  EXPECT_EQ(prepared.images[1].png.report.mapped_pixels, 1);
}

}  // namespace
}  // namespace fenwo::formats
