/*
 * Checks the exchange of palettes and images through real files in a temporary directory, and the
 * splitting of import names as plain strings. Each fixture test starts from a fresh 7 x 5 image
 * and palette, changes what it needs, and compares the bytes on disk. Refusals and write faults
 * are also checked for what they leave behind: the old file's bytes and the directory's list of
 * entries.
 */
#include "imaging/exchange.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "base/file_faults.h"
#include "support/sprite_builder.h"

namespace fenwo::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using document::TFrameImage;
using document::TPalette;
using testing::distinct_palette;
using testing::palette_file;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_runs(image_, 7, 5, Bytes{0x09, 0x01, 0x02, 0x04});
    image_.source_file.assign("hero.spr");
  }
  // Runs after a failed assertion too, so a fault still armed cannot reach the next test's files.
  void TearDown() override { base::disarm_file_faults(); }

  TempDir dir_;
  TFrameImage image_;
  TPalette palette_ = distinct_palette(11);
};

TEST_F(ExchangeTest, PaletteImportTakesTheFirst768BytesAsRedGreenBlue) {
  write_bytes(dir_.path("long.act"), palette_file(772));
  import_palette(palette_, dir_.path("long.act"));
  for (uint32_t i = 0; i < 256; ++i) {
    // Entries are 0xRRGGBB: entry 10 has red 10, green 245 and blue 5, so 0x0AF505. The 4 bytes
    // after the first 768 are ignored.
    ASSERT_EQ(palette_[i], i << 16 | (255 - i) << 8 | i / 2) << "entry " << i;
  }
}

TEST_F(ExchangeTest, ShortPaletteFileChangesNoEntry) {
  // One byte less than 256 x 3: only the blue of entry 255 is missing, yet the entries before it
  // must stay as they were too.
  write_bytes(dir_.path("short.act"), palette_file(767));
  const TPalette before = palette_;
  try {
    import_palette(palette_, dir_.path("short.act"));
    FAIL() << "no error";
  } catch (const base::IoError& e) {
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  EXPECT_EQ(palette_, before);
}

TEST_F(ExchangeTest, PaletteExportWritesRedGreenBlueAndReadsBack) {
  palette_[0] = 0xFF112233;  // the top byte is not written
  export_palette(palette_, dir_.path("out.act"));
  const Bytes bytes = read_bytes(dir_.path("out.act"));
  ASSERT_EQ(bytes.size(), 768u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x11, 0x22, 0x33}));

  TPalette again{};
  import_palette(again, dir_.path("out.act"));
  // The file has three bytes an entry, so 0xFF112233 comes back as 0x00112233; the top byte is
  // cleared here before the two are compared.
  palette_[0] &= 0xFFFFFF;
  EXPECT_EQ(again, palette_);
}

TEST_F(ExchangeTest, ImageExportFillsWhatTheRunsDoNotReachWithZeros) {
  // 3 x 2 with two pixels of runs: 12 bytes, the last 8 zero.
  testing::set_runs(image_, 3, 2, Bytes{0x09, 0x01, 0x02});
  export_image(image_, true, dir_.path("a.raw"));
  // Each pixel is written as its palette index and its alpha. 0x09 heads two opaque pixels, so
  // indexes 1 and 2 each get alpha 0xFF.
  EXPECT_EQ(read_bytes(dir_.path("a.raw")), (Bytes{1, 0xFF, 2, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));

  // While the images are not loaded nothing is decoded.
  export_image(image_, false, dir_.path("b.raw"));
  // The length still comes from width and height: 3 x 2 x 2 bytes, all zero.
  EXPECT_EQ(read_bytes(dir_.path("b.raw")), Bytes(12, 0));

  // 0 x 0 with empty run data gives an empty file.
  testing::set_runs(image_, 0, 0, Bytes{});
  export_image(image_, true, dir_.path("c.raw"));
  EXPECT_EQ(read_bytes(dir_.path("c.raw")), Bytes{});
}

TEST_F(ExchangeTest, RefusedSizesWriteNothingAndKeepTheOldFile) {
  const std::string old_file = dir_.path("old.raw");
  write_bytes(old_file, "old bytes");
  struct Case {
    int32_t width, height;
    const char* message;
  };
  // At two bytes a pixel, 32768 x 32768 needs 2147483648 bytes, one more than an int32_t holds.
  // The last case guards the multiplication itself: cut to 32 bits, its product would be 1 pixel
  // and look small.
  for (const Case& c : {Case{-1, 2, "Cannot export an image of -1 x 2 pixels"},
                        Case{2, -1, "Cannot export an image of 2 x -1 pixels"},
                        Case{32768, 32768, "Image too large to export: 32768 x 32768 pixels"},
                        Case{2147483647, 2147483647,
                             "Image too large to export: 2147483647 x 2147483647 pixels"}}) {
    // Only the two size fields change; the run data stays that of the 7 x 5 image.
    image_.width = c.width;
    image_.height = c.height;
    try {
      export_image(image_, true, dir_.path("new.raw"));
      ADD_FAILURE() << "no refusal for " << c.width << " x " << c.height;
    } catch (const base::Refusal& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The same refusal over an existing file, which must not be emptied before the size is
    // checked.
    try {
      export_image(image_, true, old_file);
      ADD_FAILURE() << "no refusal for " << c.width << " x " << c.height;
    } catch (const base::Refusal&) {
    }
  }
  // Checked once after the loop, so a new.raw or a leftover partial file from one of the four
  // cases would show.
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"old.raw"});
  EXPECT_EQ(read_bytes(old_file), Bytes({'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'}));
}

TEST_F(ExchangeTest, FailedWritesKeepTheOldFiles) {
  write_bytes(dir_.path("old.raw"), "old image");
  write_bytes(dir_.path("old.act"), "old palette");
  base::arm_file_fault({base::FileOp::write, 1, ENOSPC});
  EXPECT_THROW(export_image(image_, true, dir_.path("old.raw")), base::IoError);
  // Armed again so that the palette export meets a fault of its own, whatever the first export
  // used up.
  base::arm_file_fault({base::FileOp::write, 1, ENOSPC});
  EXPECT_THROW(export_palette(palette_, dir_.path("old.act")), base::IoError);
  base::disarm_file_faults();
  EXPECT_EQ(read_bytes(dir_.path("old.raw")), Bytes({'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'}));
  // No partly written file may remain beside the two old ones.
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"old.act", "old.raw"}));
}

TEST(ParseImportName, FirstUnderscoreFirstDotFirstLowerCaseX) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* width;
    const char* height;
  };
  // The prefix ends at the first "_", or is empty without one. The size text runs from there to
  // the first "." of the whole name, so in "a.b_64x48.raw", where the dot comes first, it is
  // empty. It is split at the first "x"; without one, as in "64X48", all of it is the height.
  for (const Case& c : {
           Case{"knight_64x48.raw", "knight", "64", "48"},
           Case{"64x48.raw", "", "64", "48"},
           Case{"knight_64x48.old.raw", "knight", "64", "48"},
           Case{"knight_walk_64x48.raw", "knight", "walk_64", "48"},
           Case{"knight_64X48.raw", "knight", "", "64X48"},
           Case{"a.b_64x48.raw", "a.b", "", ""},
           Case{"knight_64x48", "knight", "", ""},  // no "." at all: empty size text
           Case{"_x.raw", "", "", ""},
           Case{"k_64x48x2.raw", "k", "64", "48x2"},
       }) {
    const ImportName parts = parse_import_name(c.name);
    EXPECT_EQ(parts.prefix, c.prefix) << c.name;
    EXPECT_EQ(parts.width_text, c.width) << c.name;
    EXPECT_EQ(parts.height_text, c.height) << c.name;
  }
}

}  // namespace
}  // namespace fenwo::imaging
