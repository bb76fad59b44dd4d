// Writes the seed corpus of every fuzz target into <folder>/<target>/: sprites made with the
// test sprite builder, run data, file names, numbers, palettes and raw images.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"
#include "scratch.h"
#include "support/png_maker.h"
#include "support/sprite_builder.h"

namespace {

using namespace fenwo;
using Bytes = std::vector<uint8_t>;

// One target's folder of seeds, numbered from 0 in the order they are added. A second run writes
// the same names again, but files with higher numbers from a longer earlier run stay. Two objects
// on one folder would overwrite each other's seeds.
class Corpus {
 public:
  Corpus(const std::filesystem::path& root, std::string_view target) : folder_(root / target) {
    std::filesystem::create_directories(folder_);
  }
  void add(const Bytes& bytes) {
    fuzz::put_file((folder_ / ("seed-" + std::to_string(next_++))).string(), bytes);
  }
  // A literal passed here ends at its first zero byte, so contents with zeros in them have to come
  // as Bytes.
  void add(std::string_view text) { add(Bytes(text.begin(), text.end())); }

 private:
  std::filesystem::path folder_;
  int next_ = 0;
};

// Low byte first, the order fuzz::get_le16 reads: 300 is 0x012C and goes out as 2C 01. Bits above
// the low 16 are dropped, which put32 relies on for its first half.
void put16(Bytes& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first: -1 gives four bytes FF, and INT32_MIN gives 00 00 00 80.
void put32(Bytes& b, int32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}

Bytes saved(const document::TSprite& sprite) {
  std::string path = fuzz::scratch_path("seed.spr");
  testing::save(sprite, path);
  Bytes bytes = fuzz::get_file(path);
  fuzz::remove_file(path);
  return bytes;
}

// The first workspace keeps growing, so a later seed from it also holds what the earlier ones did.
void sprite_seeds(Corpus& corpus) {
  auto ws = testing::make_workspace();
  corpus.add(saved(ws->sprite));  // the empty sprite
  testing::add_sequence(ws->sprite, "<new_sequence>", 0);
  corpus.add(saved(ws->sprite));
  testing::add_sequence(ws->sprite, "walk", 0, {{0, 100}, {1, 120}, {3, 80}});
  testing::add_collection(ws->sprite, "walker", 2, 2);
  Bytes one = saved(ws->sprite);
  corpus.add(one);
  corpus.add(Bytes(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(one.size() / 2)));
  testing::add_collection(ws->sprite, "stander", 1, 3);
  corpus.add(saved(ws->sprite));

  // A collection without images followed by one with them, and one with an unknown marker.
  auto spaced = testing::make_workspace();
  // The order matters to the reader target: it expects images_loaded to follow the last
  // collection's marker, whatever the markers before it.
  testing::add_collection(spaced->sprite, "spaced", 1, 1, ' ');
  testing::add_collection(spaced->sprite, "after", 1, 2);
  corpus.add(saved(spaced->sprite));
  auto packed = testing::make_workspace();
  testing::add_collection(packed->sprite, "first", 1, 1);
  // Marker '2' is neither '1' nor ' ', so after a successful read the reader target skips its save
  // and second read.
  testing::add_collection(packed->sprite, "packed", 1, 1, '2');
  corpus.add(saved(packed->sprite));
  corpus.add("<sprite>");

  // Run data larger than the reader's buffer, whole and cut inside it.
  auto large = testing::make_workspace();
  testing::add_collection(large->sprite, "large", 1, 2);
  testing::set_runs(large->sprite.collections[0].images[1], 300, 300,
                    testing::realistic_runs(300, 300, 5));
  Bytes big = saved(large->sprite);
  corpus.add(big);
  // big must hold at least 1000 bytes, or this end would lie before its start.
  corpus.add(Bytes(big.begin(), big.end() - 1000));
}

void run_seeds(Corpus& corpus) {
  // Six bytes go before the runs: width and height in 16 bits each, then the low byte of each
  // again. A 7 by 1 image starts 07 00 01 00 07 01. The sizes used below stay under 256, so the
  // last two bytes lose nothing.
  auto with_header = [](int w, int h, const Bytes& runs) {
    Bytes b;
    put16(b, w);
    put16(b, h);
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(h));
    b.insert(b.end(), runs.begin(), runs.end());
    return b;
  };
  corpus.add(with_header(7, 1, {0x0C, 0x09, 0x05, 0x07, 0x06, 0x10, 0x80, 0x07, 0x40}));
  corpus.add(with_header(3, 2, {0x00, 0x01, 0x02, 0x03, 0x18, 0x06, 0x2A, 0xFF}));
  Bytes long_runs = {0xFC, 0xFF};
  // resize counts the two bytes already there, so 63 bytes of 0x80 are added and the list ends 65
  // long.
  long_runs.resize(2 + 63, 0x80);
  corpus.add(with_header(126, 1, long_runs));
  corpus.add(with_header(0, 0, {}));
  const int sizes[][2] = {{16, 12}, {5, 5}, {1, 9}, {33, 7}, {96, 96}};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    corpus.add(with_header(size[0], size[1], testing::realistic_runs(size[0], size[1], seed++)));
  }
}

void name_seeds(Corpus& corpus) {
  const std::string_view names[] = {"knight_64x48.raw",
                                    "64x48.raw",
                                    "knight_64x48.old.raw",
                                    "knight_walk_64x48.raw",
                                    "knight_64X48.raw",
                                    "a.b_64x48.raw",
                                    "k_$10x-2.raw",
                                    "k_ 3x +4.raw",
                                    "k_3x2147483648.raw",
                                    "_x.raw",
                                    ".act",
                                    "noname"};
  for (std::string_view name : names) {
    // The braces make a vector of one byte with the value 44; parentheses would make 44 zero
    // bytes.
    Bytes b = {0x20 | 12};  // a palette file and a raw file of 12 bytes
    b.insert(b.end(), name.begin(), name.end());
    corpus.add(b);
  }
}

void integer_seeds(Corpus& corpus) {
  // The limits of a signed 32-bit integer and the numbers just beyond them, then $FFFFFFFF, which
  // fills 32 bits, and $100000000, which needs 33. The rest varies blanks, signs, prefixes and
  // leading zeros.
  const std::string_view texts[] = {
      "0",           "-2147483648", "2147483647", "2147483648",
      "-2147483649", "$FFFFFFFF",   "$100000000", "$7fffffff",
      "  +12",       "12 ",         "",           "-",
      "$",           "-$1",         "0x10",       "000000000000000012",
      " \t7"};
  for (std::string_view text : texts) corpus.add(text);
}

void exchange_seeds(Corpus& corpus) {
  auto with_header = [](int32_t w, int32_t h, uint8_t flags, const Bytes& contents) {
    Bytes b;
    put32(b, w);
    put32(b, h);
    b.push_back(flags);
    b.insert(b.end(), contents.begin(), contents.end());
    return b;
  };
  Bytes palette(768);
  // Steps of 5 modulo 256 meet every byte value once before repeating, so each third of the 768
  // bytes holds all 256 values. The first wrap is at i = 51, where 256 becomes 0.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5 + 1);
  corpus.add(with_header(16, 16, 1, palette));
  Bytes longer = palette;
  longer.insert(longer.end(), {1, 2, 3, 4});
  corpus.add(with_header(3, 2, 1, longer));
  corpus.add(with_header(3, 2, 1, {1, 255, 2, 0, 3, 128, 4, 1, 5, 0, 6, 255}));
  // Both sizes the lowest 32-bit value, and no contents.
  corpus.add(with_header(INT32_MIN, INT32_MIN, 0, {}));
  // Three bytes of contents, one short of the four that 2 * 1 pixels take at two bytes each.
  corpus.add(with_header(2, 1, 0, {7, 9, 8}));
  corpus.add(with_header(0, 0, 1, {}));
  corpus.add(with_header(-1, 2, 1, {1, 2}));
  // 65536 * 32768 is 2^31, one past the largest signed 32-bit value; at two bytes a pixel it is
  // 2^32, which 32 bits cut to 0.
  corpus.add(with_header(0x10000, 0x8000, 1, {1, 2}));
}

// A flags byte, then a PNG of each colour type, in the palette's colours and not.
void png_seeds(Corpus& corpus) {
  using testing::PngColour;
  const auto add = [&](uint8_t flags, const Bytes& png) {
    Bytes input = {flags};
    input.insert(input.end(), png.begin(), png.end());
    corpus.add(input);
  };
  add(2, testing::make_rgba_png(3, 2, {0, 0, 0, 255, 4, 4, 4, 255, 8, 8, 8, 128,
                                       0, 0, 0, 64,  0, 0, 0, 0,   9, 9, 9, 0}));
  add(1, testing::make_rgba_png(2, 2, {1, 2, 3, 255, 4, 4, 4, 10, 250, 0, 0, 255, 0, 0, 0, 0}));
  auto indexed = testing::png_recipe(5, 1, PngColour::indexed, 4, true, {0, 1, 2, 1, 0});
  indexed.palette = {{0, 0, 0}, {4, 4, 4}, {8, 8, 8}};
  // A PNG's transparency list may be shorter than its palette, and entries it leaves out count as
  // opaque, so here only the first colour is transparent.
  indexed.palette_alpha = {0};
  add(0, testing::make_png(indexed));
  add(0, testing::make_png(testing::png_recipe(5, 1, PngColour::grey, 2, false, {0, 1, 2, 3, 0})));
  auto grey = testing::png_recipe(3, 2, PngColour::grey_alpha, 16, true,
                                  {0, 0xFFFF, 0x0400, 0x8000, 0x0800, 0, 1, 2, 3, 4, 5, 6});
  add(2, testing::make_png(grey));
  auto rgb = testing::png_recipe(5, 1, PngColour::rgb, 8, false,
                                 {0, 0, 0, 4, 4, 4, 1, 1, 1, 8, 8, 8, 12, 12, 12});
  // Matches the third of the five pixels and no other.
  rgb.transparent = {{1, 1, 1}};
  rgb.gamma = 2.2;
  add(1, testing::make_png(rgb));
}

// A row width, then pixel pairs of every kind.
void compact_seeds(Corpus& corpus) {
  corpus.add(Bytes{3, 0, 0, 0, 5, 255, 0, 255, 0, 9, 3, 9, 7, 0});
  Bytes long_row = {130, 0};
  // 260 bytes are 130 pairs, exactly one row of the width given in the first two bytes.
  long_row.insert(long_row.end(), 260, 0);
  corpus.add(long_row);
  corpus.add(Bytes{1, 0, 1, 255, 2, 255, 0, 0});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  Corpus sprites(root, "fuzz_sprite_reader");
  sprite_seeds(sprites);
  Corpus window(root, "fuzz_window");
  // Both targets take their input as the bytes of a sprite file, so the same seeds serve both.
  sprite_seeds(window);
  Corpus runs(root, "fuzz_pixel_runs");
  run_seeds(runs);
  Corpus names(root, "fuzz_import_name");
  name_seeds(names);
  Corpus integers(root, "fuzz_integer");
  integer_seeds(integers);
  Corpus exchange(root, "fuzz_exchange");
  exchange_seeds(exchange);
  Corpus pngs(root, "fuzz_png_import");
  png_seeds(pngs);
  Corpus compact(root, "fuzz_compact_runs");
  compact_seeds(compact);
  return 0;
}
