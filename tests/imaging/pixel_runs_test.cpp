/*
 * Checks the run-length pixel format in both directions, and the halving of images stored in it. A
 * control byte holds the kind in its low two bits and the pixel count in the upper six; the index
 * and alpha bytes the kind needs follow it. Decoding turns runs into pairs of index and alpha, and
 * the two encoders turn pairs back into runs, one pixel per run or compactly. Small hand-worked
 * cases fix the exact bytes, while larger inputs are compared with slow, simple versions written
 * here.
 */
#include "imaging/pixel_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/sprite_builder.h"

namespace fenwo::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// Differs from 0, so a transparent pixel that was written can be told from one that was skipped.
constexpr uint8_t untouched = 0xEE;

TFrameImage image_of(int width, int height, const Bytes& runs) {
  TFrameImage image;
  testing::set_runs(image, width, height, runs);
  return image;
}

Bytes run_bytes(const TFrameImage& image) {
  return Bytes(image.begin_data(), image.begin_data() + image.data_size);
}

// Decodes into a buffer of out_size bytes that starts out as `untouched` everywhere.
Bytes decode(const Bytes& runs, size_t out_size, bool images_loaded = true) {
  // The image is 0 x 0 on purpose: the run data and the output size alone limit the decoding, not
  // the width and height.
  const TFrameImage image = image_of(0, 0, runs);
  Bytes out(out_size, untouched);
  decode_pixel_runs(image, out, images_loaded);
  return out;
}

// The image replaced by its halved form.
void halve_image(TFrameImage& image) {
  // Works on the old run data, so it has to finish before replace_data swaps that data out.
  HalvedImage half = halved(image);
  image.replace_data(std::move(half.runs.bytes), half.runs.size);
  // The size has to follow the data. With the old width left in place, a second halving would
  // split the rows in the wrong places.
  image.width = half.width;
  image.height = half.height;
}

Bytes halve(int width, int height, const Bytes& runs, int* new_width = nullptr,
            int* new_height = nullptr) {
  TFrameImage image = image_of(width, height, runs);
  halve_image(image);
  if (new_width) *new_width = image.width;
  if (new_height) *new_height = image.height;
  return run_bytes(image);
}

// 0C is 3 << 2 | 0, three transparent pixels. 09 is 2 << 2 | 1, opaque pixels 5 and 7. 06 is one
// blended pixel, index 10 at alpha 80, and 07 is one alpha-only pixel, written with index 0 and
// alpha 40. That makes 7 pixels, or 14 bytes.
TEST(DecodePixelRuns, WorkedExampleGivesAllFourKinds) {
  EXPECT_EQ(decode({0x0C, 0x09, 0x05, 0x07, 0x06, 0x10, 0x80, 0x07, 0x40}, 14),
            (Bytes{0, 0, 0, 0, 0, 0, 0x05, 0xFF, 0x07, 0xFF, 0x10, 0x80, 0x00, 0x40}));
}

TEST(DecodePixelRuns, WritesNothingWhileImagesAreNotLoaded) {
  EXPECT_EQ(decode({0x09, 0x05, 0x07}, 4, false), Bytes(4, untouched));
}

TEST(DecodePixelRuns, EdgeCases) {
  struct Case {
    const char* what;
    Bytes runs;
    size_t out_size;
    Bytes expected;
  };
  const Bytes u2{untouched, untouched};
  // A run that is cut short yields the pixels whose bytes are complete: 0A asks for two blended
  // pixels, 4 bytes, but 3 are left, so one is written. In the last case the final 04 is half of
  // such a pixel; taken as a control byte it would write a transparent pixel, 00 00, over the
  // filler.
  const std::vector<Case> cases = {
      {"empty run data", {}, 4, Bytes(4, untouched)},
      {"control 00 has no pixel and no byte",
       {0x00, 0x05, 0x2A},
       4,
       {0x2A, 0xFF, untouched, untouched}},
      {"control 01 has no pixel and no byte",
       {0x01, 0x05, 0x2A},
       4,
       {0x2A, 0xFF, untouched, untouched}},
      {"control 02 has no pixel and no byte",
       {0x02, 0x05, 0x2A},
       4,
       {0x2A, 0xFF, untouched, untouched}},
      {"control 03 has no pixel and no byte",
       {0x03, 0x05, 0x2A},
       4,
       {0x2A, 0xFF, untouched, untouched}},
      {"pixels beyond the output are dropped", {0x0D, 1, 2, 3}, 4, {1, 0xFF, 2, 0xFF}},
      {"an odd output size holds whole pairs only", {0x0D, 1, 2, 3}, 3, {1, 0xFF, untouched}},
      {"last blended run cut at the end, half pixel dropped",
       {0x0A, 1, 2, 3},
       6,
       {1, 2, untouched, untouched, untouched, untouched}},
      {"last opaque run cut at the end",
       {0x0D, 7},
       6,
       {7, 0xFF, untouched, untouched, untouched, untouched}},
      {"last alpha-only run with no byte left",
       {0x05, 9, 0x0B},
       4,
       {9, 0xFF, untouched, untouched}},
      {"the rest of a cut run is not read as runs",
       {0x0A, 1, 2, 0x04},
       4,
       {1, 2, untouched, untouched}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.runs, c.out_size), c.expected) << c.what;
  }
}

TEST(DecodePixelRuns, LongestRunsOfEachByteLength) {
  // FC: 63 transparent pixels in one byte; FF: 63 alpha-only pixels with their 63 alphas.
  Bytes runs{0xFC, 0xFF};
  for (int i = 0; i < 63; ++i) runs.push_back(static_cast<uint8_t>(i + 1));
  // The 126 pixels fill 252 bytes. The spare pair behind them shows whether the decoder runs on
  // too far.
  const Bytes out = decode(runs, 2 * 126 + 2);
  for (int i = 0; i < 63; ++i) {
    EXPECT_EQ(out[2 * i], 0);
    EXPECT_EQ(out[2 * i + 1], 0);
    EXPECT_EQ(out[126 + 2 * i], 0);
    EXPECT_EQ(out[126 + 2 * i + 1], i + 1);
  }
  EXPECT_EQ(out[252], untouched);
}

// The decoder pixel by pixel, as the runs are defined: what the fast decoder must equal.
Bytes decode_pixel_by_pixel(const Bytes& runs, size_t out_size) {
  Bytes out(out_size, untouched);
  // Rounds down, so the last byte of an odd output stays as it was.
  const size_t capacity = out_size / 2;
  size_t pos = 0;
  size_t done = 0;
  while (pos < runs.size() && done < capacity) {
    const uint8_t kind = runs[pos] & 3;
    int count = runs[pos++] >> 2;
    // Data bytes per pixel: none for transparent, two for blended, one for the other two kinds.
    const size_t per_pixel = kind == 2 ? 2 : kind != 0;
    // Space and data are checked again for each pixel, so a run can stop in its middle with count
    // still above 0. For transparent pixels the data check cannot fail, since they need no bytes.
    for (; count > 0 && done < capacity && pos + per_pixel <= runs.size(); --count, ++done) {
      const uint8_t first = per_pixel ? runs[pos] : 0;
      out[2 * done] = kind == 1 || kind == 2 ? first : 0;
      out[2 * done + 1] = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? runs[pos + 1] : first;
      pos += per_pixel;
    }
    // Without this, the leftover bytes of a cut pixel would be taken as the next control byte.
    if (count > 0) break;  // cut at the end of the data or of the output
  }
  return out;
}

TEST(DecodePixelRuns, MatchesAPixelByPixelDecodeOfRandomRuns) {
  // Random bytes of every length up to a few runs of the longest kind, into outputs shorter
  // and longer than the runs fill, odd sizes included; and realistic images, whole and cut.
  uint32_t state = 12345;
  // A fixed start value repeats the same sequence in each test run, so a failing trial number is
  // enough to find the case again. The top byte is used because the low bits of such a generator
  // repeat after short periods.
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    // Lengths go from 0 to 255 + 512 = 767 bytes.
    Bytes runs(next() + (trial % 3) * 256);
    for (uint8_t& b : runs) b = static_cast<uint8_t>(next());
    const size_t out_size = next() * (trial % 4 + 1) + trial % 2;
    ASSERT_EQ(decode(runs, out_size), decode_pixel_by_pixel(runs, out_size)) << trial;
  }
  for (uint32_t seed = 1; seed < 40; ++seed) {
    const Bytes runs = testing::realistic_runs(48 + seed, 64, seed);
    const size_t whole = 2 * size_t{48 + seed} * 64;
    // The exact size, one that loses the last pixel to an odd byte, one that ends inside the
    // image, and one with room for 5 more pixels.
    for (const size_t out_size : {whole, whole - 1, whole / 3, whole + 10}) {
      ASSERT_EQ(decode(runs, out_size), decode_pixel_by_pixel(runs, out_size)) << seed;
      // Keeps seed fortieths of the data, from 1/40 to 39/40, so the cut can fall inside a run.
      const Bytes cut(runs.begin(), runs.begin() + static_cast<long>(runs.size() * seed / 40));
      ASSERT_EQ(decode(cut, out_size), decode_pixel_by_pixel(cut, out_size)) << seed;
    }
  }
}

TEST(EncodePixelPairs, WorkedExampleUsesOnePixelPerRun) {
  const RunData runs = encode_pixel_pairs(Bytes{0x05, 0xFF, 0x00, 0x00, 0x09, 0x40});
  // Has to end the test on a mismatch, because the next check reads 7 bytes from the buffer.
  ASSERT_EQ(runs.size, 7);
  EXPECT_EQ(Bytes(runs.bytes.get(), runs.bytes.get() + 7),
            (Bytes{0x06, 0x05, 0xFF, 0x04, 0x06, 0x09, 0x40}));
}

TEST(EncodePixelPairs, OddLastByteIgnoredAndNothingGivesNoBuffer) {
  const RunData odd = encode_pixel_pairs(Bytes{0x33, 0x00, 0x07});
  ASSERT_EQ(odd.size, 1);
  EXPECT_EQ(odd.bytes[0], single_transparent);  // alpha 0 loses its index

  const RunData none = encode_pixel_pairs(Bytes{0x07});
  EXPECT_EQ(none.size, 0);
  EXPECT_EQ(none.bytes, nullptr);
}

// The 9 bytes of runs hold 6 pixels and come back as 14: one byte for each transparent pixel,
// three for each other one. The pixels survive, the original grouping does not.
TEST(EncodePixelPairs, DecodeThenEncodeTurnsEveryKindIntoSinglePixels) {
  // Opaque becomes blended at FF, alpha-only becomes blended with index 0.
  const Bytes pairs = decode({0x08, 0x09, 0x2A, 0x2B, 0x07, 0x40, 0x06, 0x11, 0x22}, 12);
  const RunData runs = encode_pixel_pairs(pairs);
  EXPECT_EQ(
      Bytes(runs.bytes.get(), runs.bytes.get() + runs.size),
      (Bytes{0x04, 0x04, 0x06, 0x2A, 0xFF, 0x06, 0x2B, 0xFF, 0x06, 0x00, 0x40, 0x06, 0x11, 0x22}));
}

// The first row is 1, 2, 3 at alpha 80, and a transparent pixel; the second is 4 to 7. Columns 0
// and 2 of row 0 stay, and the opaque pixel is rewritten as blended at FF.
TEST(HalveImage, WorkedExampleKeepsTopLeftOfEachBlock) {
  int width = 0, height = 0;
  EXPECT_EQ(halve(4, 2, {0x09, 0x01, 0x02, 0x06, 0x03, 0x80, 0x04, 0x11, 0x04, 0x05, 0x06, 0x07},
                  &width, &height),
            (Bytes{0x06, 0x01, 0xFF, 0x06, 0x03, 0x80}));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
}

TEST(HalveImage, EdgeCases) {
  struct Case {
    const char* what;
    int width, height;
    Bytes runs;
    Bytes expected;
    int new_width, new_height;
  };
  // Sizes round up, so 5 x 3 gives 3 x 2, while a width of 0 stays 0. In the 3 x 3 case one run
  // covers all 9 pixels, and positions 0, 2, 6 and 8 survive. The last case turns 2 bytes into 63,
  // so a buffer as long as the source would be too short.
  const std::vector<Case> cases = {
      {"empty run data still halves the size", 5, 3, {}, {}, 3, 2},
      {"1 x 1 stays 1 x 1", 1, 1, {0x05, 0x2A}, {0x06, 0x2A, 0xFF}, 1, 1},
      {"alpha 0 loses its index", 1, 1, {0x06, 0x99, 0x00}, {0x04}, 1, 1},
      {"alpha-only keeps index 0", 1, 1, {0x07, 0x40}, {0x06, 0x00, 0x40}, 1, 1},
      {"1 pixel wide keeps the even rows",
       1,
       4,
       {0x11, 1, 2, 3, 4},
       {0x06, 1, 0xFF, 0x06, 3, 0xFF},
       1,
       2},
      {"rows are counted straight across runs",
       3,
       3,
       {0x25, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {0x06, 1, 0xFF, 0x06, 3, 0xFF, 0x06, 7, 0xFF, 0x06, 9, 0xFF},
       2,
       2},
      {"width 0 makes every pixel a row",
       0,
       4,
       {0x11, 1, 2, 3, 4},
       {0x06, 1, 0xFF, 0x06, 3, 0xFF},
       0,
       2},
      {"zero-count runs are skipped",
       2,
       1,
       {0x00, 0x01, 0x02, 0x03, 0x05, 8},
       {0x06, 8, 0xFF},
       1,
       1},
      {"a cut last run keeps its whole pixels", 3, 1, {0x0E, 5, 0x50, 6}, {0x06, 5, 0x50}, 2, 1},
      {"the output grows past the source length", 126, 1, {0xFC, 0xFC}, Bytes(63, 0x04), 63, 1},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows a size that was not handed back.
    int width = -1, height = -1;
    EXPECT_EQ(halve(c.width, c.height, c.runs, &width, &height), c.expected) << c.what;
    EXPECT_EQ(width, c.new_width) << c.what;
    EXPECT_EQ(height, c.new_height) << c.what;
  }
}

TEST(HalveImage, FiveByFiveTwiceGivesThreeThenTwo) {
  Bytes runs;  // one opaque run per row, index = 10 * row + column
  for (int y = 0; y < 5; ++y) {
    runs.push_back(5 << 2 | run_opaque);
    for (int x = 0; x < 5; ++x) runs.push_back(static_cast<uint8_t>(10 * y + x));
  }
  TFrameImage image = image_of(5, 5, runs);
  // Keeps columns and rows 0, 2 and 4. The second pass keeps positions 0 and 2 of those, which are
  // 0 and 4 in the source, and reads the single-pixel runs the first pass wrote.
  halve_image(image);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 3);
  halve_image(image);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  // Source (0,0), (4,0), (0,4), (4,4) survive.
  EXPECT_EQ(run_bytes(image),
            (Bytes{0x06, 0, 0xFF, 0x06, 4, 0xFF, 0x06, 40, 0xFF, 0x06, 44, 0xFF}));
}

// Counts the pixels of run data the plain way, one run at a time.
size_t pixel_count(const Bytes& runs) {
  size_t pixels = 0;
  for (size_t pos = 0; pos < runs.size();) {
    const int kind = runs[pos] & 3;
    size_t n = runs[pos++] >> 2;
    const size_t per_pixel = kind == 2 ? 2 : kind == 0 ? 0 : 1;
    // Transparent runs are left out because they have no bytes to divide by.
    if (per_pixel != 0) n = std::min(n, (runs.size() - pos) / per_pixel);
    pixels += n;
    pos += n * per_pixel;
  }
  return pixels;
}

TEST(HalveImage, MatchesPickingEvenColumnsAndRowsOfTheDecodedPixels) {
  // Realistic runs halved at their own width and at widths they do not fit, so that runs
  // cross row ends anywhere.
  const Bytes runs = testing::realistic_runs(96, 96, 7);
  const size_t pixels = pixel_count(runs);
  const Bytes pairs = decode(runs, 2 * pixels);
  // Odd and even widths both matter: at an odd width the kept pixels change between even and odd
  // positions k from one kept row to another only through the row number, so a mistaken row start
  // shows.
  for (int width : {96, 95, 37, 2, 1}) {
    Bytes kept;
    for (size_t k = 0; k < pixels; ++k) {
      // The first test is the column, the second the row. At width 37, k = 37 is row 1 and is
      // dropped, while k = 74 is row 2, column 0, and is kept.
      if (k % width % 2 == 0 && k / width % 2 == 0) {
        kept.push_back(pairs[2 * k]);
        kept.push_back(pairs[2 * k + 1]);
      }
    }
    const RunData expected = encode_pixel_pairs(kept);
    // The height does not limit what is read: at width 1 the pixels make far more than 96 rows,
    // and the expected bytes include them all.
    EXPECT_EQ(halve(width, 96, runs),
              Bytes(expected.bytes.get(), expected.bytes.get() + expected.size))
        << "width " << width;
  }
}

TEST(EncodeCompact, RunsOfOneKindEndAtRowEnds) {
  struct Case {
    const char* what;
    Bytes pairs;
    int width;
    Bytes runs;
  };
  // In the first case 0 at 255 is opaque, not alpha-only, and so shares the run of 5. 7 at 0 keeps
  // its index by joining the blended run, where encode_pixel_pairs would lose it. In the third
  // case the last two transparent pixels touch but lie in different rows, so they give 04 04 and
  // not 08.
  const std::vector<Case> cases = {
      {"each kind",
       {0, 0, 5, 255, 0, 255, 0, 9, 3, 9, 7, 0},
       6,
       {0x04, 0x09, 5, 0, 0x07, 9, 0x0A, 3, 9, 7, 0}},
      {"an index under alpha 0 is kept", {4, 0, 0, 0}, 2, {0x06, 4, 0, 0x04}},
      {"rows end runs", {1, 255, 2, 255, 3, 255, 0, 0, 0, 0}, 2, {0x09, 1, 2, 0x05, 3, 0x04, 0x04}},
      {"a trailing odd byte is ignored", {0, 0, 0, 0, 1}, 4, {0x08}},
      {"nothing", {}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunData runs = encode_compact(c.pairs, c.width);
    EXPECT_EQ(Bytes(runs.bytes.get(), runs.bytes.get() + runs.size), c.runs);
  }
  // 130 transparent pixels in one row: runs of 63, 63 and 4.
  const RunData long_row = encode_compact(Bytes(260, 0), 130);
  EXPECT_EQ(Bytes(long_row.bytes.get(), long_row.bytes.get() + long_row.size),
            (Bytes{0xFC, 0xFC, 0x10}));
}

// Rows encoded one at a time give encode_compact's bytes for them all, and the rows read one at
// a time give decode_pixel_runs' pairs, whatever the runs do at row ends and at the data's end.
TEST(EncodeCompact, RowByRowGivesTheSameBytesBothWays) {
  // 3D announces 15 opaque pixels but 9 bytes follow, so 0A is an index here and not a control
  // byte. At width 4 the data ends after the first pixel of row 2, and the rest of the 20 pixels
  // stay zero.
  const struct {
    const char* what;
    int width, height;
    Bytes runs;
  } cases[] = {
      {"realistic", 70, 9, testing::realistic_runs(70, 9, 3)},
      {"runs across rows, cut short", 4, 5, {0x3D, 1, 2, 3, 4, 5, 6, 7, 0x0A, 9}},
      {"no data", 3, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TFrameImage image = image_of(c.width, c.height, c.runs);
    const size_t row = 2 * static_cast<size_t>(c.width);
    Bytes pairs(row * static_cast<size_t>(c.height));  // zeros where the runs do not reach
    decode_pixel_runs(image, pairs, true);
    PairRows rows(image);
    CompactRows compact;
    for (int y = 0; y < c.height; ++y) {
      const uint8_t* got = rows.next();
      const Bytes expected(pairs.begin() + static_cast<long>(row * y),
                           pairs.begin() + static_cast<long>(row * (y + 1)));
      EXPECT_EQ(Bytes(got, got + row), expected) << "row " << y;
      // The encoder gets the expected row rather than the one just read, so a fault in PairRows
      // cannot spoil the check of CompactRows.
      compact.add_row(expected);
    }
    const RunData whole = encode_compact(pairs, c.width);
    // Collects the runs of the rows added so far, so it comes after the last add_row.
    const RunData by_rows = compact.take();
    EXPECT_EQ(Bytes(by_rows.bytes.get(), by_rows.bytes.get() + by_rows.size),
              Bytes(whole.bytes.get(), whole.bytes.get() + whole.size));
  }
}

}  // namespace
}  // namespace fenwo::imaging
