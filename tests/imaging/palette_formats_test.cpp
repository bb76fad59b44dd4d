/*
 * Checks how palettes are read from and written to .act, .gpl, JASC, RIFF and hex files. The
 * parsing tests pass bytes in memory to parse_palette_file and compare 24-bit colours with red in
 * the high byte. The import tests go through a file in a temporary directory, because
 * import_palette_file takes a path and changes the palette it is given. Refusals are compared by
 * their exact message, so rewording one breaks these tests.
 */
#include "imaging/palette_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/sprite_builder.h"

namespace fenwo::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using document::TPalette;
using testing::error_of;
using testing::TempDir;
using testing::write_bytes;

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The multiplier is odd, so its products modulo 2^24 are 256 different colours and a swapped or
// lost entry shows. Entry 0 is 0x102030 and entry 1 is 0x1A2735; later sums outgrow 24 bits and
// are masked.
TPalette distinct_palette() {
  TPalette palette{};
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = (i * 0x0A0705u + 0x102030u) & 0xFFFFFF;
  return palette;
}

// Every format written by the export reads back as the same 256 colours, and a palette
// written again from them is byte-identical.
TEST(PaletteFormats, EachFormatRoundTrips) {
  const TPalette original = distinct_palette();
  for (PaletteFormat format : {PaletteFormat::act, PaletteFormat::gpl, PaletteFormat::jasc,
                               PaletteFormat::riff, PaletteFormat::hex}) {
    // JASC and RIFF share the .pal name, so reading them back depends on the content to tell them
    // apart.
    const std::string name = format == PaletteFormat::gpl   ? "p.gpl"
                             : format == PaletteFormat::hex ? "p.hex"
                             : format == PaletteFormat::act ? "p.act"
                                                            : "p.pal";
    const Bytes file = format_palette_file(original, format);
    const std::vector<uint32_t> colours = parse_palette_file(file, name);
    // Has to end the test on a mismatch: the copy below writes into a fixed array of 256 entries.
    ASSERT_EQ(colours.size(), 256u) << name;
    TPalette again{};
    std::copy(colours.begin(), colours.end(), again.begin());
    EXPECT_EQ(again, original) << name;
    EXPECT_EQ(format_palette_file(again, format), file) << name;
  }
}

TEST(PaletteFormats, ContentSignatureWinsOverTheExtension) {
  const Bytes gpl = text("GIMP Palette\nName: x\nColumns: 4\n# c\n255 0 0 red\n  0 128 255\tsky\n");
  EXPECT_EQ(parse_palette_file(gpl, "colours.txt"), (std::vector<uint32_t>{0xFF0000, 0x0080FF}));
  const Bytes jasc = text("JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5 6\r\n");
  EXPECT_EQ(parse_palette_file(jasc, "a.act"), (std::vector<uint32_t>{0x010203, 0x040506}));
}

// The alpha column some painting programs write is read past; a .gpl file is named after its
// collection and palette.
TEST(PaletteFormats, GimpChannelsAndName) {
  // Rows with alpha 0 and 128 keep their full colour, so alpha neither drops nor scales an entry.
  const Bytes rgba =
      text("GIMP Palette\nName: x\nChannels: RGBA\n1 2 3 255 opaque\n 4 5 6\t0\n7 8 9 128\n");
  EXPECT_EQ(parse_palette_file(rgba, "p.gpl"),
            (std::vector<uint32_t>{0x010203, 0x040506, 0x070809}));
  EXPECT_EQ(parse_palette_file(text("GIMP Palette\nChannels: RGB\n1 2 3 name\n"), "p.gpl"),
            (std::vector<uint32_t>{0x010203}));
  const struct {
    const char* bytes;
    const char* message;
  } refused[] = {
      {"GIMP Palette\nChannels: RGBA\n1 2 3\n", "line 3 has no alpha, which its channels announce"},
      {"GIMP Palette\nChannels: RGBA\n1 2 3 256\n",
       "line 3 has no alpha, which its channels announce"},
      {"GIMP Palette\nChannels: CMYK\n1 2 3\n", "channels CMYK are neither RGB nor RGBA"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(error_of([&] { parse_palette_file(text(r.bytes), "p.gpl"); }),
              std::string("Damaged GIMP palette: ") + r.message)
        << r.bytes;
  }

  // Byte E9 comes out as U+00E9 and the newline as a space, which keeps the title on the single
  // Name line.
  const std::string title = palette_title("kni\xe9ght\n", 2);
  EXPECT_EQ(title, "kni\u00e9ght , palette 2");
  const Bytes gpl = format_palette_file(distinct_palette(), PaletteFormat::gpl, title);
  const std::string head = "GIMP Palette\nName: kni\u00e9ght , palette 2\nColumns: 16\n";
  EXPECT_EQ(std::string(gpl.begin(), gpl.begin() + static_cast<ptrdiff_t>(head.size())), head);
}

TEST(PaletteFormats, ExtensionsThatNameAFormat) {
  // Case does not matter and the last extension decides, so p.act.txt names no format. A name
  // without a dot counts as act, but one that ends in a dot does not.
  const struct {
    const char* name;
    std::optional<PaletteFormat> format;
  } cases[] = {
      {"p.act", PaletteFormat::act}, {"P.RAW", PaletteFormat::act},  {"p", PaletteFormat::act},
      {"p.gpl", PaletteFormat::gpl}, {"p.Pal", PaletteFormat::jasc}, {"p.hex", PaletteFormat::hex},
      {"p.png", std::nullopt},       {"p.", std::nullopt},           {"p.act.txt", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(palette_format_of_extension(c.name), c.format) << c.name;
}

TEST(PaletteFormats, ShortActWithCountTakesOnlyItsColours) {
  // 768 bytes hold 256 colours of 3 bytes. The first two of the 4 bytes after them give the count,
  // high byte first: 0 * 256 + 32 = 32.
  Bytes act(772, 0x11);
  act[768] = 0;
  act[769] = 32;  // 32 colours used
  act[770] = 0xFF;
  act[771] = 0xFF;
  EXPECT_EQ(parse_palette_file(act, "x.act").size(), 32u);
  EXPECT_EQ(parse_palette_file(Bytes(800, 0), "x.act").size(), 256u);  // plain, longer
}

TEST(PaletteFormats, FewerColoursKeepTheRestOfThePalette) {
  TempDir dir;
  std::string hex;
  for (int i = 0; i < 32; ++i) {
    char line[9];
    std::snprintf(line, sizeof line, "#%06x\n", i);
    hex += line;
  }
  write_bytes(dir.path("p.hex"), text(hex));
  TPalette palette = distinct_palette();
  const TPalette before = palette;
  EXPECT_EQ(import_palette_file(palette, dir.path("p.hex")), 32);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(palette[i], i < 32 ? i : before[i]) << i;
  EXPECT_EQ(palette_imported_text(32), "Palette imported (32 of 256 colours)");
  EXPECT_EQ(palette_imported_text(256), "Palette imported");
}

// A refused file changes nothing and says why.
TEST(PaletteFormats, RefusalsChangeNothing) {
  std::string gpl300 = "GIMP Palette\n";
  for (int i = 0; i < 300; ++i) gpl300 += "1 2 3\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The RIFF case needs its explicit length of 24, since a plain literal would end at the first
  // zero byte. Its last two bytes, 01 01, announce 257 colours; none follow, so the count is
  // refused before any colour is read.
  const Case cases[] = {
      {"many.gpl", gpl300, "Palette has 300 colours, at most 256"},
      {"bad.gpl", "GIMP Palette\n1 2 300\n", "Damaged GIMP palette: line 2 is not a colour"},
      {"bad.pal", "JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n",
       "Damaged JASC palette: 3 colours announced, 1 given"},
      {"bad.hex", "ff0000\nnothex\n", "Damaged hex palette: line 2 is not RRGGBB"},
      {"empty.hex", "\n", "Palette file holds no colours"},
      {"plain.pal", "1 2 3\n", "Not a palette file: it lacks the header of its kind"},
      {"short.act", "abc", "Read beyond end of file"},
      {"p.bin", "x", "Read beyond end of file"},  // any other extension: the plain act
      {"riff.pal", std::string("RIFF\0\0\0\0PAL data\0\0\0\0\0\3\1\1", 24),
       "Palette has 257 colours, at most 256"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_bytes(dir.path(c.name), text(c.bytes));
    TPalette palette = distinct_palette();
    EXPECT_EQ(error_of([&] { import_palette_file(palette, dir.path(c.name)); }), c.message)
        << c.name;
    EXPECT_EQ(palette, distinct_palette()) << c.name;
  }
}

}  // namespace
}  // namespace fenwo::imaging
